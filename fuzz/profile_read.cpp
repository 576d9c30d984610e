// The profile-file reader and editor on arbitrary bytes. The first five lines of the input are a
// section name, a key, a value, and a second section and key; the rest is the file. Every document
// must give back its bytes unchanged; the lookup runs on it; a write of the key must then be found
// again with its value; each delete of the key or the section removes one (the first), and
// deleting until nothing is left must make it disappear, while a key of another section reads as
// before. The written text is parsed again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/profile.h"

namespace {

bool plain_name(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string next_line(const std::string& in, size_t& at) {
    size_t end = in.find('\n', at);
    if (end == std::string::npos) end = in.size();
    std::string line = in.substr(at, end - at);
    at = end < in.size() ? end + 1 : end;
    return line;
}

void check_round_trip(const ProfileDoc& doc) {
    const std::string text = profile_text(doc);
    if (profile_text(profile_parse(text.data(), text.size())) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    const std::string section = next_line(in, at);
    const std::string key = next_line(in, at);
    const std::string value = next_line(in, at);
    const std::string other_section = next_line(in, at);
    const std::string other_key = next_line(in, at);
    const std::string file = in.substr(at);

    ProfileDoc doc = profile_parse(file.data(), file.size());
    if (profile_text(doc) != file) std::abort();
    std::string got;
    profile_get(doc, section, key, got);

    // Names and values the rules leave as they are (no blanks, quotes, brackets or '=').
    const bool plain = plain_name(key) && (section.empty() || plain_name(section)) && plain_name(value);

    // The other key, when it lies in another section: no edit of this one may change it.
    const bool other = plain && plain_name(other_section) && plain_name(other_key) &&
                       !profile_names_equal(other_section, section);
    std::string before;
    const bool found_before = profile_get(doc, other_section, other_key, before);
    auto other_unchanged = [&](const ProfileDoc& d) {
        std::string now;
        return !other || (profile_get(d, other_section, other_key, now) == found_before && now == before);
    };

    ProfileDoc written = doc;
    profile_set(written, section, key, value);
    check_round_trip(written);
    if (plain && (!profile_get(written, section, key, got) || got != value)) std::abort();
    if (!other_unchanged(written)) std::abort();

    ProfileDoc without_key = written;
    for (size_t n = 0; n <= written.lines.size() && profile_delete_key(without_key, section, key); ++n) {
    }
    check_round_trip(without_key);
    if (plain && profile_get(without_key, section, key, got)) std::abort();
    if (!other_unchanged(without_key)) std::abort();

    ProfileDoc without_section = written;
    for (size_t n = 0; n <= written.lines.size() && profile_delete_section(without_section, section); ++n) {
    }
    check_round_trip(without_section);
    if (plain && profile_get(without_section, section, key, got)) std::abort();
    if (!other_unchanged(without_section)) std::abort();
    return 0;
}
