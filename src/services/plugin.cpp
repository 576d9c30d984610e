#include "services/services.h"

void plugin_register() {}
