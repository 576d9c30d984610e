#include "services/services.h"

void system_register_opcodes() {}
