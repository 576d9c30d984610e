// demo-assets: draws and synthesises every picture and sound of the bundled demo game.
// Usage: demo-assets OUTPUT_DIR
// Pictures are written as 24-bit BMP (40-byte info header) or 32-bit TGA with alpha, the music
// as Ogg Vorbis (libvorbisenc), the sound effects as 16-bit PCM WAV and as IMA ADPCM WAV (our own
// encoder, Microsoft block layout, format tag 0x11). Everything is deterministic: the same build
// gives the same bytes.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/byteorder.h"

namespace {

std::string g_dir;

struct Rgba {
    float r, g, b, a;
};

struct Picture {
    int w, h;
    std::vector<Rgba> px;
    Picture(int w_, int h_, Rgba fill = {0, 0, 0, 1}) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
    Rgba& at(int x, int y) { return px[size_t(y) * w + x]; }
    // Paints colour c over pixel (x, y) with coverage k (0..1), keeping the alpha a union.
    void blend(int x, int y, Rgba c, float k) {
        if (x < 0 || y < 0 || x >= w || y >= h || k <= 0) return;
        k = std::min(k, 1.0f) * c.a;
        Rgba& d = at(x, y);
        d.r += (c.r - d.r) * k;
        d.g += (c.g - d.g) * k;
        d.b += (c.b - d.b) * k;
        d.a = d.a + (1 - d.a) * k;
    }
};

constexpr float PI = 3.14159265358979f;

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
float smooth(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
Rgba mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Rgba rgb(int r, int g, int b, float a = 1) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }
uint8_t byte_of(float v) { return uint8_t(std::lround(clamp01(v) * 255)); }

// A small deterministic generator (xorshift), so every build draws the same stars and noise.
struct Random {
    uint32_t s;
    explicit Random(uint32_t seed) : s(seed) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float unit() { return (next() >> 8) / 16777216.0f; }
};

bool write_file(const std::string& name, const std::vector<uint8_t>& data) {
    const std::string path = g_dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "demo-assets: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

void tag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }

bool write_bmp(const std::string& name, const Picture& p) {
    const uint32_t pitch = (uint32_t(p.w) * 3 + 3) & ~3u;
    std::vector<uint8_t> v;
    tag(v, "BM\0\0");
    v.resize(2);
    append_le32(v, 54 + pitch * p.h);
    append_le32(v, 0);
    append_le32(v, 54);
    append_le32(v, 40);
    append_le32(v, p.w);
    append_le32(v, p.h);
    append_le16(v, 1);
    append_le16(v, 24);
    append_le32(v, 0);
    append_le32(v, pitch * p.h);
    append_le32(v, 2835);
    append_le32(v, 2835);
    append_le32(v, 0);
    append_le32(v, 0);
    for (int y = p.h - 1; y >= 0; --y) {
        const size_t row = v.size();
        for (int x = 0; x < p.w; ++x) {
            const Rgba& c = p.px[size_t(y) * p.w + x];
            v.push_back(byte_of(c.b));
            v.push_back(byte_of(c.g));
            v.push_back(byte_of(c.r));
        }
        v.resize(row + pitch, 0);
    }
    return write_file(name, v);
}

// 32-bit uncompressed TGA, rows stored bottom first (the format's default origin).
bool write_tga(const std::string& name, const Picture& p) {
    std::vector<uint8_t> v = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    append_le16(v, p.w);
    append_le16(v, p.h);
    v.push_back(32);
    v.push_back(8);  // 8 alpha bits, bottom-left origin
    for (int y = p.h - 1; y >= 0; --y)
        for (int x = 0; x < p.w; ++x) {
            const Rgba& c = p.px[size_t(y) * p.w + x];
            v.push_back(byte_of(c.b));
            v.push_back(byte_of(c.g));
            v.push_back(byte_of(c.r));
            v.push_back(byte_of(c.a));
        }
    return write_file(name, v);
}

// ---------------------------------------------------------------------------------------------
// Drawing helpers

void vertical_gradient(Picture& p, const std::vector<std::pair<float, Rgba>>& stops) {
    for (int y = 0; y < p.h; ++y) {
        const float t = float(y) / (p.h - 1);
        Rgba c = stops.front().second;
        for (size_t i = 1; i < stops.size(); ++i)
            if (t <= stops[i].first) {
                const float u = (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
                c = mix(stops[i - 1].second, stops[i].second, smooth(0, 1, u));
                break;
            } else {
                c = stops[i].second;
            }
        for (int x = 0; x < p.w; ++x) p.at(x, y) = c;
    }
}

// A filled disc with a soft edge of `soft` pixels.
void disc(Picture& p, float cx, float cy, float r, Rgba c, float soft = 1.2f) {
    const int x0 = int(cx - r - soft - 1), x1 = int(cx + r + soft + 1);
    const int y0 = int(cy - r - soft - 1), y1 = int(cy + r + soft + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            p.blend(x, y, c, 1 - smooth(r - soft * 0.5f, r + soft * 0.5f, d));
        }
}

// A glow: coverage falling off with the square of the distance.
void glow(Picture& p, float cx, float cy, float r, Rgba c) {
    const int x0 = std::max(0, int(cx - r)), x1 = std::min(p.w - 1, int(cx + r));
    const int y0 = std::max(0, int(cy - r)), y1 = std::min(p.h - 1, int(cy + r));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(x - cx, y - cy) / r;
            if (d < 1) p.blend(x, y, c, (1 - d) * (1 - d));
        }
}

void stars(Picture& p, uint32_t seed, int count, int max_y) {
    Random rnd(seed);
    for (int i = 0; i < count; ++i) {
        const float x = rnd.unit() * p.w, y = rnd.unit() * max_y;
        const float bright = 0.35f + 0.65f * rnd.unit() * (1 - y / max_y * 0.7f);
        const float size = rnd.unit() < 0.08f ? 1.6f : 0.7f;
        disc(p, x, y, size, {1, 0.97f, 0.9f, bright}, 1.0f);
        if (size > 1) glow(p, x, y, 7, {0.8f, 0.85f, 1, 0.25f});
    }
}

// A ridge line from a sum of sines; everything below it is painted with c.
void ridge(Picture& p, float base, float amp, float f1, float f2, float phase, Rgba c) {
    for (int x = 0; x < p.w; ++x) {
        const float top = base - amp * (0.6f * std::sin(x * f1 + phase) + 0.4f * std::sin(x * f2 + phase * 2.3f) +
                                        0.15f * std::sin(x * f2 * 3.1f));
        for (int y = std::max(0, int(top) - 1); y < p.h; ++y) p.blend(x, y, c, clamp01(y + 1 - top));
    }
}

// Rounded rectangle coverage at (x, y) for a rectangle (rx, ry, rw, rh) with corner radius rad.
float round_rect(float x, float y, float rx, float ry, float rw, float rh, float rad) {
    const float qx = std::max(std::abs(x - (rx + rw / 2)) - (rw / 2 - rad), 0.0f);
    const float qy = std::max(std::abs(y - (ry + rh / 2)) - (rh / 2 - rad), 0.0f);
    const float d = std::hypot(qx, qy) - rad;
    return clamp01(0.5f - d);
}

// ---------------------------------------------------------------------------------------------
// Pictures

constexpr int W = 640, H = 480;
const Rgba PANEL = rgb(22, 28, 58);   // the inside of every panel; button corners use it too
const Rgba GOLD = rgb(214, 182, 110);
const Rgba CREAM = rgb(250, 240, 215);

bool draw_title() {
    Picture p(W, H);
    vertical_gradient(p, {{0, rgb(8, 10, 34)}, {0.45f, rgb(40, 30, 86)}, {0.75f, rgb(150, 80, 120)},
                          {0.9f, rgb(236, 150, 100)}, {1, rgb(250, 190, 120)}});
    stars(p, 7, 260, 330);
    glow(p, 520, 92, 110, {1, 0.95f, 0.8f, 0.35f});
    // Crescent: the moon's disc minus an offset disc, as one coverage.
    for (int y = 40; y < 140; ++y)
        for (int x = 470; x < 580; ++x) {
            const float moon = 1 - smooth(33, 35, std::hypot(x + 0.5f - 520, y + 0.5f - 92));
            const float bite = 1 - smooth(27.5f, 29.5f, std::hypot(x + 0.5f - 536, y + 0.5f - 80));
            p.blend(x, y, rgb(255, 246, 214), moon * (1 - bite));
        }
    ridge(p, 395, 40, 0.011f, 0.027f, 0.5f, rgb(58, 36, 78));
    ridge(p, 430, 30, 0.017f, 0.041f, 2.0f, rgb(34, 22, 52));
    ridge(p, 462, 14, 0.031f, 0.07f, 4.0f, rgb(16, 12, 30));
    return write_bmp("title.bmp", p);
}

bool draw_meadow() {  // the first scene: a calm morning with soft light circles
    Picture p(W, H);
    vertical_gradient(p, {{0, rgb(120, 170, 230)}, {0.55f, rgb(200, 222, 240)}, {0.62f, rgb(250, 236, 210)},
                          {1, rgb(250, 236, 210)}});
    glow(p, 160, 250, 260, {1, 0.97f, 0.85f, 0.55f});
    ridge(p, 300, 18, 0.008f, 0.021f, 1.0f, rgb(150, 180, 200));
    ridge(p, 330, 22, 0.012f, 0.03f, 3.0f, rgb(110, 168, 110));
    ridge(p, 380, 26, 0.006f, 0.019f, 5.0f, rgb(80, 146, 84));
    ridge(p, 440, 14, 0.02f, 0.05f, 1.5f, rgb(56, 118, 66));
    Random rnd(11);
    for (int i = 0; i < 26; ++i) {
        const float x = rnd.unit() * W, y = rnd.unit() * 300, r = 8 + rnd.unit() * 26;
        disc(p, x, y, r, {1, 1, 1, 0.10f + 0.12f * rnd.unit()}, 3);
    }
    for (int i = 0; i < 120; ++i) {  // flowers
        const float x = rnd.unit() * W, y = 400 + rnd.unit() * 75;
        const Rgba c = i % 3 == 0 ? rgb(250, 250, 240) : i % 3 == 1 ? rgb(250, 200, 90) : rgb(240, 140, 170);
        disc(p, x, y, 1.6f + rnd.unit(), c);
    }
    return write_bmp("meadow.bmp", p);
}

bool draw_sea() {
    Picture p(W, H);
    vertical_gradient(p, {{0, rgb(40, 40, 110)}, {0.35f, rgb(200, 90, 120)}, {0.58f, rgb(255, 170, 90)},
                          {0.6f, rgb(70, 60, 110)}, {1, rgb(14, 22, 60)}});
    glow(p, 320, 282, 220, {1, 0.75f, 0.45f, 0.5f});
    disc(p, 320, 268, 42, rgb(255, 226, 150), 2);
    // The sea starts at y = 288: reflections are horizontal streaks under the sun.
    for (int y = 288; y < H; ++y) {
        const float t = float(y - 288) / (H - 288);
        for (int x = 0; x < W; ++x) {
            const float band = std::sin(y * 0.9f + std::sin(x * 0.05f + y * 0.3f) * 2.0f);
            const float near = std::exp(-std::pow((x - 320) / (50 + 160 * t), 2.0f));
            p.blend(x, y, rgb(255, 200, 120), std::max(0.0f, band) * near * (0.9f - 0.6f * t));
        }
    }
    for (int x = 0; x < W; ++x) p.blend(x, 288, rgb(255, 200, 140), 0.6f);
    return write_bmp("sea.bmp", p);
}

bool draw_forest() {
    Picture p(W, H);
    vertical_gradient(p, {{0, rgb(180, 220, 200)}, {0.5f, rgb(120, 180, 150)}, {1, rgb(30, 70, 50)}});
    Random rnd(23);
    const Rgba shades[4] = {rgb(96, 150, 120), rgb(62, 118, 88), rgb(38, 88, 62), rgb(20, 56, 40)};
    for (int layer = 0; layer < 4; ++layer) {
        const float base = 250 + layer * 60, size = 70 + layer * 30;
        for (int i = 0; i < 9 + layer * 2; ++i) {
            const float cx = rnd.unit() * (W + 80) - 40, top = base - size * (0.8f + 0.4f * rnd.unit());
            const float half = size * 0.35f;
            for (int y = int(top); y < H; ++y) {
                const float t = (y - top) / (base + 40 - top);
                const float hw = half * std::min(1.0f, t) * (1 + 0.15f * std::sin(y * 0.25f));
                for (int x = int(cx - hw - 1); x <= int(cx + hw + 1); ++x)
                    p.blend(x, y, shades[layer], clamp01(hw + 0.5f - std::abs(x + 0.5f - cx)));
                if (t > 1) break;
            }
        }
        for (int x = 0; x < W; ++x)
            for (int y = int(base + 30); y < H; ++y) p.blend(x, y, shades[layer], 0.5f);
    }
    // Light rays from the top left.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float a = std::atan2(float(y + 60), float(x + 80));
            const float ray = std::pow(std::max(0.0f, std::sin(a * 26)), 8.0f);
            p.blend(x, y, rgb(255, 250, 210), ray * 0.18f * (1 - float(y) / H));
        }
    return write_bmp("forest.bmp", p);
}

