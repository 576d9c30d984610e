// Declarations shared by the source files of the file layer; not part of its interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"

// The key under which a host name is matched the way Windows file systems match names: the UTF-8
// name canonically decomposed and case folded (bytes that are not UTF-8 are kept as themselves).
// Two names with the same key name the same file on Windows.
std::string host_name_key(std::string_view name);

// The code points of a UTF-8 name; a byte that is not part of valid UTF-8 becomes a value of its
// own (0xDC00 plus the byte, a value UTF-8 cannot hold), so raw names still compare byte by byte.
void name_code_points(std::string_view name, std::vector<uint32_t>& out);

// Splits a game path at its separators (backslash or slash; a CP932 trail byte is never one).
// Empty components are dropped; `absolute` tells whether the path started with a separator.
// Dots and blanks that end the last name, and a dot that ends a folder name, are dropped as
// Windows drops them.
void split_game_path(const char* path, std::vector<std::string>& parts, bool& absolute);


// True for the names Windows keeps for devices, whatever their extension and letter case: CON,
// PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 ("nul.txt", "Com3.log").
bool is_device_name(std::string_view name);

// True when the path starts with a drive letter and a colon ("C:").
bool has_drive_letter(const char* path);

// Tells the folder-listing cache that the engine created `name` in the host folder `folder`.
void files_cache_note_created(const std::string& folder, const std::string& name);

// Makes sure the write overlay folder exists (nothing to do without an overlay). False on failure.
bool files_overlay_ready();

// The host folder that relative game paths start from ("." before files_init).
std::string files_game_folder();

// ---- Confinement (confine.cpp) ---------------------------------------------------------------

// The host path as the kernel will resolve it, absolute, without links, "." or "..": existing
// components resolved, missing ones (about to be created) taken as named. False for a dangling
// symbolic link or a path that cannot be examined.
bool files_resolved_path(const std::string& host, std::string& out);
// Sets the roots of a new game: the game folder (read and write), the folder that holds it (read)
// and the overlays (read and write; empty ones skipped). Forgets every granted folder and file.
void confine_reset(const std::string& game_dir, const std::vector<std::string>& overlays);
// Creating a folder: allowed where writing is, and on the way to a folder granted for writing.
constexpr int FILES_FOLDER = 4;
// True when confinement is off or the host path lies where `use` (FILES_READ, FILES_WRITE or
// FILES_FOLDER) is granted.
bool files_allowed(const std::string& host, int use);
// For the porting report: a game path refused because it leads outside the game ("read", "write").
void files_note_refused(const char* what, const char* game_name);

enum FilesMap { FILES_MAP_OK, FILES_MAP_NONE, FILES_MAP_REFUSED };
// files_write_path telling a path that cannot be mapped (NONE) from one that leads outside the
// places a game may write (REFUSED).
FilesMap files_write_target(const char* game_path, std::string& host_path, int use = FILES_WRITE);
