// Single instance per user and game folder. A socket bound to an abstract name made of the user
// and the folder's device and inode says an engine for the folder is starting or running; once
// the window exists it listens, so that a second start can ask the first to raise its window and
// learn what that run was started with.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// The request is "raise", a NUL; the answer "ok", a NUL, the listener's `about`, a NUL.
const char RAISE_REQUEST[] = "raise";
const char RAISE_ANSWER[] = "ok";
constexpr size_t ANSWER_MAX = 8192;

// FNV-1a of the folder path, for a folder that cannot be looked at (it then names the lock).
uint64_t path_hash(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The abstract socket address of the game folder: "\0engine-UID-DEVICE-INODE".
socklen_t make_address(const std::string& game_dir, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    char name[100];
    struct stat st;
    if (stat(game_dir.c_str(), &st) == 0)
        std::snprintf(name, sizeof name, "engine-%u-%llx-%llx", unsigned(getuid()),
                      static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    else
        std::snprintf(name, sizeof name, "engine-%u-path-%016llx", unsigned(getuid()),
                      static_cast<unsigned long long>(path_hash(game_dir)));
    const size_t length = std::strlen(name);
    std::memcpy(addr.sun_path + 1, name, length);  // sun_path[0] stays 0: the abstract namespace
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// The other end of a connection runs as this user.
bool same_user(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == getuid();
}

// Reads until `nuls` NUL bytes arrived, the peer closed, or `wait_ms` passed; false on a timeout
// before anything complete.
bool read_message(int fd, std::string& out, int nuls, int wait_ms) {
    out.clear();
    char buf[1024];
    int seen = 0;
    while (out.size() < ANSWER_MAX) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0) return false;
        const ssize_t got = recv(fd, buf, sizeof buf, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) seen += buf[i] == '\0';
        out.append(buf, size_t(got));
        if (seen >= nuls) break;
    }
    return true;
}

bool send_all(int fd, const std::string& bytes) {
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

}  // namespace

bool instance_signal_running(const std::string& game_dir, std::string& running_about) {
    running_about.clear();
    sockaddr_un addr;
    const socklen_t length = make_address(game_dir, addr);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool answered = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0 && same_user(fd) &&
        send_all(fd, std::string(RAISE_REQUEST, sizeof RAISE_REQUEST))) {
        // The first instance answers once it has handled the request; a listener that accepted
        // but died counts as running too, since its socket was live.
        std::string answer;
        if (read_message(fd, answer, 2, 2000)) {
            const size_t first = answer.find('\0');
            if (first != std::string::npos && answer.compare(0, first, RAISE_ANSWER) == 0) {
                const size_t end = answer.find('\0', first + 1);
                running_about = answer.substr(first + 1, end == std::string::npos ? std::string::npos : end - first - 1);
            }
        }
        answered = true;
    }
    close(fd);
    return answered;
}

bool instance_acquire(InstanceLock& lock, const std::string& game_dir) {
    sockaddr_un addr;
    const socklen_t length = make_address(game_dir, addr);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;  // no socket to be had: run unguarded
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
        const bool held = errno == EADDRINUSE;
        close(fd);
        return !held;
    }
    lock.fd = fd;
    lock.listening = false;
    return true;
}

bool instance_listen(InstanceLock& lock, const std::string& about) {
    if (lock.fd < 0) return false;
    lock.about = about;
    if (!lock.listening) lock.listening = listen(lock.fd, 4) == 0;
    return lock.listening;
}

int instance_poll(InstanceLock& lock) {
    if (!lock.listening) return 0;
    int served = 0;
    for (;;) {
        int c = accept4(lock.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) break;
        std::string request;
        if (same_user(c) && read_message(c, request, 1, 100) &&
            request.compare(0, sizeof RAISE_REQUEST, std::string(RAISE_REQUEST, sizeof RAISE_REQUEST)) == 0) {
            platform_window_raise();
            std::string answer(RAISE_ANSWER, sizeof RAISE_ANSWER);
            answer += lock.about;
            answer += '\0';
            (void)send_all(c, answer);
            ++served;
        }
        close(c);
    }
    return served;
}

void instance_release(InstanceLock& lock) {
    if (lock.fd >= 0) close(lock.fd);  // closing frees the name
    lock.fd = -1;
    lock.listening = false;
}
