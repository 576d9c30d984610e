#include "services/services.h"

void dialog_register_opcodes() {}
