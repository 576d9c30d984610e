// The face catalogue of the browser build: the IPA faces that ship with the page (in /fonts of
// its file system) stand in for every family, as fontconfig's Japanese default does natively.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/encoding.h"
#include "platform/font_backend.h"
#include "platform/font_catalog.h"

namespace {

struct ShippedFace {
    const char* family;       // the family name
    const char* family_ja;    // its Japanese name (UTF-8)
    const char* file;
    bool pitch_fixed;
};
constexpr ShippedFace SHIPPED[] = {
    {"IPAGothic", "IPA\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf", "/fonts/ipag.ttf", true},
    {"IPAPGothic", "IPA P\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf", "/fonts/ipagp.ttf", false},
    {"IPAMincho", "IPA\xe6\x98\x8e\xe6\x9c\x9d", "/fonts/ipam.ttf", true},
    {"IPAPMincho", "IPA P\xe6\x98\x8e\xe6\x9c\x9d", "/fonts/ipamp.ttf", false},
};

bool same_ascii_folded(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
    }
    return true;
}

bool present(const char* file) {
    struct stat st;
    return stat(file, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool font_catalog_match(const std::string& family, bool bold, std::string& file, int& index) {
    // Every face is Japanese; a family that is not shipped gets the default one, the first.
    const ShippedFace* chosen = &SHIPPED[0];
    for (const ShippedFace& face : SHIPPED)
        if (same_ascii_folded(family, face.family) || family == face.family_ja) chosen = &face;
    if (!present(chosen->file)) return false;
    file = chosen->file;
    index = 0;
    return true;
}

std::vector<FontFaceInfo> platform_font_enumerate() {
    std::vector<FontFaceInfo> out;
    for (const ShippedFace& face : SHIPPED) {
        if (!present(face.file)) continue;
        FontFaceInfo info{};
        if (!utf8_to_cp932(face.family_ja, info.name) || info.name.empty()) info.name = face.family;
        info.scalable_sfnt = true;
        info.japanese = true;
        info.upright = true;
        info.pitch_fixed = face.pitch_fixed;
        out.push_back(info);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const FontFaceInfo& a, const FontFaceInfo& b) { return a.name < b.name; });
    return out;
}

void font_catalog_shutdown() {}