bool draw_night() {  // the ending: a night sky with aurora bands
    Picture p(W, H);
    vertical_gradient(p, {{0, rgb(4, 6, 20)}, {0.7f, rgb(16, 30, 60)}, {1, rgb(30, 50, 80)}});
    stars(p, 99, 320, 400);
    // Aurora curtains: a bright lower hem along a wavy line, rays fading upwards from it.
    for (int x = 0; x < W; ++x) {
        const float hem = 190 + 45 * std::sin(x * 0.009f + 0.6f) + 18 * std::sin(x * 0.023f + 2);
        const float rays = 0.55f + 0.45f * std::sin(x * 0.06f + 3 * std::sin(x * 0.011f));
        const float fade = smooth(0, 120, float(x)) * smooth(float(W), float(W) - 120, float(x));
        for (int y = 20; y < 300; ++y) {
            const float below = y > hem ? std::exp(-std::pow((y - hem) / 9, 2.0f)) : 0;
            const float above = y <= hem ? std::exp(-(hem - y) / 70) : 0;
            const float k = (below + above) * rays * (0.35f + 0.65f * fade);
            p.blend(x, y, mix(rgb(70, 255, 160), rgb(150, 110, 255), clamp01((hem - y) / 140)), k * 0.5f);
        }
    }
    ridge(p, 430, 20, 0.015f, 0.04f, 0.7f, rgb(6, 10, 20));
    return write_bmp("night.bmp", p);
}

