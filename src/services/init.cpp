// Start-up and shutdown of the service opcodes and plug-ins.
#include <cstdlib>

#include "files/files.h"
#include "services/profile.h"
#include "services/services.h"

namespace {
const char* real_env(const char* name) { return std::getenv(name); }
}  // namespace

void services_init() {
    // Bare-named profile files live in the settings folder: the game reads and writes there.
    const std::string settings = profile_config_dir(real_env);
    files_allow_folder(settings, FILES_READ | FILES_WRITE);
    files_clean_temporaries(settings, 0);
    system_register_opcodes();
    profile_register_opcodes();
    shell_register_opcodes();
    dialog_register_opcodes();
    plugin_register();
}
