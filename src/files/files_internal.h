// Declarations shared by the source files of the file layer; not part of its interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The key under which a host name is matched the way Windows file systems match names: the UTF-8
// name canonically decomposed and case folded (bytes that are not UTF-8 are kept as themselves).
// Two names with the same key name the same file on Windows.
std::string host_name_key(std::string_view name);

// The code points of a UTF-8 name; a byte that is not part of valid UTF-8 becomes a value of its
// own (0xDC00 plus the byte, a value UTF-8 cannot hold), so raw names still compare byte by byte.
void name_code_points(std::string_view name, std::vector<uint32_t>& out);

// Splits a game path at its separators (backslash or slash; a CP932 trail byte is never one).
// Empty components are dropped; `absolute` tells whether the path started with a separator.
void split_game_path(const char* path, std::vector<std::string>& parts, bool& absolute);


// True when the path starts with a drive letter and a colon ("C:").
bool has_drive_letter(const char* path);

// Tells the folder-listing cache that the engine created `name` in the host folder `folder`.
void files_cache_note_created(const std::string& folder, const std::string& name);

// Makes sure the write overlay folder exists (nothing to do without an overlay). False on failure.
bool files_overlay_ready();

// The host folder that relative game paths start from ("." before files_init).
std::string files_game_folder();
