/* random_strings: the seeded lists of short CP932 strings and of file names on which the string
 * comparison and the archive order are checked against the Windows oracle. Plain C so that the
 * oracle (a Windows program) and the unit tests generate exactly the same lists from a seed. */
#ifndef ORACLE_RANDOM_STRINGS_H
#define ORACLE_RANDOM_STRINGS_H
#include <stdint.h>
#include <string.h>

typedef struct { uint64_t x; } OracleRng;

static inline uint32_t oracle_rng_next(OracleRng* r) {
    /* 64-bit LCG (Knuth's MMIX constants), upper bits */
    r->x = r->x * 6364136223846793005ull + 1442695040888963407ull;
    return (uint32_t)(r->x >> 33);
}
static inline uint32_t oracle_rng_below(OracleRng* r, uint32_t n) { return oracle_rng_next(r) % n; }

/* True for a CP932 trail byte. */
static inline int oracle_is_trail(unsigned t) { return t >= 0x40 && t <= 0xFC && t != 0x7F; }

/* Characters that the multi-character rules are about, weighted up in the mix: hyphens and
 * apostrophes (word sort), the prolonged sound marks, iteration marks, voiced marks, small and
 * large kana of both kinds, full- and half-width forms, controls. */
static const uint16_t ORACLE_FOCUS[] = {
    '-', '\'', 'a', 'A', 'b', 'B', 'z', '0', '1', '_', '.', ' ', 0x01, 0x7F, 0x80, 0xA0, 0xFD,
    0xB0, 0xB1, 0xA7, 0xB6, 0xDE, 0xDF, 0xCA, 0xA6, 0xDD,
    0x815B, 0x8152, 0x8153, 0x8154, 0x8155, 0x8156, 0x8157, 0x8158, 0x815C, 0x815D, 0x8145,
    0x8141, 0x8142, 0x8160, 0x817C, 0x8166, 0x8175,
    0x82A0, 0x829F, 0x82A9, 0x82AA, 0x82CD, 0x82CE, 0x82CF, 0x82F1, 0x82A2, 0x82A4, 0x82A6, 0x82A8,
    0x8341, 0x8340, 0x834A, 0x834B, 0x836E, 0x836F, 0x8370, 0x8394, 0x8395, 0x8396, 0x8343, 0x8345,
    0x8260, 0x8281, 0x8250, 0x824F, 0x889F, 0x88A0, 0x8A9F, 0x9F40, 0xE040, 0xEA9F, 0x8740, 0x875F,
    0x8790, 0xED40, 0xFA40, 0xFA55, 0xFB40, 0x84A0, 0x83BF, 0x8440, 0x81F0, 0x81A6, 0x81CA
};

/* One random character: half the time from the focus list, else any single byte (not NUL, not
 * a lead byte) or any double-byte code with a valid trail byte. Writes 1 or 2 bytes to out. */
static inline int oracle_random_char(OracleRng* r, char* out) {
    uint32_t k = oracle_rng_below(r, 8);
    unsigned code;
    if (k < 4) {
        code = ORACLE_FOCUS[oracle_rng_below(r, sizeof ORACLE_FOCUS / sizeof ORACLE_FOCUS[0])];
    } else if (k < 6) {
        do code = 1 + oracle_rng_below(r, 255);
        while ((code >= 0x81 && code <= 0x9F) || (code >= 0xE0 && code <= 0xFC));
    } else {
        unsigned lead, trail;
        lead = oracle_rng_below(r, 60);
        lead = lead < 31 ? 0x81 + lead : 0xE0 + (lead - 31);
        do trail = 0x40 + oracle_rng_below(r, 0xBD); while (!oracle_is_trail(trail));
        code = lead << 8 | trail;
    }
    if (code > 0xFF) { out[0] = (char)(code >> 8); out[1] = (char)(code & 0xFF); return 2; }
    out[0] = (char)code;
    return 1;
}

enum { ORACLE_STRING_MAX = 32 };

/* The next pair of strings (NUL-terminated, at most ORACLE_STRING_MAX - 1 bytes each). The second
 * is often an edit of the first (one character changed, inserted or removed, a letter's case
 * flipped), so that comparisons reach the later levels of the order. */
