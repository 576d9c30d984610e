// Resource files: plain files, numbered (KVS6) and named (KVS7) archives, compressed entries, the
// host path mapping of game (Windows) paths, and file writing. Every read of a game file goes
// through resource_open / resource_load; callers never see where the bytes came from.
//
// Blocks returned by resource_load are malloc'd; the caller owns them and frees them with free().
// Nothing here reports errors: results are none, false, -1, -2 or -3 and the caller reports.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- Naming --------------------------------------------------------------------------------

// Splits a game file name. "*entry*archive" gives the normalised entry name (A-Z lowered, CP932
// pairs copied unexamined; an empty name becomes one blank) and the archive's file name, and
// returns true. Any other name is copied whole into `file` and returns false (entry left empty).
bool split_archive_name(const char* name, std::string& entry, std::string& file);

// Hash of a normalised entry name; the named index keeps the entry in bucket hash % B.
uint32_t name_hash(const char* name, size_t len);

// The one string comparison of the engine (archive record order, the named lookup, the archive
// tool, the script string comparison, keyed line tables): -1, 0 or 1 exactly as lstrcmpA gives
// it under the Japanese user locale, for any CP932 text. Null counts as the empty text. See
// files/name_compare.cpp for the rules.
int name_compare(const char* a, const char* b);

// ---- Open files ----------------------------------------------------------------------------

constexpr uint32_t ENTRY_BLOCK = 131072;   // decoded block and compressed input buffer size
constexpr uint32_t ENTRY_HISTORY = 8192;   // history kept in front of each decoded block
constexpr int ARCHIVE_MAX_NUMBER = 2000;   // highest entry number of a numbered archive
constexpr uint32_t ARCHIVE_MAX_BUCKETS = 512;
constexpr size_t ENTRY_NAME_MAX = 249;

struct ResourceFile {
    int fd;                     // host file descriptor; owned, closed by resource_close
    uint32_t data_start;        // file offset of the content: 0 plain, entry offset + 8 for an entry
    uint32_t size;              // content size
    uint32_t remaining;         // content bytes not yet delivered
    uint32_t remaining_decode;  // compressed: content bytes not yet decoded
    uint8_t* input;             // compressed: ENTRY_BLOCK bytes of input; null when stored
    uint32_t input_avail;       // unconsumed bytes in input
    uint32_t input_pos;         // offset of the next unconsumed input byte
    bool input_ended;           // compressed: the file has no more input; missing bytes read as 0
    uint32_t token_remaining;   // bytes still to produce for the current token
    uint32_t token_distance;    // copy distance of the current token; 0 for a literal run
    uint8_t* window;            // compressed: ENTRY_HISTORY + ENTRY_BLOCK bytes
    uint32_t decoded_avail;     // decoded bytes in window not yet delivered
    uint32_t delivery_pos;      // window offset of the next byte to deliver
    uint32_t produced;          // compressed: content bytes decoded so far (bounds back references)
};

// Looks up an entry in an open archive. entry null or empty: numbered lookup by `number`.
// Returns 0 when the file is to be read whole (no entry name, number <= 0), the absolute offset
// of the entry header (file position left there), -2 on a wrong magic, -3 when the entry does not
// exist, the number is out of range or the index is malformed.
int64_t archive_lookup(int fd, int number, const char* entry);

// Opens a game file (plain, numbered entry or "*entry*archive"). None when the file cannot be
// opened, the entry is not found, or the content size is 0.
ResourceFile* resource_open(const char* name, int number);
// Copies at most `count` of the remaining bytes; returns the number delivered (0 at the end).
// Bytes that a truncated file cannot supply are delivered as zeros.
uint32_t resource_read(ResourceFile* f, void* dest, uint32_t count);
void resource_rewind(ResourceFile* f);
void resource_close(ResourceFile* f);
// Decodes the next block of a compressed entry into the window (called by resource_read).
void entry_decode(ResourceFile* f);