// Rule images: the blue byte orders the pixels in time (0 first).
bool draw_rules() {
    Picture diag(W, H), radial(W, H), clock(W, H), noise(W, H), blinds(W, H);
    std::vector<float> n(size_t(W) * H, 0);
    Random rnd(5);
    for (int octave = 0; octave < 5; ++octave) {  // value noise, five octaves
        const int cell = 64 >> octave;
        const int gw = W / cell + 2, gh = H / cell + 2;
        std::vector<float> g(size_t(gw) * gh);
        for (float& v : g) v = rnd.unit();
        const float amp = 1.0f / (1 << octave);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float fx = float(x) / cell, fy = float(y) / cell;
                const int ix = int(fx), iy = int(fy);
                const float tx = smooth(0, 1, fx - ix), ty = smooth(0, 1, fy - iy);
                const float a = g[iy * gw + ix], b = g[iy * gw + ix + 1];
                const float c = g[(iy + 1) * gw + ix], d = g[(iy + 1) * gw + ix + 1];
                n[size_t(y) * W + x] += amp * (a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty);
            }
    }
    const float nmax = *std::max_element(n.begin(), n.end()), nmin = *std::min_element(n.begin(), n.end());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float d = float(x + y) / (W + H - 2);
            const float r = std::hypot(x - W / 2.0f, y - H / 2.0f) / std::hypot(W / 2.0f, H / 2.0f);
            const float a = (std::atan2(float(x - W / 2), float(H / 2 - y)) + PI) / (2 * PI);
            const float nv = (n[size_t(y) * W + x] - nmin) / (nmax - nmin);
            // Blinds: each 32-pixel column opens from its left edge, the lower ones a little later.
            const float wv = clamp01(0.72f * float(x % 32) / 31 + 0.28f * float(y) / (H - 1));
            const float v[5] = {d, r, a, nv, wv};
            Picture* out[5] = {&diag, &radial, &clock, &noise, &blinds};
            for (int i = 0; i < 5; ++i) out[i]->at(x, y) = {v[i], v[i], v[i], 1};
        }
    return write_bmp("rule_diag.bmp", diag) && write_bmp("rule_radial.bmp", radial) &&
           write_bmp("rule_clock.bmp", clock) && write_bmp("rule_noise.bmp", noise) &&
           write_bmp("rule_blinds.bmp", blinds);
}