static inline void oracle_random_pair(OracleRng* r, char* a, char* b) {
    int len = (int)oracle_rng_below(r, 7), n = 0, i;
    while (len-- > 0) n += oracle_random_char(r, a + n);
    a[n] = 0;
    if (oracle_rng_below(r, 4) == 0) {
        int m = (int)oracle_rng_below(r, 7);
        n = 0;
        while (m-- > 0) n += oracle_random_char(r, b + n);
        b[n] = 0;
        return;
    }
    /* split a into characters, then edit one position */
    {
        int starts[ORACLE_STRING_MAX], count = 0, pos, edit, bn = 0;
        for (i = 0; a[i];) {
            unsigned c = (unsigned char)a[i];
            starts[count++] = i;
            i += ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && a[i + 1] ? 2 : 1;
        }
        starts[count] = n;
        pos = (int)oracle_rng_below(r, (uint32_t)count + 1);
        edit = (int)oracle_rng_below(r, 4);
        for (i = 0; i <= count; ++i) {
            if (i == pos) {
                if (edit == 0 || edit == 1) bn += oracle_random_char(r, b + bn); /* insert or replace */
                if (edit == 3 && i < count) {                                       /* flip case */
                    char c = a[starts[i]];
                    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
                    else if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
                    b[bn++] = c;
                    if (starts[i + 1] - starts[i] == 2) b[bn++] = a[starts[i] + 1];
                    continue;
                }
                if (edit != 0 && i < count) continue; /* replace and remove drop the original */
            }
            if (i < count) {
                memcpy(b + bn, a + starts[i], (size_t)(starts[i + 1] - starts[i]));
                bn += starts[i + 1] - starts[i];
            }
        }
        b[bn] = 0;
    }
}
/* Pieces of the file names games use: letters of both cases, digits, blanks and punctuation,
 * hiragana, katakana (full and half width) with the prolonged and iteration marks, kanji (one with
 * a backslash as its trail byte). */
static const char* const ORACLE_NAME_PIECES[] = {
    "a", "b", "e", "g", "m", "s", "z", "A", "B", "G", "Z", "0", "1", "2", "9", "_", "-", ".", "'",
    "(", ")", "[", "]", "#", "&", "~", " ", "bg", "_0", ".bmp", ".ogg",
    "\x82\xA0", "\x82\xA2", "\x82\xA9", "\x82\xAA", "\x82\xCD", "\x82\xCE", "\x82\xCF", "\x82\x9F", "\x82\xF1",
    "\x83\x41", "\x83\x40", "\x83\x4A", "\x83\x4B", "\x83\x6E", "\x83\x6F", "\x83\x70", "\x83\x94", "\x83\x93",
    "\x81\x5B", "\x81\x52", "\x81\x53", "\x81\x54", "\x81\x55", "\x81\x58", "\x81\x45", "\x81\x5C",
    "\xB1", "\xA7", "\xB6", "\xDE", "\xDF", "\xB0", "\xCA", "\xDD",
    "\x88\x9F", "\x89\xB9", "\x8A\x79", "\x94\x77", "\x8C\x69", "\x95\x5C", "\x93\xFA", "\x96\x7B", "\x8E\x9A",
    "\xE0\x40", "\x82\x60", "\x82\x81", "\x82\x50"};

/* The index-th file name of the list (CP932, any letter case, at most ORACLE_NAME_MAX - 1 bytes):
 * first bg.bmp, bg_01.bmp ... bg_40.bmp, then random ones. */
enum { ORACLE_NAME_MAX = 64 };
static inline void oracle_random_name(OracleRng* r, int index, char* out) {
    int n = 0, len, i;
    if (index == 0) { strcpy(out, "bg.bmp"); return; }
    if (index <= 40) {
        out[0] = 'b'; out[1] = 'g'; out[2] = '_';
        out[3] = (char)('0' + index / 10); out[4] = (char)('0' + index % 10);
        strcpy(out + 5, ".bmp");
        return;
    }
    len = 1 + (int)oracle_rng_below(r, 7);
    for (i = 0; i < len; ++i) {
        const char* p = ORACLE_NAME_PIECES[oracle_rng_below(r, sizeof ORACLE_NAME_PIECES / sizeof ORACLE_NAME_PIECES[0])];
        size_t k = strlen(p);
        memcpy(out + n, p, k);
        n += (int)k;
    }
    out[n] = 0;
    if (strcmp(out, ".") == 0 || strcmp(out, "..") == 0) strcpy(out, "dot");
}

/* A-Z lowered outside double-byte characters: the entry name a lookup compares. */
static inline void oracle_lower_name(char* s) {
    while (*s) {
        unsigned c = (unsigned char)*s;
        if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && s[1]) { s += 2; continue; }
        if (c >= 'A' && c <= 'Z') *s = (char)(c + 32);
        ++s;
    }
}
#endif
