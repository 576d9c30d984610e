// Start-up and shutdown of the service opcodes and plug-ins.
#include "services/services.h"

void services_init() {
    system_register_opcodes();
    profile_register_opcodes();
    shell_register_opcodes();
    dialog_register_opcodes();
    plugin_register();
}