// Nine-slice frames: 3 x 3 cells; the corners and edges carry the border, the centre the fill.
bool draw_frames() {
    {  // panel: 48 x 48, cells of 16, a gold double line on the panel colour
        Picture p(48, 48, PANEL);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const int e = std::min(std::min(x, y), std::min(47 - x, 47 - y));
                if (e == 0) p.at(x, y) = rgb(8, 10, 24);
                else if (e == 2 || e == 3) p.at(x, y) = GOLD;
                else if (e == 5) p.at(x, y) = mix(PANEL, GOLD, 0.35f);
                else if (e < 8) p.at(x, y) = mix(PANEL, rgb(0, 0, 0), 0.25f);
            }
        if (!write_bmp("panel.bmp", p)) return false;
    }
    {  // text window: 60 x 60, cells of 20, with small diamonds in the corners
        Picture p(60, 60, rgb(14, 18, 40));
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                const int e = std::min(std::min(x, y), std::min(59 - x, 59 - y));
                if (e == 1) p.at(x, y) = GOLD;
                else if (e == 3) p.at(x, y) = mix(rgb(14, 18, 40), GOLD, 0.4f);
                else if (e == 0) p.at(x, y) = rgb(4, 6, 14);
            }
        for (int c = 0; c < 4; ++c) {
            const float cx = c & 1 ? 51.5f : 8.5f, cy = c & 2 ? 51.5f : 8.5f;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x)
                    p.blend(x, y, GOLD, clamp01(3.5f - std::abs(x + 0.5f - cx) - std::abs(y + 0.5f - cy)));
        }
        if (!write_bmp("textwin.bmp", p)) return false;
    }
    return true;
}

