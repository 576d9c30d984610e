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
#include <vector>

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

// The names of every entry of an open named archive (CP932, normalised), bucket by bucket, as the
// lookup reads its records. False for a file that is no named archive.
bool archive_entry_names(int fd, std::vector<std::string>& names);

// Opens a game file (plain, numbered entry or "*entry*archive"). None when the file cannot be
// opened, the entry is not found, or the content size is 0.
ResourceFile* resource_open(const char* name, int number);
// Told about every "*entry*archive" name whose archive exists but holds no such entry (the whole
// game name as given). Called on the opening thread; must be thread-safe.
using FilesMissingEntryFn = void (*)(const char* game_name);
void files_set_missing_entry_observer(FilesMissingEntryFn fn);
// Copies at most `count` of the remaining bytes; returns the number delivered (0 at the end).
// Bytes that a truncated file cannot supply are delivered as zeros.
uint32_t resource_read(ResourceFile* f, void* dest, uint32_t count);
void resource_rewind(ResourceFile* f);
void resource_close(ResourceFile* f);
// Decodes the next block of a compressed entry into the window (called by resource_read).
void entry_decode(ResourceFile* f);
// True when the compressed stream that starts at file offset `start`, of which `available` bytes
// exist, has tokens for at least `size` bytes of content. Reads the file and leaves its position
// anywhere. A claim the stream's bytes cannot meet marks a damaged archive.
bool entry_stream_reaches(int fd, uint64_t start, uint64_t available, uint32_t size);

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

// files_find ignoring confinement and without telling the lookup observer: for the engine's own
// decisions about a path before it asks for consent (shell execute, the save prompt's folder).
bool files_locate(const char* game_path, std::string& host_path);

// The name of the write overlay folder of a game folder: its last name and a short hash of its
// resolved path ("game-1a2b3c4d"), so that two games of the same folder name keep apart.
std::string files_overlay_name(const std::string& game_dir);

// ---- Confinement ---------------------------------------------------------------------------
// A game folder is untrusted input. While confinement is on (the engine turns it on unless the
// player trusts the game; tools and tests leave it off), files_find only finds files inside the
// game folder, its overlay, the folder that holds the game folder and the folders granted for
// reading, and files_write_path / write_file only map paths inside the game folder, its overlay
// and the folders granted for writing, or a file the player chose. Symbolic links and ".." are
// resolved before the check. A refused path behaves as a missing file or an unwritable path, and
// the porting report lists it under "outside".

constexpr int FILES_READ = 1;
constexpr int FILES_WRITE = 2;
// Process-wide, kept across files_init. Off by default.
void files_set_confined(bool confined);
bool files_confined();
// Grants a host folder and everything below it for `uses` (FILES_READ, FILES_WRITE or both)
// until the next files_init.
void files_allow_folder(const std::string& host_folder, int uses);
// Grants one host file for reading and writing (a file the player chose) until the next files_init.
void files_allow_file(const std::string& host_file);
// True when the host path (links resolved) lies inside the game folder or its overlay.
bool files_inside_game(const std::string& host_path);

// Maps a game path for writing: existing components keep their host spelling, missing ones are
// converted to UTF-8. Inside the write overlay when the game folder is not writable. Empty for a
// path that cannot be mapped (as for files_find) and, while confined, for one outside the places a
// game may write.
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
// A host name to rename so that it matches the game's spelling everywhere: the host folder it is
// in, its host name (raw bytes) and the name the game wanted, in UTF-8.
struct FilesRename {
    std::string folder;
    std::string host_name;
    std::string wanted;
    const char* code_page;  // the page the host name is the wanted one in ("CP1252", "CP437",
                            // "EUC-JP", "CP932" for raw bytes); null for letter case or normalisation
};
struct FilesNearest {
    std::string host_path;
    bool encoding;    // some component matched only through another code page
    unsigned edits;   // characters changed, summed over the components
    std::vector<FilesRename> misread;  // the components behind `encoding`, outermost first
    std::string entry;  // for "*entry*archive": the nearest entry (UTF-8); host_path is the archive
};
// Folder listings with their names already folded and converted, kept between calls so that many
// lookups read and convert each folder once. Owned by the caller; null reads every folder afresh.
struct FilesNearestCache;
FilesNearestCache* files_nearest_cache_create();
void files_nearest_cache_free(FilesNearestCache* cache);  // null is ignored
bool files_nearest(const char* game_path, FilesNearest& out, FilesNearestCache* cache = nullptr);
// For "*entry*archive" whose archive exists but lacks the entry: the archive's entry nearest by
// edit distance (at most a third of the longer name differs; ties to the name that sorts first).
// False for other names, a numbered or unreadable archive, or no entry near enough.
bool files_nearest_entry(const char* game_name, FilesNearest& out);
// Other host names that differ from a component of `host_path` (below the game folder) only in
// letter case or Unicode normalisation, as full host paths: names that cannot coexist on Windows,
// of which the engine used the one in `host_path`. Empty when there are none.
// The renames that make the host path found for a game path (files_find, respelt) carry the
// game's own spelling, outermost component first. Empty when the component counts differ.
std::vector<FilesRename> files_respelt_renames(const char* game_path, const std::string& host_path);
std::vector<std::string> files_twins(const std::string& host_path, FilesNearestCache* cache = nullptr);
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
// the old file intact. A drive-letter path passes is_valid_path but names no host file: false. A
// path refused by confinement is false too and noted for the porting report.
bool write_file(const char* path, const void* data, uint32_t count);
// Removes the temporary files of interrupted writes (".engine-write-PID-N.tmp") whose process no
// longer runs, in the host folder and, down to `depth` levels, its subfolders (links not followed).
void files_clean_temporaries(const std::string& host_folder, int depth);
