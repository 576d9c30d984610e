// Programs in the browser build: a page cannot start host programs, so shell execute and the
// desktop's file chooser report that no program can be run.
#include "platform/platform.h"

bool platform_program_file(const char* path) { return false; }

std::string platform_find_program(const std::string& name, const std::string& folders) { return ""; }

ProcessStart platform_process_start(const std::string& program, const std::vector<std::string>& argv,
                                    const std::string& workdir) {
    return PROCESS_REFUSED;
}

bool platform_process_capture(const std::string& program, const std::vector<std::string>& argv,
                              ProcessWaitFn wait, void* user, std::string& output, int& status) {
    output.clear();
    status = -1;
    return false;
}
