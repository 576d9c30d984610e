#include "services/services.h"

void profile_register_opcodes() {}
void profile_reset() {}
