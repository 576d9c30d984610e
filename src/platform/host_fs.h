// The host file system, as thin wrappers over the POSIX calls the file layer needs. Paths are host
// paths (UTF-8 or raw bytes, '/'-separated); no mapping happens here. Every call retries on EINTR and
// reports failure by its result, never by a message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Opens an existing regular file for reading. Returns the descriptor, or -1. A FIFO, socket or
// device is refused like a missing file, and the open never waits for one.
int host_open_read(const char* path);
// Size of the open regular file; -1 when it is not a regular file or cannot be examined.
int64_t host_file_size(int fd);
// Moves the file position to an absolute offset. False on failure.
bool host_seek(int fd, uint64_t offset);
// Reads up to `count` bytes at the file position, going on after partial reads until `count` bytes
// arrived or the file ended. Returns the number read (less than count only at the end of the file or
// on an error).
size_t host_read(int fd, void* dest, size_t count);
// Writes all `count` bytes at the file position. False when any byte could not be written.
bool host_write(int fd, const void* data, size_t count);
// Flushes the file's data to the storage device. False on failure.
bool host_sync(int fd);
// Closes the descriptor. False when the close reported an error (the descriptor is gone either way).
bool host_close(int fd);

struct HostStat {
    bool is_dir;
    bool is_file;
    int64_t mtime_ns;  // last modification, nanoseconds since the epoch
};
// Examines a path, following symbolic links. False when it does not exist or cannot be examined.
bool host_stat(const char* path, HostStat& st);
// Examines an open descriptor, like host_stat. False when it cannot be examined.
bool host_fstat(int fd, HostStat& st);
// True when the path exists (following symbolic links).
bool host_exists(const char* path);
// True when the path itself is a symbolic link (not followed), dangling or not.
bool host_is_symlink(const char* path);
// The absolute path of an existing file or folder without symbolic links, "." or ".." components.
// False when it does not exist or cannot be resolved.
bool host_real_path(const char* path, std::string& out);
// The folder of the running executable; "." when it cannot be found.
std::string host_executable_dir();
// True when the process may create and remove entries in the folder.
bool host_writable(const char* path);

// Names in a folder, without "." and "..". False when the folder cannot be read.
bool host_list(const char* path, std::vector<std::string>& names);

enum HostMkdir { HOST_MKDIR_CREATED, HOST_MKDIR_EXISTS, HOST_MKDIR_FAILED };
// Creates one folder. EXISTS when something of that name is already there (folder or not).
HostMkdir host_mkdir(const char* path);

// Creates a new file for writing that must not exist yet. Returns the descriptor, or -1.
int host_create_new(const char* path);
// Renames a file, replacing the target atomically. False on failure.
bool host_rename(const char* from, const char* to);
// Removes a file. False on failure.
bool host_remove(const char* path);
// Flushes a folder's entries (after a rename into it), best effort.
void host_sync_dir(const char* path);

// The folder for per-user data: $XDG_DATA_HOME, else $HOME/.local/share; empty when neither is set.
std::string host_data_home();
// Current wall-clock time in nanoseconds since the epoch (the clock file times are taken from).
int64_t host_now_ns();
// A calendar date and time: month 1 to 12, day 1 to 31, hour 0 to 23.
struct HostDateTime {
    int32_t year, month, day, hour, minute, second;
};
// A time in nanoseconds since the epoch (a file time) as local date and time. False, out zeroed,
// when it cannot be converted.
bool host_local_time(int64_t ns, HostDateTime& out);
// Identifier of this process, for unique temporary names.
uint32_t host_process_id();
// True while a process of that identifier runs (under any user).
bool host_process_alive(uint32_t pid);
