/* oracle: a small Windows program that prints what the Windows API returns for the text functions
 * the engine emulates (string order, code page 932, profile files, wsprintfA). Built with MinGW
 * and run under Wine by scripts/oracle; its output is committed under tests/data/oracle/.
 * Usage: oracle.exe COMMANDS-FILE; each line of the file is one command, output goes to stdout. */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "random_strings.h"

#define LOCALE_JA 0x411

static int is_lead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

/* Every CP932 character as a string: the 255 single bytes (a lead byte alone included) and every
 * lead and trail pair that converts to one UTF-16 unit other than the invalid-pair mark. */
static char g_chars[16384][3];
static int g_char_count;

static void collect_chars(void) {
    unsigned b, lead, trail;
    g_char_count = 0;
    for (b = 1; b < 256; ++b) { g_chars[g_char_count][0] = (char)b; g_chars[g_char_count++][1] = 0; }
    for (lead = 0x81; lead <= 0xFC; ++lead) {
        if (!is_lead(lead)) continue;
        for (trail = 0x40; trail <= 0xFC; ++trail) {
            char s[2] = {(char)lead, (char)trail};
            WCHAR w[4];
            if (trail == 0x7F) continue;
            if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, s, 2, w, 4) != 1) continue;
            g_chars[g_char_count][0] = (char)lead;
            g_chars[g_char_count][1] = (char)trail;
            g_chars[g_char_count++][2] = 0;
        }
    }
}

static unsigned char_code(const char* s) {
    const unsigned char* u = (const unsigned char*)s;
    return u[1] ? (unsigned)u[0] << 8 | u[1] : u[0];
}

static void print_hex(const char* s, int n) {
    int i;
    if (n == 0) { printf("-"); return; }
    for (i = 0; i < n; ++i) printf("%02x", (unsigned char)s[i]);
}

/* Decodes a field: \r \n \t \\ \xHH escapes; "~" alone is a null pointer. */
static char* field(char* in, char* out) {
    char* o = out;
    if (in[0] == '~' && in[1] == 0) return NULL;
    while (*in) {
        if (*in == '\\' && in[1]) {
            ++in;
            if (*in == 'r') *o++ = '\r';
            else if (*in == 'n') *o++ = '\n';
            else if (*in == 't') *o++ = '\t';
            else if (*in == 'x') { unsigned v; sscanf(in + 1, "%2x", &v); *o++ = (char)v; in += 2; }
            else *o++ = *in;
            ++in;
        } else {
            *o++ = *in++;
        }
    }
    *o = 0;
    return out;
}

static int split(char* line, char** parts, int max) {
    int n = 0;
    char* p = line;
    while (n < max) {
        parts[n++] = p;
        p = strchr(p, '\t');
        if (!p) break;
        *p++ = 0;
    }
    return n;
}

static int unhex(const char* hex, char* out) {
    int n = 0;
    unsigned v;
    if (strcmp(hex, "-") == 0) { out[0] = 0; return 0; }
    while (hex[0] && hex[1] && sscanf(hex, "%2x", &v) == 1) { out[n++] = (char)v; hex += 2; }
    out[n] = 0;
    return n;
}

static int cmp_sign(int r) { return r < 0 ? -1 : r > 0 ? 1 : 0; }

static int order_compare(const void* a, const void* b) {
    return lstrcmpA(*(const char* const*)a, *(const char* const*)b);
}

/* Every single byte, then every pair that starts with a lead byte. A pair whose first byte is not
 * a lead byte must convert as its two bytes one by one: the pairs that do not are printed too, and
 * a comment counts them. */
static int mb_convert(const char* s, int n, WCHAR* w) { return MultiByteToWideChar(932, 0, s, n, w, 4); }

static void cmd_mb932(void) {
    unsigned a, b;
    long plain = 0, other = 0;
    for (a = 0; a < 256; ++a) {
        char s[1] = {(char)a};
        WCHAR w[4];
        int n = mb_convert(s, 1, w), i;
        printf("%02x", a);
        for (i = 0; i < n; ++i) printf(" %04x", w[i]);
        printf("\n");
    }
    for (a = 0; a < 256; ++a)
        for (b = 0; b < 256; ++b) {
            char s[2] = {(char)a, (char)b};
            WCHAR w[4], wa[4], wb[4];
            int n = mb_convert(s, 2, w), i;
            if (!IsDBCSLeadByteEx(932, (BYTE)a)) {
                int na = mb_convert(s, 1, wa), nb = mb_convert(s + 1, 1, wb);
                if (n == na + nb && n == 2 && w[0] == wa[0] && w[1] == wb[0]) { ++plain; continue; }
                ++other;
            }
            printf("%02x%02x", a, b);
            for (i = 0; i < n; ++i) printf(" %04x", w[i]);
            printf("\n");
        }
    printf("# pairs without a lead byte: %ld convert as two single bytes, %ld do not\n", plain, other);
}

