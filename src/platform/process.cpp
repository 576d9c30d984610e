// Starting other programs without a shell: detached ones that outlive their start (shell execute)
// and ones the engine waits for, reading what they print (the desktop's file chooser).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

extern char** environ;

namespace {

ProcessStart start_error(int e) {
    switch (e) {
        case ENOENT: return PROCESS_NOT_FOUND;
        case ENOTDIR: return PROCESS_NOT_A_FOLDER;
        case EAGAIN: case ENOMEM: case EMFILE: case ENFILE: return PROCESS_NO_RESOURCES;
        default: return PROCESS_REFUSED;
    }
}

// The argument vector as exec takes it; points into `argv`, which must outlive it.
std::vector<char*> exec_vector(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

bool platform_program_file(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

std::string platform_find_program(const std::string& name, const std::string& folders) {
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        if (end > start) {
            std::string candidate = folders.substr(start, end - start);
            if (candidate.back() != '/') candidate += '/';
            candidate += name;
            if (platform_program_file(candidate.c_str())) return candidate;
        }
        start = end + 1;
    }
    return "";
}

ProcessStart platform_process_start(const std::string& program, const std::vector<std::string>& argv_in,
                                    const std::string& workdir) {
    // Everything the child needs is prepared here: between fork and exec only calls that are safe
    // in a copy of a multi-threaded process are made.
    std::vector<char*> argv = exec_vector(argv_in);
    const char* path = program.c_str();
    const char* dir = workdir.empty() ? nullptr : workdir.c_str();
    long max_fd = sysconf(_SC_OPEN_MAX);
    if (max_fd < 0 || max_fd > 65536) max_fd = 65536;

    // The program's start is confirmed through a pipe closed on exec: an errno arrives when exec
    // failed, end of file when it succeeded.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return PROCESS_NO_RESOURCES;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return PROCESS_NO_RESOURCES;
    }
    if (child == 0) {
        close(report[0]);
        pid_t program_pid = fork();
        if (program_pid != 0) {
            if (program_pid < 0) {
                int e = errno;
                (void)!write(report[1], &e, sizeof e);
            }
            _exit(0);
        }
        setsid();
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGCHLD, SIG_DFL);
        const int keep = report[1];
        const bool closed = (keep == 3 || close_range(3, unsigned(keep) - 1, 0) == 0) &&
                            close_range(unsigned(keep) + 1, ~0u, 0) == 0;
        if (!closed)
            for (int fd = 3; fd < max_fd; ++fd)
                if (fd != keep) close(fd);
        int e = 0;
        if (dir && chdir(dir) != 0) {
            e = errno;
        } else {
            execve(path, argv.data(), environ);
            e = errno;
        }
        (void)!write(keep, &e, sizeof e);
        _exit(127);
    }
    close(report[1]);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int e = 0;
    ssize_t got;
    while ((got = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got == ssize_t(sizeof e)) return start_error(e);
    return PROCESS_STARTED;
}

namespace {

// The engine is ending while the program runs: SIGTERM, and SIGKILL when it has not ended half a
// second later. The caller reaps it.
void end_child(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        siginfo_t info{};
        if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return;
        platform_sleep_real_ms(10);
    }
    kill(pid, SIGKILL);
}

}  // namespace

bool platform_process_capture(const std::string& program, const std::vector<std::string>& argv_in,
                              ProcessWaitFn wait, void* user, std::string& output, int& exit_status) {
    output.clear();
    exit_status = -1;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = exec_vector(argv_in);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return false;
    }
    bool stopped = false;
    for (;;) {
        if (platform_stop_requested()) {
            stopped = true;
            break;
        }
        pollfd pfd{out[0], POLLIN, 0};
        int ready = poll(&pfd, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            char buf[4096];
            ssize_t got = read(out[0], buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            if (output.size() < 65536) output.append(buf, size_t(got));
        }
        if (wait) wait(user);
    }
    close(out[0]);
    if (stopped) end_child(pid);
    // A child that cannot be waited for (SIGCHLD ignored) counts as having exited with 0.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}
