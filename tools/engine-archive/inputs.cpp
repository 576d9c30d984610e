// What `create` puts into an archive: the command line's FILE arguments expanded (folders walked
// recursively, @LISTFILE read line by line), so that archives of any number of entries can be made
// without an argument list that outgrows the system's limit; and the checks that warn about a file
// the engine will not be able to use.
#include <algorithm>
#include <cstdio>

#include "archive_tool.h"
#include "common/byteorder.h"
#include "platform/host_fs.h"

namespace {

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool add_path(std::vector<std::string>& files, const std::string& path, bool named_here, std::string& error);

bool add_folder(std::vector<std::string>& files, const std::string& path, std::string& error) {
    std::vector<std::string> names;
    if (!host_list(path.c_str(), names)) {
        error = "cannot read the folder " + path;
        return false;
    }
    // Byte order, so that the same folder always gives the same entry numbers.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (!add_path(files, join(path, name), false, error)) return false;
    return true;
}

// A folder named on the command line or in a list file is walked even when it is a link; a link to
// a folder met during a walk is not followed (it could lead back up and never end).
bool add_path(std::vector<std::string>& files, const std::string& path, bool named_here, std::string& error) {
    HostStat st{};
    if (host_stat(path.c_str(), st) && st.is_dir) {
        if (named_here || !host_is_symlink(path.c_str())) return add_folder(files, path, error);
        std::fprintf(stderr, "engine-archive: warning: %s is a link to a folder and is not followed\n", path.c_str());
        return true;
    }
    // Anything else is left to the writer, which names a missing or unreadable file.
    files.push_back(path);
    return true;
}

bool add_list_file(std::vector<std::string>& files, const std::string& list, std::string& error) {
    const int fd = host_open_read(list.c_str());
    if (fd < 0) {
        error = "cannot open the list file " + list;
        return false;
    }
    std::string text;
    char buf[65536];
    for (size_t n; (n = host_read(fd, buf, sizeof buf)) > 0;) text.append(buf, n);
    host_close(fd);
    for (size_t at = 0; at < text.size();) {
        size_t stop = text.find('\n', at);
        if (stop == std::string::npos) stop = text.size();
        std::string line = text.substr(at, stop - at);
        at = stop + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (!add_path(files, line, true, error)) return false;
    }
    return true;
}

}  // namespace

bool gather_create_inputs(const std::vector<std::string>& args, std::vector<std::string>& files, std::string& error) {
    for (const std::string& arg : args) {
        const bool list = arg.size() > 1 && arg[0] == '@';
        if (!(list ? add_list_file(files, arg.substr(1), error) : add_path(files, arg, true, error))) return false;
    }
    return true;
}

std::string image_refusal(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 'B' || data[1] != 'M') return {};
    const char* cut = "the engine refuses this BMP: it is cut short inside its header";
    if (size < 18) return cut;
    const uint32_t header = le32(data + 14);
    if (header != 40) {
        const char* kind = header == 108 ? "a V4 header" : header == 124 ? "a V5 header"
                           : header == 12 ? "an OS/2 header" : "an unknown header";
        return "the engine refuses this BMP: it has " + std::string(kind) + " (" + std::to_string(header) +
               " bytes), only the 40-byte header is read; save it as BMP3";
    }
    if (size < 34) return cut;
    const uint32_t bits = uint32_t(data[28]) | uint32_t(data[29]) << 8;
    if (bits != 8 && bits != 16 && bits != 24)
        return "the engine refuses this BMP: it has " + std::to_string(bits) +
               " bits per pixel, only 8, 16 and 24 are read";
    if (le32(data + 30) != 0)
        return "the engine reads this BMP's pixels as plain uncompressed ones, but its compression field is " +
               std::to_string(le32(data + 30)) + "; save it uncompressed";
    return {};
}
