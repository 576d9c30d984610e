// Start-up configuration: "config.txt" (or entry 2 of "initial.kxp") with the keys T:, W:, H:,
// G: and S:, each recognised only at the first character of a line, letter case ignored.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/files.h"
#include "platform/encoding.h"
#include "shell/shell.h"

EngineSettings g_settings;

void settings_default(EngineSettings& s) {
    std::memset(&s, 0, sizeof s);
    std::strcpy(s.caption, "VARadiru");
    s.width = 640;
    s.height = 480;
    s.g_count = 256;
    s.s_count = 256;
}

void config_parse(EngineSettings& s, const uint8_t* text, size_t size) {
    // The scan works on a copy that ends in CR LF NUL, so every line has an end and the text a
    // terminator; a NUL inside the text ends it there.
    // The copy is as large as the file: taken with malloc so that no memory for it is a report,
    // not an abort.
    auto* buf = static_cast<uint8_t*>(size <= SIZE_MAX - 3 ? std::malloc(size + 3) : nullptr);
    if (!buf) {
        std::fprintf(stderr, "engine: no memory to read the configuration of %zu bytes; defaults used\n", size);
        return;
    }
    if (size) std::memcpy(buf, text, size);
    buf[size] = '\r';
    buf[size + 1] = '\n';
    buf[size + 2] = 0;
    struct FreeOnReturn {
        uint8_t* p;
        ~FreeOnReturn() { std::free(p); }
    } hold{buf};
    const uint8_t* p = buf;

    for (;;) {
        uint8_t key = *p;
        if (key == 0) return;
        if (std::strchr("TtWwHhGgSs", key) && p[1] == ':') {
            p += 2;
            if (key == 'T' || key == 't') {
                // The caption takes everything to the line end, cut to whole characters.
                size_t n = 0;
                while (p[n] != 0 && p[n] != '\r' && p[n] != '\n') ++n;
                size_t keep = cp932_fit(reinterpret_cast<const char*>(p), n, CAPTION_MAX);
                std::memcpy(s.caption, p, keep);
                s.caption[keep] = 0;
                p += n;
            } else {
                uint32_t value = 0;  // unsigned, wrapping: no sign and no overflow check
                while (*p >= '0' && *p <= '9') value = value * 10u + uint32_t(*p++ - '0');
                switch (key) {
                    case 'W': case 'w': s.width = int32_t(value); break;
                    case 'H': case 'h': s.height = int32_t(value); break;
                    case 'G': case 'g': s.g_count = value; break;
                    default: s.s_count = value; break;
                }
            }
        } else {
            while (*p != 0 && *p != '\r' && *p != '\n') ++p;
        }
        // Parsing resumes right behind a value, so "W:800H:600" sets both; otherwise the line
        // breaks are skipped and the next line is scanned.
        while (*p == '\r' || *p == '\n') ++p;
        if (*p == 0) return;
    }
}

void load_config() {
    settings_default(g_settings);
    uint32_t size = 0;
    uint8_t* text = resource_load("config.txt", 0, &size);
    if (!text) text = resource_load("initial.kxp", 2, &size);
    if (!text) return;
    config_parse(g_settings, text, size);
    std::free(text);
}
