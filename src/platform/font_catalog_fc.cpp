// The face catalogue on fontconfig: the installed file that serves a family name, and the list of
// installed families the font list shows.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

#include "platform/encoding.h"
#include "platform/font_backend.h"
#include "platform/font_catalog.h"

// Runs two kinds of fontconfig query, both with a null config and so against fontconfig's current
// configuration. The match turns a family name, weight and slant into one file and face index, and
// starts over without the name when the answer lacks Japanese. The enumeration lists faces and
// folds them into one entry per family. Strings fontconfig returns belong to its patterns, so both
// functions copy them out before destroying the pattern or set. The shutdown function drops the
// configuration they share.
bool font_catalog_match(const std::string& family, bool bold, std::string& file, int& index) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // FcFontMatch expects a pattern that has been through both substitutions: the configuration's
    // aliases and rules first, then defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    FcBool scalable = FcFalse;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path &&
              FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable;
    FcLangSet* langs = nullptr;
    // Only a named family can be retried: the retry passes "", which fails this test, so the
    // recursion is one level deep. A match that carries no language set is kept.
    if (ok && !family.empty() && FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangDifferentLang) {
        FcPatternDestroy(match);
        return font_catalog_match("", bold, file, index);
    }
    if (ok) {
        // path points into match, so it is copied before the destroy below.
        file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    }
    FcPatternDestroy(match);
    return ok;
}

// Works in two passes: the first collects the names of families covering Japanese, the second
// walks all faces and merges them by first family name.
std::vector<FontFaceInfo> platform_font_enumerate() {
    std::vector<FontFaceInfo> out;
    // Families that cover Japanese, by their primary (first) name.
    std::vector<std::string> japanese;
    if (FcPattern* ja = FcPatternCreate()) {
        FcPatternAddString(ja, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
        if (FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr)) {
            if (FcFontSet* set = FcFontList(nullptr, ja, os)) {
                for (int i = 0; i < set->nfont; ++i) {
                    FcChar8* name = nullptr;
                    // Name 0 is also the key of the second pass, so the two lists compare equal
                    // for the same family.
                    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
                        japanese.push_back(reinterpret_cast<const char*>(name));
                }
                FcFontSetDestroy(set);
            }
            FcObjectSetDestroy(os);
        }
        FcPatternDestroy(ja);
    }
    FcPattern* all = FcPatternCreate();
    // Listed patterns carry only the properties named here. Without FC_SLANT, for example, each
    // family would read as upright below.
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SLANT, FC_SPACING, FC_FONTFORMAT,
                                       FC_SCALABLE, nullptr);
    // When either allocation failed the set is null, the loop is skipped and the result is empty.
    FcFontSet* set = all && os ? FcFontList(nullptr, all, os) : nullptr;
    std::vector<std::string> primaries;  // parallel to out
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcChar8* primary = nullptr;
        if (FcPatternGetString(p, FC_FAMILY, 0, &primary) != FcResultMatch || !primary) continue;
        const std::string key = reinterpret_cast<const char*>(primary);
        // For a new family this equals primaries.size(), which is also the index its entry gets
        // once pushed, so out[at] holds in both cases.
        size_t at = std::find(primaries.begin(), primaries.end(), key) - primaries.begin();
        if (at == primaries.size()) {
            // The Japanese name when the family has one that converts, else the first that does.
            std::string chosen;
            bool chosen_ja = false;
            for (int k = 0;; ++k) {
                FcChar8* name = nullptr;
                if (FcPatternGetString(p, FC_FAMILY, k, &name) != FcResultMatch) break;
                FcChar8* lang = nullptr;
                bool is_ja = FcPatternGetString(p, FC_FAMILYLANG, k, &lang) == FcResultMatch && lang &&
                             std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0;
                std::string cp932;
                if (!utf8_to_cp932(reinterpret_cast<const char*>(name), cp932) || cp932.empty()) continue;
                // With names "A" (en), "B" (ja), "C" (ja), A is taken first, B replaces it, and C
                // is ignored because chosen_ja is then set.
                if (chosen.empty() || (is_ja && !chosen_ja)) chosen = cp932, chosen_ja = is_ja;
            }
            // Skipping before either push keeps primaries and out the same length.
            if (chosen.empty()) continue;
            primaries.push_back(key);
            FontFaceInfo info{};
            info.name = chosen;
            info.japanese = std::find(japanese.begin(), japanese.end(), key) != japanese.end();
            out.push_back(info);
        }
        // Taken after the push, which may move the elements. The flags below are only ever raised,
        // so one qualifying face is enough for its family, whatever the order.
        FontFaceInfo& info = out[at];
        FcBool scalable = FcFalse;
        FcChar8* format = nullptr;
        if (FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable &&
            FcPatternGetString(p, FC_FONTFORMAT, 0, &format) == FcResultMatch && format &&
            (std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0 ||
             std::strcmp(reinterpret_cast<const char*>(format), "CFF") == 0))
            info.scalable_sfnt = true;
        // A face without a slant value leaves this default and counts as upright.
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        if (slant == FC_SLANT_ROMAN) info.upright = true;
        int spacing = FC_PROPORTIONAL;
        // Monospace and character-cell spacing rank above FC_DUAL, so they pass too.
        if (FcPatternGetInteger(p, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_DUAL)
            info.pitch_fixed = true;
    }
    if (set) FcFontSetDestroy(set);
    if (os) FcObjectSetDestroy(os);
    if (all) FcPatternDestroy(all);
    // fontconfig's order depends on its caches; a sorted list is the same on every run.
    std::stable_sort(out.begin(), out.end(),
                     [](const FontFaceInfo& a, const FontFaceInfo& b) { return a.name < b.name; });
    return out;
}

// Both functions above destroy their patterns and sets before returning, so none outlives this
// call.
void font_catalog_shutdown() { FcFini(); }
