// Game file names: the "*entry*archive" form, the entry-name hash of the named index, and the
// CP932-aware splitting of game paths at their separators.
#include <cstring>

#include "files/files.h"
#include "files/files_internal.h"
#include "platform/encoding.h"

bool split_archive_name(const char* name, std::string& entry, std::string& file) {
    entry.clear();
    file.clear();
    if (!name) return false;
    size_t n = std::strlen(name);
    if (n == 0 || name[0] != '*') {
        file.assign(name, n);
        return false;
    }
    // A trail byte equal to '*' belongs to its character and does not end the entry name.
    size_t i = 1;
    while (i < n && name[i] != '*') {
        size_t len = cp932_char_len(name, i, n);
        if (len == 1) {
            char c = name[i];
            entry.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        } else {
            entry.append(name + i, 2);
        }
        i += len;
    }
    if (i >= n) {
        // No second '*': the whole text is the file name, which no file can have.
        entry.clear();
        file.assign(name, n);
        return false;
    }
    if (entry.empty()) entry.assign(1, ' ');
    file.assign(name + i + 1, n - i - 1);
    return true;
}

uint32_t name_hash(const char* name, size_t len) {
    uint32_t a = 1, h = 0;
    for (size_t i = 0; i < len; ++i) {
        // Each byte counts as a signed 8-bit value, so bytes 128..255 contribute negatively.
        auto c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(name[i])));
        h ^= c * a;
        a += 499;
    }
    return h ^ (h >> 11);
}

void split_game_path(const char* path, std::vector<std::string>& parts, bool& absolute) {
    parts.clear();
    absolute = false;
    if (!path) return;
    size_t n = std::strlen(path);
    absolute = n > 0 && (path[0] == '\\' || path[0] == '/');
    std::string cur;
    bool ends_with_separator = false;
    for (size_t i = 0; i < n;) {
        size_t len = cp932_char_len(path, i, n);
        ends_with_separator = len == 1 && (path[i] == '\\' || path[i] == '/');
        if (ends_with_separator) {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.append(path + i, len);
        }
        i += len;
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    // Windows drops the dots and blanks that end a path's last name ("title.bmp " is title.bmp)
    // and one dot that ends a folder's name. Names of dots alone are "." and ".." (or, last,
    // nothing: "x\..." is the folder x). Neither byte is ever a CP932 trail byte.
    for (size_t k = 0; k < parts.size(); ++k) {
        std::string& part = parts[k];
        if (part.find_first_not_of('.') == std::string::npos && part.size() <= 2) continue;
        if (k + 1 == parts.size() && !ends_with_separator) {
            while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
        } else if (part.back() == '.' && part.find_first_not_of('.') != std::string::npos) {
            part.pop_back();
        }
    }
    if (!parts.empty() && parts.back().empty()) parts.pop_back();
}

bool is_device_name(std::string_view name) {
    // The part before the first dot, without the blanks that end it, names the device.
    size_t end = name.find('.');
    if (end == std::string_view::npos) end = name.size();
    while (end > 0 && name[end - 1] == ' ') --end;
    char base[5] = {};
    if (end < 3 || end > 4) return false;
    for (size_t i = 0; i < end; ++i) {
        char c = name[i];
        base[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    if (end == 3)
        return !std::strcmp(base, "CON") || !std::strcmp(base, "PRN") || !std::strcmp(base, "AUX") ||
               !std::strcmp(base, "NUL");
    return (!std::strncmp(base, "COM", 3) || !std::strncmp(base, "LPT", 3)) && base[3] >= '1' && base[3] <= '9';
}

size_t last_separator(std::string_view text) {
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < text.size();) {
        size_t len = cp932_char_len(text.data(), i, text.size());
        if (len == 1 && (text[i] == '\\' || text[i] == '/')) found = i;
        i += len;
    }
    return found;
}

bool has_drive_letter(const char* path) {
    if (!path) return false;
    char c = path[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}
