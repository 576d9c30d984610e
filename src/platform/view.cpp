// Where the game screen sits in the window's drawable: aspect-correct scaling, centring, the mapping
// of pointer positions between drawable pixels and game pixels, and the drawing steps of each
// scaling filter. Plain arithmetic, shared by presentation and event translation.
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace {

// Floor division for a positive divisor (positions left of or above the view are negative).
int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Positions a script or the pointer may give are any 32-bit values; all arithmetic on them is done
// in 64 bits and the result clamped back, so that extreme ones land at an edge instead of wrapping.
int clamp_int(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int(v); }

}  // namespace

ScreenView view_fit(int ow, int oh, int gw, int gh, bool integer) {
    ScreenView v{0, 0, 0, 0, false};
    if (ow <= 0 || oh <= 0 || gw <= 0 || gh <= 0) return v;
    int k = ow / gw < oh / gh ? ow / gw : oh / gh;
    if (integer && k >= 1) {
        v.w = gw * k;
        v.h = gh * k;
    } else if (int64_t(ow) * gh <= int64_t(oh) * gw) {
        // The width limits the scale.
        v.w = ow;
        v.h = int((int64_t(gh) * ow + gw / 2) / gw);
    } else {
        v.h = oh;
        v.w = int((int64_t(gw) * oh + gh / 2) / gh);
    }
    if (v.w < 1) v.w = 1;
    if (v.h < 1) v.h = 1;
    v.whole = v.w % gw == 0 && v.h % gh == 0 && v.w / gw == v.h / gh;
    v.x = (ow - v.w) / 2;
    v.y = (oh - v.h) / 2;
    return v;
}

void view_to_game(const ScreenView& v, int gw, int gh, int ox, int oy, int& gx, int& gy) {
    if (v.w <= 0 || v.h <= 0) {
        gx = ox;
        gy = oy;
        return;
    }
    gx = clamp_int(floor_div((int64_t(ox) - v.x) * gw, v.w));
    gy = clamp_int(floor_div((int64_t(oy) - v.y) * gh, v.h));
}

void view_from_game(const ScreenView& v, int gw, int gh, int gx, int gy, int& ox, int& oy) {
    if (v.w <= 0 || v.h <= 0 || gw <= 0 || gh <= 0) {
        ox = gx;
        oy = gy;
        return;
    }
    // The output pixel nearest the game pixel's centre (halves rounded down), which lies inside
    // that game pixel whenever the scale is 1 or more.
    ox = clamp_int(v.x - floor_div(int64_t(gw) - (2 * int64_t(gx) + 1) * v.w, 2 * int64_t(gw)));
    oy = clamp_int(v.y - floor_div(int64_t(gh) - (2 * int64_t(gy) + 1) * v.h, 2 * int64_t(gh)));
}

namespace {
const char* const FILTER_NAMES[SCALE_FILTERS] = {"nearest", "linear", "sharp"};
}  // namespace

const char* scale_filter_name(ScaleFilter f) {
    return f >= 0 && f < SCALE_FILTERS ? FILTER_NAMES[f] : "sharp";
}

bool scale_filter_parse(const char* name, ScaleFilter& f) {
    for (int i = 0; name && i < SCALE_FILTERS; ++i)
        if (std::strcmp(name, FILTER_NAMES[i]) == 0) {
            f = ScaleFilter(i);
            return true;
        }
    return false;
}

FilterPlan view_filter_plan(ScaleFilter f, const ScreenView& v, int gw, int gh) {
    if (f == FILTER_LINEAR) return FilterPlan{1, true};
    if (f == FILTER_NEAREST || v.whole || gw <= 0 || gh <= 0) return FilterPlan{1, false};
    // Sharp: the largest whole factor that does not exceed the view on either side.
    const int k = v.w / gw < v.h / gh ? v.w / gw : v.h / gh;
    return FilterPlan{k > 1 ? k : 1, true};
}
