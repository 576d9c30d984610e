// The single-instance lock in the browser build: every tab is its own engine with its own files,
// so there is nothing to guard and no other instance to raise.
#include "platform/platform.h"

bool instance_signal_running(const std::string& game_dir, std::string& running_about) { return false; }

bool instance_acquire(InstanceLock& lock, const std::string& game_dir) {
    lock.fd = -1;
    lock.listening = false;
    return true;
}

bool instance_listen(InstanceLock& lock, const std::string& about) {
    lock.about = about;
    return false;
}

int instance_poll(InstanceLock& lock) { return 0; }

void instance_release(InstanceLock& lock) { lock.listening = false; }