// Button strip: faces stacked top to bottom (normal, hover, pressed, disabled). The corners show
// the panel colour so that a button sits seamlessly on a panel. Labels are drawn by the game.
bool draw_button_strip(const std::string& name, int w, int h) {
    Picture p(w, h * 4, PANEL);
    struct Face {
        Rgba top, bottom, border;
        float shift;
    };
    const Face faces[4] = {{rgb(52, 64, 120), rgb(30, 38, 80), mix(GOLD, PANEL, 0.35f), 0},
                           {rgb(96, 116, 196), rgb(50, 64, 140), rgb(255, 224, 150), 0},
                           {rgb(24, 30, 66), rgb(44, 54, 110), GOLD, 1},
                           {rgb(70, 70, 80), rgb(50, 50, 60), rgb(110, 110, 120), 0}};
    for (int f = 0; f < 4; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float outer = round_rect(x + 0.5f, y + 0.5f, 0, 0, w, h, 8);
                const float inner = round_rect(x + 0.5f, y + 0.5f, 2, 2, w - 4, h - 4, 6);
                Rgba c = mix(faces[f].top, faces[f].bottom, float(y) / (h - 1));
                if (f != 2 && y < h / 2) c = mix(c, rgb(255, 255, 255), 0.08f * (1 - 2.0f * y / h));
                p.blend(x, f * h + y, faces[f].border, outer);
                p.blend(x, f * h + y, c, inner);
            }
    return write_bmp(name, p);
}

// The close dialog: a rounded panel with a soft shadow, alpha outside; and its Yes/No faces
// (normal, hover, pressed; opaque, corners in the dialog colour).
bool draw_dialog() {
    const int w = 380, h = 190;
    Picture p(w, h, {0, 0, 0, 0});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float sh = round_rect(x, y, 10, 12, w - 16, h - 16, 18);
            Rgba& d = p.at(x, y);
            d = {0, 0, 0, 0};
            // shadow: a blurred copy below right
            float blur = 0;
            for (int k = 0; k < 5; ++k) blur += round_rect(x - 2 + k * 1.0f, y - 2 + k * 1.0f, 10, 12, w - 16, h - 16, 18);
            p.blend(x, y, {0, 0, 0, 0.45f}, blur / 5);
            (void)sh;
            const float body = round_rect(x + 0.5f, y + 0.5f, 2, 2, w - 16, h - 16, 16);
            const float inner = round_rect(x + 0.5f, y + 0.5f, 5, 5, w - 22, h - 22, 13);
            p.blend(x, y, GOLD, body);
            p.blend(x, y, mix(rgb(34, 42, 84), PANEL, float(y) / h), inner);
        }
    if (!write_tga("dialog.tga", p)) return false;
    const int bw = 130, bh = 38;
    Picture f(bw, bh * 3, PANEL);
    const Rgba tops[3] = {rgb(60, 72, 130), rgb(200, 160, 80), rgb(140, 100, 40)};
    const Rgba bottoms[3] = {rgb(34, 42, 88), rgb(150, 110, 40), rgb(180, 140, 70)};
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) {
                f.blend(x, k * bh + y, k ? rgb(255, 236, 180) : GOLD, round_rect(x + 0.5f, y + 0.5f, 0, 0, bw, bh, 10));
                f.blend(x, k * bh + y, mix(tops[k], bottoms[k], float(y) / bh),
                        round_rect(x + 0.5f, y + 0.5f, 2, 2, bw - 4, bh - 4, 8));
            }
    for (Rgba& c : f.px) c.a = 1;
    return write_tga("yesno.tga", f);
}

// The title emblem: a glowing eight-pointed star in a ring, with alpha.
bool draw_logo() {
    const int s = 112;
    Picture p(s, s, {0, 0, 0, 0});
    const float c = s / 2.0f;
    glow(p, c, c, 56, {1, 0.85f, 0.5f, 0.55f});
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const float dx = x + 0.5f - c, dy = y + 0.5f - c;
            const float r = std::hypot(dx, dy), a = std::atan2(dy, dx);
            const float ring = clamp01(1.5f - std::abs(r - 40));
            const float star_r = 14 + 22 * std::pow(std::abs(std::cos(a * 4)), 6.0f);
            const float star = clamp01(star_r - r + 0.5f);
            p.blend(x, y, GOLD, ring);
            p.blend(x, y, mix(rgb(255, 250, 220), GOLD, clamp01(r / 36)), star);
        }
    return write_tga("logo.tga", p);
}

