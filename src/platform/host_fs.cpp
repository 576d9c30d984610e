// POSIX implementation of the host file system layer.
#include "platform/host_fs.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

// Keeps no state of its own: the functions share just the raw descriptor and, on failure, errno. A
// descriptor comes from host_open_read or host_create_new, passes through the size, seek, read,
// write and sync calls, and ends in host_close, which the caller owes it. To replace a file
// durably, the order is host_create_new, host_write, host_sync, host_close, host_rename, then
// host_sync_dir on the folder.
int host_open_read(const char* path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer; a device may wait too. Only a regular
    // file is kept, and it is read blocking again (a regular file never waits anyway).
    int fd;
    do fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    int flags = ::fcntl(fd, F_GETFL);
    // The check runs on the open descriptor, not the path, so it judges the very file that will be
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        // Set after the close, which could itself change errno.
        errno = ENOENT;
        return -1;
    }
    return fd;
}

int64_t host_file_size(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool host_seek(int fd, uint64_t offset) {
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

size_t host_read(int fd, void* dest, size_t count) {
    auto* p = static_cast<uint8_t*>(dest);
    size_t done = 0;
    while (done < count) {
        ssize_t r = ::read(fd, p + done, count - done);
        if (r < 0 && errno == EINTR) continue;
        // Zero is the end of the file, negative an error; both stop here, so a short count alone
        // does not tell which.
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

bool host_write(int fd, const void* data, size_t count) {
    auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < count) {
        // A write may take only part of the data; the next one resumes at p + done. On false, a
        // leading part may already be in the file.
        ssize_t r = ::write(fd, p + done, count - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

bool host_sync(int fd) {
    int r;
    do r = ::fsync(fd);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

bool host_close(int fd) {
    // After EINTR the descriptor is already released on Linux; closing again could close another.
    return ::close(fd) == 0 || errno == EINTR;
}

bool host_stat(const char* path, HostStat& out) {
    struct stat st;
    if (::stat(path, &st) != 0) return false;
    out.is_dir = S_ISDIR(st.st_mode);
    out.is_file = S_ISREG(st.st_mode);
    // Widened to 64 bits before multiplying: 5 s and 250 ns give 5000000250.
    out.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool host_fstat(int fd, HostStat& out) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    out.is_dir = S_ISDIR(st.st_mode);
    out.is_file = S_ISREG(st.st_mode);
    out.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool host_exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

bool host_is_symlink(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool host_real_path(const char* path, std::string& out) {
    // With a null buffer realpath allocates the result, which must be freed here once copied.
    char* resolved = ::realpath(path, nullptr);
    if (!resolved) return false;
    out = resolved;
    std::free(resolved);
    return true;
}

// Adding or removing entries needs search permission (X_OK) on the folder as well as write
// permission.
bool host_writable(const char* path) { return ::access(path, W_OK | X_OK) == 0; }

bool host_list(const char* path, std::vector<std::string>& names) {
    names.clear();
    DIR* d = ::opendir(path);
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        // Skips exactly "." and ".."; other dot names such as ".cfg" are listed.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        names.emplace_back(n);
    }
    ::closedir(d);
    return true;
}

HostMkdir host_mkdir(const char* path) {
    // The process umask narrows 0777; the parent folder must already exist.
    if (::mkdir(path, 0777) == 0) return HOST_MKDIR_CREATED;
    return errno == EEXIST ? HOST_MKDIR_EXISTS : HOST_MKDIR_FAILED;
}

int host_create_new(const char* path) {
    int fd;
    // O_EXCL makes the existence test and the creation one step, so two processes cannot both
    // create the same name.
    do fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool host_rename(const char* from, const char* to) { return ::rename(from, to) == 0; }

bool host_remove(const char* path) { return ::unlink(path) == 0; }

void host_sync_dir(const char* path) {
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string host_data_home() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is passed over and HOME is tried instead.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.local/share";
    return {};
}

int64_t host_now_ns() {
    using namespace std::chrono;
    return int64_t(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

bool host_local_time(int64_t ns, HostDateTime& out) {
    out = HostDateTime{0, 0, 0, 0, 0, 0};
    // Floor division, so that a time before the epoch keeps its second.
    int64_t seconds = ns / 1000000000;
    // For -1 ns the division gives 0 with remainder -1, so the second becomes -1.
    if (ns % 1000000000 < 0) --seconds;
    const time_t t = static_cast<time_t>(seconds);
    struct tm local;
    if (!::localtime_r(&t, &local)) return false;
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
    out = HostDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec};
    return true;
}

uint32_t host_process_id() { return static_cast<uint32_t>(::getpid()); }

bool host_process_alive(uint32_t pid) {
    // To kill, 0 and negative numbers mean process groups, so they are refused before the cast.
    if (pid == 0 || pid > static_cast<uint32_t>(INT32_MAX)) return false;
    // EPERM: it runs under another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string host_executable_dir() {
    char path[PATH_MAX];
    // readlink adds no terminator; one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash) return ".";
    // Cutting "/tool" at its only slash would leave an empty string, so the root is returned.
    if (slash == path) return "/";
    *slash = 0;
    return path;
}
