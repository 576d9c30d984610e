// Porting notes: the subsystems say what they could not do for the game; the porting report, when
// one was asked for, collects it.
#include <atomic>

#include "platform/platform.h"

namespace {
std::atomic<PortNoteFn> g_port_note_observer{nullptr};
}

void port_note_set_observer(PortNoteFn fn) { g_port_note_observer.store(fn); }

void port_note(const char* category, const char* detail_utf8) {
    PortNoteFn fn = g_port_note_observer.load();
    if (fn && category && detail_utf8) fn(category, detail_utf8);
}