/* Every UTF-16 unit that has a code page 932 form without best fit; the others give the default
 * character and are counted in a comment. */
static void cmd_wc932(void) {
    unsigned u;
    long unmapped = 0;
    for (u = 0; u < 65536; ++u) {
        WCHAR w = (WCHAR)u;
        char out[8];
        BOOL used = FALSE;
        int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &w, 1, out, 8, NULL, &used);
        if (used || n <= 0) { ++unmapped; continue; }
        printf("%04x ", u);
        print_hex(out, n);
        printf("\n");
    }
    printf("# %ld units have no form and give the default character\n", unmapped);
}

static void cmd_lead932(void) {
    unsigned b;
    for (b = 0; b < 256; ++b) printf("%02x %d\n", b, IsDBCSLeadByteEx(932, (BYTE)b) ? 1 : 0);
}

static void print_sortkey(const char* s, int n) {
    unsigned char key[1024];
    int k = LCMapStringA(LOCALE_JA, LCMAP_SORTKEY, s, n, (char*)key, sizeof key), i;
    for (i = 0; i < k; ++i) printf("%02x", key[i]);
}

static void cmd_sortkeys(void) {
    int i;
    for (i = 0; i < g_char_count; ++i) {
        printf("%04x ", char_code(g_chars[i]));
        print_sortkey(g_chars[i], -1);
        printf("\n");
    }
}

/* Every character in lstrcmpA order, each with its rank: equal characters share a rank. The
 * ranking is then checked against lstrcmpA on every ordered pair (printed as a comment). */
static void cmd_order(void) {
    static const char* sorted[16384];
    static int rank[16384];
    long long pairs = 0, bad = 0;
    int i, j;
    for (i = 0; i < g_char_count; ++i) sorted[i] = g_chars[i];
    qsort(sorted, (size_t)g_char_count, sizeof sorted[0], order_compare);
    for (i = 0; i < g_char_count; ++i)
        rank[i] = i == 0 ? 0 : rank[i - 1] + (lstrcmpA(sorted[i - 1], sorted[i]) != 0);
    for (i = 0; i < g_char_count; ++i)
        for (j = 0; j < g_char_count; ++j) {
            int want = rank[i] < rank[j] ? -1 : rank[i] > rank[j] ? 1 : 0;
            ++pairs;
            if (cmp_sign(lstrcmpA(sorted[i], sorted[j])) != want) ++bad;
        }
    printf("# %d characters, %lld ordered pairs checked against the ranking, %lld disagree\n",
           g_char_count, pairs, bad);
    for (i = 0; i < g_char_count; ++i) printf("%04x %d\n", char_code(sorted[i]), rank[i]);
}

/* lstrcmpA on the seeded pairs: one of '<', '=', '>' per pair, 100 to a line. CompareStringA with
 * the Japanese locale is asked too and must agree. */
static void cmd_random(unsigned long long seed, long count) {
    OracleRng r;
    char a[ORACLE_STRING_MAX], b[ORACLE_STRING_MAX];
    long i, differ = 0;
    r.x = seed;
    for (i = 0; i < count; ++i) {
        int c, c2;
        oracle_random_pair(&r, a, b);
        c = cmp_sign(lstrcmpA(a, b));
        c2 = CompareStringA(LOCALE_JA, 0, a, -1, b, -1) - 2;
        if (c != c2) ++differ;
        putchar(c < 0 ? '<' : c > 0 ? '>' : '=');
        if (i % 100 == 99) putchar('\n');
    }
    if (count % 100) putchar('\n');
    printf("# CompareStringA(0x411) differs from lstrcmpA on %ld of %ld pairs\n", differ, count);
}

/* The lstrcmpA rank of each seeded file name, lower-cased, in list order (equal names share a
 * rank), 20 to a line. */
static char g_names[20000][ORACLE_NAME_MAX];
static int name_index_compare(const void* a, const void* b) {
    return lstrcmpA(g_names[*(const int*)a], g_names[*(const int*)b]);
}
static void cmd_names(unsigned long long seed, int count) {
    static int order[20000], rank[20000];
    OracleRng r;
    int i;
    if (count > 20000) count = 20000;
    r.x = seed;
    for (i = 0; i < count; ++i) {
        oracle_random_name(&r, i, g_names[i]);
        oracle_lower_name(g_names[i]);
        order[i] = i;
    }
    qsort(order, (size_t)count, sizeof order[0], name_index_compare);
    for (i = 0; i < count; ++i)
        rank[order[i]] = i == 0 ? 0 : rank[order[i - 1]] + (lstrcmpA(g_names[order[i - 1]], g_names[order[i]]) != 0);
    for (i = 0; i < count; ++i) printf("%d%c", rank[i], i % 20 == 19 || i == count - 1 ? '\n' : ' ');
}

static void full_path(const char* name, char* out) {
    GetCurrentDirectoryA(MAX_PATH, out);
    strcat(out, "\\");
    strcat(out, name);
}