// Reads a whole game file into a new malloc'd block; *size gets the content size (also when only
// the allocation failed). None on failure.
uint8_t* resource_load(const char* name, int number, uint32_t* size);
// The same; returns 0 on success and -1 on failure.
int resource_load_status(const char* name, int number, uint8_t** data, uint32_t* size);

// ---- Host paths ----------------------------------------------------------------------------

// Sets the game folder (an absolute host path, UTF-8) that relative game paths start from, and
// the write overlay used when that folder is not writable. Called once at start-up; also resets
// the per-folder name cache. Tests call it to point the file layer at a temporary folder.
void files_init(const std::string& game_dir);
// The same with the write overlay given instead of chosen (empty: none). For tests, which may run
// as root, where a read-only game folder is still writable.
void files_init_with_overlay(const std::string& game_dir, const std::string& overlay_dir);

// Byte index of the last backslash or slash of a CP932 text that is not a trail byte; npos if none.
size_t last_separator(std::string_view text);

// Maps a game path (CP932, backslashes or slashes, any letter case) to an existing host path:
// the write overlay first, then the game folder. False when no such file or folder exists. A path
// that starts with a separator is a host absolute path; a drive-letter path ("C:\\x") or one holding
// a character Windows forbids in names (* ? " < > | :) is never found.
bool files_find(const char* game_path, std::string& host_path);
// files_find without telling the lookup observer: for the engine's own searches among candidate
// names (a plug-in's native library), whose misses are not files the game asked for.
bool files_probe(const char* game_path, std::string& host_path);

// Maps a game path for writing: existing components keep their host spelling, missing ones are
// converted to UTF-8. Inside the write overlay when the game folder is not writable. Empty for a
// path that cannot be mapped (as for files_find).
std::string files_write_path(const char* game_path);

// Told about every lookup of files_find: the game path, the host path found (null when none) and
// whether the host name is spelt differently from the game's (letter case, encoding). Called on the
// looking thread (main or sound streaming) without the file layer's lock; must be thread-safe.
using FilesLookupFn = void (*)(const char* game_path, const char* host_path, bool respelt);
void files_set_lookup_observer(FilesLookupFn fn);

// For a game path that files_find cannot map: the existing host file (or folder) in the game folder
// that the game most likely meant. Component by component, a name that is the wanted one written in
// another code page (a CP932 name unpacked as CP1252 or CP437 text, or stored in EUC-JP) is taken
// first, else the name nearest by edit distance on the case-folded names, when at most a third of
// the longer name differs. False when a component has no such neighbour. Does not call the lookup
// observer and reads folders afresh (no cache).
struct FilesNearest {
    std::string host_path;
    bool encoding;    // some component matched only through another code page
    unsigned edits;   // characters changed, summed over the components
};
// Folder listings with their names already folded and converted, kept between calls so that many
// lookups read and convert each folder once. Owned by the caller; null reads every folder afresh.
struct FilesNearestCache;
FilesNearestCache* files_nearest_cache_create();
void files_nearest_cache_free(FilesNearestCache* cache);  // null is ignored
bool files_nearest(const char* game_path, FilesNearest& out, FilesNearestCache* cache = nullptr);
// Forgets cached folder listings (after the engine itself created files, the cache is updated
// directly; this is for tests and for changes made behind the engine's back).
void files_cache_clear();
// Number of folder listings read since files_init (for tests of the cache).
uint64_t files_listing_reads();

// ---- Writing -------------------------------------------------------------------------------

// True when the path holds none of / , ; * ? " < > | and no colon other than the drive letter's.
bool is_valid_path(const char* path);
// Creates the folder and every missing parent; true when it exists afterwards.
bool create_directories(const char* path);
// Writes the block as the complete new content of the file, atomically (temporary file in the
// same folder, flushed, renamed over the old one). False on any failure, a short write included,
// the old file intact. A drive-letter path passes is_valid_path but names no host file: false.
bool write_file(const char* path, const void* data, uint32_t count);
