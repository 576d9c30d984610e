// Profile (INI) files: the reader and writer behind the profile-string opcodes, with the Windows
// profile-string semantics, and the mapping of a script's profile file name to a file.
//
// A profile file is kept as its lines, each with its own line ending, so that rewriting it after
// an edit changes only the lines the edit is about: comments, blank lines, unknown lines, the
// letter case of names and CRLF or LF endings all stay as they were.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Values handed to a script are cut to this many bytes (whole CP932 characters).
constexpr size_t PROFILE_VALUE_MAX = 1022;
// File and section names of this many bytes or more are refused by op 66 (see profile.cpp).
constexpr size_t PROFILE_NAME_LIMIT = 256;
// Files larger than this are not read (and therefore never rewritten). Each line takes about 64
// bytes of memory, so this bounds a file of nothing but line feeds to 256 MiB of lines.
constexpr size_t PROFILE_FILE_MAX = 4u << 20;

struct ProfileLine {
    std::string text;    // the line's bytes without its ending
    std::string ending;  // "\r\n", "\n", "\r", or "" for a last line without one
};

struct ProfileDoc {
    std::string bom;  // a UTF-8 byte order mark the file starts with, kept apart from the lines
    std::vector<ProfileLine> lines;
};

// Splits bytes into lines at each CR LF, LF or lone CR (the ending is kept with its line).
// Never fails: any bytes are a profile file, lines that are neither sections nor keys are kept.
ProfileDoc profile_parse(const char* data, size_t size);
// The file's bytes again; profile_text(profile_parse(x)) == x for every x.
std::string profile_text(const ProfileDoc& doc);

// Names match without regard to ASCII letter case; bytes of double-byte CP932 characters are
// compared as they are. Requested section and key names are trimmed of blanks first.
bool profile_names_equal(const std::string& a, const std::string& b);

// The value of the first key of that name in the first section of that name: trimmed of blanks
// and, when enclosed in a matching pair of double or single quotes, without them. False when the
// section or key does not exist (value then empty). A key line without '=' has an empty value.
bool profile_get(const ProfileDoc& doc, const std::string& section, const std::string& key, std::string& value);

// The edits return true when the document changed. Line breaks in names and values end them (a
// value cannot add lines). A new key goes after the last key of its section, a new section at the
// end of the file; keys of the empty section live before the first section header.
bool profile_set(ProfileDoc& doc, const std::string& section, const std::string& key, const std::string& value);
// Removes the first line of that key in the first section of that name, as Windows does (a
// second line of the same key then shows through).
bool profile_delete_key(ProfileDoc& doc, const std::string& section, const std::string& key);
// Removes the first section of that name, as Windows does: its header and all lines up to the
// next header (for the empty section, the key lines before the first header, or the first "[]"
// section when there are none).
bool profile_delete_section(ProfileDoc& doc, const std::string& section);

// ---- Files ------------------------------------------------------------------------------------

using ProfileEnvFn = const char* (*)(const char* name);
// The folder of bare profile names (host path, UTF-8): $XDG_CONFIG_HOME/engine when that is an
// absolute path, else $HOME/.config/engine; empty when neither is set.
std::string profile_config_dir(ProfileEnvFn env);
// The game path of a script's profile file name: a name with a path separator is a game path as
// it is ('/' turned into '\\'); a bare name lies in profile_config_dir. Empty when the name is
// empty or the folder cannot be named in CP932.
std::string profile_game_path(const char* file_cp932, ProfileEnvFn env);

// Reads a key as op 55 does (value cut to PROFILE_VALUE_MAX); "" when the file, section or key
// does not exist or the file cannot be read.
std::string profile_read_string(const char* file_cp932, const char* section, const char* key);
// Writes as op 94 does: an empty key deletes the section, an empty value deletes the key. The file
// is created on the first write and replaced atomically; an unchanged document is not written.
// False when the file exists but cannot be read, or the new content cannot be written.
bool profile_write_string(const char* file_cp932, const char* section, const char* key, const char* value);

// The current profile file and section of the opcodes.
struct ProfileSettings {
    std::string file;     // CP932, as the script gave it
    std::string section;
    bool usable;          // false after op 66 was given a name it refuses
};
extern ProfileSettings g_profile;
