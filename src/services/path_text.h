// Path separators in CP932 game paths, for the service opcodes that take or give paths. The walks
// step over double-byte characters whole, because 0x5C ('\\') can be their second byte.
#pragma once
#include <string>

#include "files/files.h"
#include "platform/encoding.h"

// True when the text holds a '\\' or '/' of its own.
inline bool path_has_separator(const std::string& s) { return last_separator(s) != std::string_view::npos; }

// The text with every '/' turned into '\\', the separator game paths are written with.
inline std::string path_backslashed(std::string s) {
    for (size_t i = 0; i < s.size();) {
        size_t len = cp932_char_len(s.data(), i, s.size());
        if (len == 1 && s[i] == '/') s[i] = '\\';
        i += len;
    }
    return s;
}