// Cursor strip: square cells of 32; cells 0-5 a quill-shaped arrow with a sparkle turning around
// its tip, cells 6 and 7 the pressed look. The hot spot is the arrow tip at (1, 1).
bool draw_cursor() {
    const int cell = 32, cells = 8;
    Picture p(cell * cells, cell, {0, 0, 0, 0});
    for (int k = 0; k < cells; ++k) {
        const bool pressed = k >= 6;
        const float ox = k * cell;
        // Arrow: the triangle (1,1) (1,24) (17,17); an edge function per side gives the signed
        // distance inside, so the dark outline is the same shape grown by 1.5 pixels.
        const float tx[3] = {1, 1, 17}, ty[3] = {1, 24, 17};
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                float inside = 1e9f;
                for (int e = 0; e < 3; ++e) {
                    const float ax = tx[e], ay = ty[e], bx = tx[(e + 1) % 3], by = ty[(e + 1) % 3];
                    const float len = std::hypot(bx - ax, by - ay);
                    inside = std::min(inside, ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / len * -1);
                }
                p.blend(int(ox) + x, y, rgb(30, 20, 10), clamp01(inside + 2.0f));
                const Rgba fill = pressed ? rgb(255, 210, 120) : mix(CREAM, GOLD, (px + py) / 40);
                p.blend(int(ox) + x, y, fill, clamp01(inside + 0.5f));
            }
        // Sparkle circling the tip region.
        const float ang = pressed ? 0.8f : k * (2 * PI / 6);
        const float sx = 16 + 8 * std::cos(ang), sy = 17 + 8 * std::sin(ang);
        const float rr = pressed ? (k == 6 ? 5.0f : 3.5f) : 3.0f;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                const float dx = std::abs(x + 0.5f - sx), dy = std::abs(y + 0.5f - sy);
                const float star = clamp01(rr - (dx + dy) * 0.9f - std::min(dx, dy) * 2.5f + 1);
                p.blend(int(ox) + x, y, rgb(255, 255, 230), star);
                p.blend(int(ox) + x, y, {1, 0.9f, 0.5f, 0.5f}, clamp01(1 - std::hypot(dx, dy) / (rr + 2)) * 0.6f);
            }
    }
    if (!write_tga("cursor.tga", p)) return false;
    const char def[] = "1\r\n1\r\n90\r\n0,1,2,3,4,5,-6\r\n6,7,-2\r\n6,-1\r\n";
    return write_file("cursor.txt", std::vector<uint8_t>(def, def + sizeof def - 1));
}

// ---------------------------------------------------------------------------------------------
// Sound

constexpr int RATE = 44100;

float midi_hz(int note) { return 440.0f * std::pow(2.0f, (note - 69) / 12.0f); }

// Adds one note (a few harmonics with a plucked or soft envelope) into a stereo loop buffer,
// wrapping around its end so that the loop joins without a click.
void add_note(std::vector<float>& l, std::vector<float>& r, double start, double length, int note, float gain,
              float pan, bool soft) {
    const size_t n = l.size();
    const float hz = midi_hz(note);
    const size_t s0 = size_t(start * RATE);
    const size_t len = size_t((length + (soft ? 0.6 : 1.2)) * RATE);
    const float gl = gain * (1 - pan) * 0.5f * 2, gr = gain * (1 + pan) * 0.5f * 2;
    // The oscillator turns by a fixed rotation per sample and the decays are per-sample factors,
    // so the inner loop needs no sine or exponential calls.
    const double w = 2 * PI * double(hz) / RATE;
    const double rc = std::cos(w), rs = std::sin(w);
    double c1 = 1, s1 = 0;
    const double d_pluck = std::exp(-3.2 / RATE), d_h2 = std::exp(-6.0 / RATE), d_h3 = std::exp(-9.0 / RATE);
    const double d_release = std::exp(-5.0 / RATE);
    double pluck = 1, h2 = 1, h3 = 1, release = 1;
    for (size_t i = 0; i < len; ++i) {
        const float t = float(i) / RATE;
        float env;
        if (soft) {
            if (t > length) release *= d_release;
            env = clamp01(t / 0.25f) * float(release) * 0.8f;
        } else {
            env = clamp01(t / 0.004f) * float(pluck);
        }
        const double sin2 = 2 * s1 * c1, sin3 = s1 * (3 - 4 * s1 * s1);
        const float v = env * float(s1 + 0.35 * sin2 * (soft ? 0.5 : h2) + 0.12 * sin3 * (soft ? 0.3 : h3));
        const size_t at = (s0 + i) % n;
        l[at] += v * gl;
        r[at] += v * gr;
        const double nc = c1 * rc - s1 * rs;
        s1 = s1 * rc + c1 * rs;
        c1 = nc;
        pluck *= d_pluck;
        h2 *= d_h2;
        h3 *= d_h3;
    }
}

