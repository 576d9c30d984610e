// engine-archive: lists, extracts and creates numbered (KVS6) and named (KVS7) archives. Shared
// declarations of the tool's parts; every function reports failure by returning false with a
// message in `error` (UTF-8, without the program name), and the command line turns that into the
// exit status.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// ---- Creating ------------------------------------------------------------------------------

struct CreateOptions {
    std::string archive;  // host path of the archive to write (replaced atomically)
    bool named = false;   // KVS7 with entry names; otherwise KVS6, entries numbered in order
    bool compress = false;  // compress each entry when that makes it shorter
    uint32_t buckets = 0;   // named: bucket count 1..512; 0 chooses it from the entry count
};

// The entry name a FILE argument gets in a named archive: the relative host path (UTF-8) in
// CP932, slashes turned into backslashes, A-Z lower-cased with CP932 pairs copied unexamined (the
// engine's own entry-name normalisation). Leading "./" is dropped. Refused: absolute paths, "."
// and ".." components, empty components, a '*' outside a CP932 pair (it would end the name in
// "*entry*archive"), names without a CP932 form, names over 249 bytes.
bool entry_name_for(const std::string& file, std::string& name, std::string& error);

// Bucket count of a named archive with `entries` entries: about one bucket per 8 entries, at least
// 1 and at most 512.
uint32_t default_bucket_count(size_t entries);

// Writes the archive with one entry per file, in the order given (numbered from 1 when not
// named). Refuses duplicate entry names (also two that the Windows comparison cannot tell apart
// in one bucket), more than 2000 numbered entries, files or archives past
// 4 GiB, and files that cannot be read; the old archive is then left as it was.
bool create_archive(const CreateOptions& options, const std::vector<std::string>& files, std::string& error);

// The files that create's FILE arguments stand for, in order: a file as it is, a folder as every
// file below it (names in byte order, folders walked where they stand; a link to a folder inside
// it is not followed, with a warning), and @LISTFILE as the paths it holds, one a line (empty lines skipped, a CR before
// the line feed dropped; a listed folder is walked too). A path that does not exist is kept, for
// the writer to report. False (with error) when a folder or a list file cannot be read.
bool gather_create_inputs(const std::vector<std::string>& args, std::vector<std::string>& files, std::string& error);

// Why the engine will not show a file's bytes as the image they hold, or empty when it will (or
// the bytes are no BMP): a BMP with an info header other than the 40-byte one (V4, V5, OS/2), a bit
// depth other than 8, 16 or 24, or a compression the engine does not decode.
std::string image_refusal(const uint8_t* data, size_t size);

// ---- Reading -------------------------------------------------------------------------------

struct ArchiveEntry {
    int number = 0;          // numbered archives: 1..N; 0 in named ones
    std::string name;        // named archives: the entry name as stored (CP932)
    uint32_t header = 0;     // file offset of the entry header
    uint32_t size = 0;       // content size
    bool compressed = false;
    bool reachable = false;  // the engine's lookup finds this entry at this offset
    // Named: the record sorts after every record before it in its list (name_compare). The
    // Windows engine's lookup stops at the first greater record and needs that; ours also finds
    // entries out of order.
    bool in_order = true;
    // Named: the name has no upper-case letter (outside CP932 pairs). Lookups lower-case the
    // wanted name, so the Windows engine never finds a record that has one; ours does.
    bool lower_case = true;
};

struct ArchiveIndex {
    bool named = false;
    uint32_t buckets = 0;  // named archives
    std::vector<ArchiveEntry> entries;  // numbered: by number; named: bucket by bucket, in list order
};

// Reads and checks the index of an archive and every entry header. False when the file cannot be
// read, has neither magic, or its index or an entry header lies outside the file or is malformed.
bool read_archive_index(const std::string& archive, ArchiveIndex& index, std::string& error);

// Prints one line per entry: number or name (UTF-8), content size, "stored" or "compressed", then
// "unreachable" when the engine's lookup would not find it, "out of order" for a record that does
// not sort after every record before it in its list and "upper case" for a name with upper-case
// letters (the last two: records the Windows engine's lookup never finds).
bool list_archive(const std::string& archive, std::string& error);

// Writes every entry into the folder dir (created when missing): numbered entries as 0001.bin,
// 0002.bin, ...; named entries under their names, backslashes becoming folders and CP932 becoming
// UTF-8. Entries are read through the engine's resource_open / resource_read. Existing files are
// replaced. Goes on after an entry fails and returns false at the end with the first failure.
bool extract_archive(const std::string& archive, const std::string& dir, std::string& error);
