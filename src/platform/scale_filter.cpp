// The scaling filter the player chose on the command line or with the hotkey: one value that the
// presentation reads when it enlarges the game screen.
#include "platform/platform.h"

namespace {

ScaleFilter g_scale_filter = SCALE_FILTER_SHARP;

}  // namespace

void platform_set_scale_filter(ScaleFilter filter) { g_scale_filter = filter; }

ScaleFilter platform_scale_filter() { return g_scale_filter; }