bool write_ogg(const std::string& name, const std::vector<float>& l, const std::vector<float>& r) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, RATE, 0.3f) != 0) {
        std::fprintf(stderr, "demo-assets: the Vorbis encoder refused its settings\n");
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "Engine Demo Theme");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 20261218);
    std::vector<uint8_t> out;
    ogg_page og;
    ogg_packet op, oc, ocode;
    auto put_page = [&](const ogg_page& pg) {
        out.insert(out.end(), pg.header, pg.header + pg.header_len);
        out.insert(out.end(), pg.body, pg.body + pg.body_len);
    };
    vorbis_analysis_headerout(&vd, &vc, &op, &oc, &ocode);
    ogg_stream_packetin(&os, &op);
    ogg_stream_packetin(&os, &oc);
    ogg_stream_packetin(&os, &ocode);
    while (ogg_stream_flush(&os, &og)) put_page(og);
    const size_t chunk = 4096;
    for (size_t pos = 0;; pos += chunk) {
        const size_t count = pos < l.size() ? std::min(chunk, l.size() - pos) : 0;
        if (count) {
            float** buf = vorbis_analysis_buffer(&vd, int(count));
            std::memcpy(buf[0], l.data() + pos, count * sizeof(float));
            std::memcpy(buf[1], r.data() + pos, count * sizeof(float));
        }
        vorbis_analysis_wrote(&vd, int(count));
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) put_page(og);
            }
        }
        if (!count) break;
    }
    while (ogg_stream_flush(&os, &og)) put_page(og);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return write_file(name, out);
}

// The theme: 16 bars at 96 beats per minute in C major, I - V - vi - IV twice with a pad, a bass,
// an eighth-note arpeggio and a simple melody on the second pass.
bool make_music() {
    const double beat = 60.0 / 96;
    const int bars = 16;
    const size_t n = size_t(bars * 4 * beat * RATE);
    std::vector<float> l(n, 0), r(n, 0);
    const int chords[4][3] = {{60, 64, 67}, {55, 59, 62}, {57, 60, 64}, {53, 57, 60}};
    const int melody[2][16] = {{76, 74, 72, 74, 76, 76, 76, -1, 74, 74, 74, -1, 76, 79, 79, -1},
                               {76, 74, 72, 74, 76, 76, 76, 76, 74, 74, 76, 74, 72, -1, -1, -1}};
    for (int bar = 0; bar < bars; ++bar) {
        const int* c = chords[bar % 4];
        const double t0 = bar * 4 * beat;
        for (int k = 0; k < 3; ++k) add_note(l, r, t0, 4 * beat - 0.1, c[k] - 12, 0.05f, (k - 1) * 0.5f, true);
        add_note(l, r, t0, 2 * beat, c[0] - 24, 0.16f, 0, false);
        add_note(l, r, t0 + 2 * beat, 2 * beat, c[0] - 24 + 7, 0.12f, 0, false);
        const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        for (int e = 0; e < 8; ++e)
            add_note(l, r, t0 + e * beat / 2, beat / 2, c[pattern[e]] + (e == 5 ? 12 : 0), 0.07f,
                     e % 2 ? 0.45f : -0.45f, false);
        if (bar >= 8) {
            const int* m = melody[(bar - 8) / 4 % 2];
            for (int q = 0; q < 4; ++q) {
                const int note = m[(bar % 4) * 4 + q];
                if (note > 0) add_note(l, r, t0 + q * beat, beat * 0.9, note, 0.075f, 0.1f, false);
            }
        }
    }
    float peak = 0;
    for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::max(std::abs(l[i]), std::abs(r[i])));
    const float scale = 0.7f / peak;
    for (size_t i = 0; i < n; ++i) {
        l[i] *= scale;
        r[i] *= scale;
    }
    return write_ogg("theme.ogg", l, r);
}

std::vector<int16_t> to_pcm16(const std::vector<float>& v) {
    std::vector<int16_t> s(v.size());
    for (size_t i = 0; i < v.size(); ++i) s[i] = int16_t(std::lround(std::max(-1.0f, std::min(1.0f, v[i])) * 32767));
    return s;
}

bool write_wav_pcm(const std::string& name, const std::vector<int16_t>& s, int rate) {
    std::vector<uint8_t> v;
    tag(v, "RIFF");
    append_le32(v, uint32_t(36 + s.size() * 2));
    tag(v, "WAVE");
    tag(v, "fmt ");
    append_le32(v, 16);
    append_le16(v, 1);
    append_le16(v, 1);
    append_le32(v, rate);
    append_le32(v, rate * 2);
    append_le16(v, 2);
    append_le16(v, 16);
    tag(v, "data");
    append_le32(v, uint32_t(s.size() * 2));
    for (int16_t x : s) append_le16(v, uint16_t(x));
    return write_file(name, v);
}