static void dump_file(const char* name) {
    char path[MAX_PATH * 2];
    FILE* f;
    int c, n = 0;
    full_path(name, path);
    f = fopen(path, "rb");
    if (!f) { printf("missing"); return; }
    while ((c = fgetc(f)) != EOF) { printf("%02x", c); ++n; }
    if (n == 0) printf("-");
    fclose(f);
}

static void run_line(char* line) {
    char* parts[8];
    static char f[8][4096];
    int n;
    size_t len = strlen(line);
    while (len && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
    if (len == 0 || line[0] == '#') return;
    n = split(line, parts, 8);
    if (strcmp(parts[0], "mb932") == 0) cmd_mb932();
    else if (strcmp(parts[0], "wc932") == 0) cmd_wc932();
    else if (strcmp(parts[0], "lead932") == 0) cmd_lead932();
    else if (strcmp(parts[0], "sortkeys") == 0) cmd_sortkeys();
    else if (strcmp(parts[0], "order") == 0) cmd_order();
    else if (strcmp(parts[0], "random") == 0 && n == 3)
        cmd_random(strtoull(parts[1], NULL, 10), strtol(parts[2], NULL, 10));
    else if (strcmp(parts[0], "names") == 0 && n == 3)
        cmd_names(strtoull(parts[1], NULL, 10), (int)strtol(parts[2], NULL, 10));
    else if (strcmp(parts[0], "sortkey") == 0 && n == 2) {
        int k = unhex(parts[1], f[0]);
        printf("sortkey %s ", parts[1]);
        print_sortkey(f[0], k);
        printf("\n");
    } else if (strcmp(parts[0], "compare") == 0 && n == 3) {
        unhex(parts[1], f[0]);
        unhex(parts[2], f[1]);
        printf("compare %s %s %d\n", parts[1], parts[2], cmp_sign(lstrcmpA(f[0], f[1])));
    } else if (strcmp(parts[0], "acp") == 0) {
        printf("acp %u thread-locale %04lx user-locale %04lx\n", GetACP(),
               (unsigned long)GetThreadLocale(), (unsigned long)GetUserDefaultLCID());
    } else if (strcmp(parts[0], "wsprintf") == 0 && n == 3) {
        char out[1100];
        wsprintfA(out, field(parts[1], f[0]), (int)strtol(parts[2], NULL, 0));
        printf("wsprintf\t%s\t%s\t%s\n", parts[1], parts[2], out);
    } else if (strcmp(parts[0], "file") == 0 && n == 3) {
        /* file NAME HEX: writes a file to the current folder */
        char path[MAX_PATH * 2];
        FILE* out;
        int k = unhex(parts[2], f[1]);
        full_path(field(parts[1], f[0]), path);
        out = fopen(path, "wb");
        fwrite(f[1], 1, (size_t)k, out);
        fclose(out);
        printf("file\t%s\t%s\n", parts[1], parts[2]);
    } else if (strcmp(parts[0], "get") == 0 && n == 4) {
        /* get FILE SECTION KEY: GetPrivateProfileStringA with an empty default */
        char path[MAX_PATH * 2], out[2048];
        DWORD k;
        full_path(field(parts[1], f[0]), path);
        k = GetPrivateProfileStringA(field(parts[2], f[1]), field(parts[3], f[2]), "", out, 1024, path);
        printf("get\t%s\t%s\t%s\t", parts[1], parts[2], parts[3]);
        print_hex(out, (int)k);
        printf("\n");
    } else if (strcmp(parts[0], "put") == 0 && n == 5) {
        /* put FILE SECTION KEY VALUE: WritePrivateProfileStringA, then a flush */
        char path[MAX_PATH * 2];
        BOOL ok;
        full_path(field(parts[1], f[0]), path);
        ok = WritePrivateProfileStringA(field(parts[2], f[1]), field(parts[3], f[2]), field(parts[4], f[3]), path);
        WritePrivateProfileStringA(NULL, NULL, NULL, path);
        printf("put\t%s\t%s\t%s\t%s\t%d\n", parts[1], parts[2], parts[3], parts[4], ok ? 1 : 0);
    } else if (strcmp(parts[0], "dump") == 0 && n == 2) {
        printf("dump\t%s\t", parts[1]);
        dump_file(field(parts[1], f[0]));
        printf("\n");
    } else {
        printf("unknown command: %s\n", parts[0]);
    }
    fflush(stdout);
}

int main(int argc, char** argv) {
    static char line[65536];
    FILE* in;
    if (argc != 2) { fprintf(stderr, "usage: oracle COMMANDS-FILE\n"); return 2; }
    in = fopen(argv[1], "rb");
    if (!in) { fprintf(stderr, "oracle: cannot open %s\n", argv[1]); return 2; }
    _setmode(_fileno(stdout), _O_BINARY); /* line feeds, not CR LF */
    collect_chars();
    while (fgets(line, sizeof line, in)) run_line(line);
    fclose(in);
    return 0;
}
