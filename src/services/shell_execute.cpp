#include "services/services.h"

void shell_register_opcodes() {}