// IMA ADPCM (mono), Microsoft block layout: each block starts with the first sample (16 bits),
// the step index and a zero byte, followed by 4-bit codes, low nibble first.
const int STEPS[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
                       25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
                       88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
                       307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
                       1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
                       3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
                       12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int INDEX_STEP[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

bool write_wav_ima(const std::string& name, std::vector<int16_t> s, int rate) {
    const int block = 256;
    const int per_block = (block - 4) * 2 + 1;
    const size_t total = s.size();
    const size_t blocks = (total + per_block - 1) / per_block;
    s.resize(blocks * per_block, 0);
    std::vector<uint8_t> data;
    int index = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const int16_t* in = s.data() + b * per_block;
        int pred = in[0];
        append_le16(data, uint16_t(in[0]));
        data.push_back(uint8_t(index));
        data.push_back(0);
        uint8_t pending = 0;
        for (int i = 1; i < per_block; ++i) {
            const int step = STEPS[index];
            int diff = in[i] - pred;
            int code = 0;
            if (diff < 0) {
                code = 8;
                diff = -diff;
            }
            int delta = step >> 3;
            if (diff >= step) { code |= 4; diff -= step; delta += step; }
            if (diff >= step >> 1) { code |= 2; diff -= step >> 1; delta += step >> 1; }
            if (diff >= step >> 2) { code |= 1; delta += step >> 2; }
            pred += code & 8 ? -delta : delta;
            pred = std::max(-32768, std::min(32767, pred));
            index = std::max(0, std::min(88, index + INDEX_STEP[code & 7]));
            if (i % 2) pending = uint8_t(code);
            else data.push_back(uint8_t(pending | code << 4));
        }
    }
    std::vector<uint8_t> v;
    tag(v, "RIFF");
    append_le32(v, uint32_t(4 + 8 + 20 + 12 + 8 + data.size()));
    tag(v, "WAVE");
    tag(v, "fmt ");
    append_le32(v, 20);
    append_le16(v, 0x11);
    append_le16(v, 1);
    append_le32(v, rate);
    append_le32(v, uint32_t(uint64_t(rate) * block / per_block));
    append_le16(v, block);
    append_le16(v, 4);
    append_le16(v, 2);
    append_le16(v, per_block);
    tag(v, "fact");
    append_le32(v, 4);
    append_le32(v, uint32_t(total));
    tag(v, "data");
    append_le32(v, uint32_t(data.size()));
    v.insert(v.end(), data.begin(), data.end());
    return write_file(name, v);
}

bool make_effects() {
    const int rate = 22050;
    Random rnd(3);
    std::vector<float> click(size_t(rate * 0.08));
    float lp = 0;
    for (size_t i = 0; i < click.size(); ++i) {
        const float t = float(i) / rate;
        lp += (rnd.unit() * 2 - 1 - lp) * 0.35f;
        click[i] = (0.5f * lp + 0.6f * std::sin(2 * PI * 1200 * t) * std::exp(-t * 90)) * std::exp(-t * 60);
    }
    std::vector<float> hover(size_t(rate * 0.09));
    for (size_t i = 0; i < hover.size(); ++i) {
        const float t = float(i) / rate;
        hover[i] = 0.35f * std::sin(2 * PI * (1760 + 900 * t) * t) * clamp01(t / 0.003f) * std::exp(-t * 45);
    }
    std::vector<float> chime(size_t(rate * 1.4));
    const float partials[4][2] = {{1046.5f, 0.5f}, {1568, 0.3f}, {2093, 0.22f}, {2637, 0.12f}};
    for (size_t i = 0; i < chime.size(); ++i) {
        const float t = float(i) / rate;
        float v = 0;
        for (int k = 0; k < 4; ++k) {
            const float start = k * 0.09f;
            if (t >= start)
                v += partials[k][1] * std::sin(2 * PI * partials[k][0] * (t - start)) * std::exp(-(t - start) * 3.5f);
        }
        chime[i] = 0.6f * v * clamp01(t / 0.002f);
    }
    // The PCM originals of the compressed effects stay beside them (not packed into the game), so
    // that a test can decode the IMA ADPCM files with another decoder and compare.
    return write_wav_pcm("click.wav", to_pcm16(click), rate) && write_wav_ima("hover.wav", to_pcm16(hover), rate) &&
           write_wav_ima("chime.wav", to_pcm16(chime), rate) && write_wav_pcm("hover-pcm.wav", to_pcm16(hover), rate) &&
           write_wav_pcm("chime-pcm.wav", to_pcm16(chime), rate);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo-assets OUTPUT_DIR\n");
        return 2;
    }
    g_dir = argv[1];
    const bool ok = draw_title() && draw_meadow() && draw_sea() && draw_forest() && draw_night() && draw_rules() &&
                    draw_frames() && draw_button_strip("button.bmp", 240, 38) &&
                    draw_button_strip("smallbtn.bmp", 84, 26) && draw_dialog() && draw_logo() && draw_cursor() &&
                    make_effects() && make_music();
    return ok ? 0 : 1;
}
