/* textkit: an example plug-in: CP932 text helpers and checksums of data blocks.
 *
 * Built with the engine as libtextkit.so. Copy it into a game folder; a script then loads it
 * under its Windows name and calls it with an argument list whose first text names the command:
 *
 *     load_plugin 10, "textkit.dll"
 *     call_buffer 10, ("upper", "abcアz")         ; _ss[0] = "ABCアZ"
 *     alloc_data 20, 9
 *     write_data_string 20, 0, "12345678"
 *     call_buffer 10, ("crc32", 20, 0, 8)        ; _is[1] = CRC-32 of the eight bytes
 *
 * Arguments arrive as the call stored them: texts in _ss[0] onward (the command is _ss[0]),
 * integers in _is[0] onward, their counts in _is[254] and _is[255]. Every command sets _is[0]
 * to 0 when it did its work and to -1 when its arguments are wrong (an unknown command, a missing
 * argument, a buffer that is not a global data block, a byte range outside the block); its
 * results follow in _is[1] and _ss[0].
 *
 *   ("upper", text)                    _ss[0] = text with a-z raised to A-Z
 *   ("lower", text)                    _ss[0] = text with A-Z lowered to a-z
 *                                      Double-byte characters are copied unchanged: their second
 *                                      byte can be an ASCII letter (ア is 0x83 0x41).
 *   ("chars", text)                    _is[1] = number of characters, a double-byte one counting once
 *   ("crc32", buffer [, offset [, count]])
 *                                      _is[1] = CRC-32 (the polynomial of zlib and PNG) of the data
 *                                      block's bytes from offset (default 0), count bytes (default:
 *                                      to the end of the block)
 *   ("xor", buffer, key [, offset [, count]])
 *                                      XORs those bytes of the data block in place with the low 8 bits
 *                                      of key (doing it twice restores the block); _is[1] = the
 *                                      number of bytes changed. The block is changed through the
 *                                      engine's buffer table: the script reads the new bytes back.
 *
 * KEDll_Initialize refuses (returns 1) an engine whose interface version is not 108 or that
 * passes fewer than six parameters, so a mismatched engine reports the load failure instead of
 * calling into memory it does not understand.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "engine_plugin.h"

static int32_t *g_is;
static EnginePluginText *g_ss;
static EnginePluginBufferSlot *g_buffers;

int32_t KEDll_Initialize(int32_t count, EnginePluginParams *params) {
    if (count < ENGINE_PLUGIN_PARAM_COUNT || !params || params->version != ENGINE_PLUGIN_VERSION) return 1;
    if (!params->is || !params->ss || !params->buffers) return 1;
    g_is = params->is;
    g_ss = params->ss;
    g_buffers = params->buffers;
    return 0;
}

void KEDll_Uninitialize(void) {
    g_is = NULL;
    g_ss = NULL;
    g_buffers = NULL;
}

/* Length of a text in its cell (a cell always holds a terminator, but this never reads past it). */
static size_t text_length(const char *text) {
    size_t n = 0;
    while (n < ENGINE_PLUGIN_STRING_CELL - 1 && text[n]) ++n;
    return n;
}

static int is_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

/* Copies src into dst (both cells; they may be the same), changing single-byte letters by `mode`
 * (1 raise, -1 lower). A lead byte and the byte after it are copied as one character. */
static void change_case(char *dst, const char *src, int mode) {
    size_t n = text_length(src);
    size_t i = 0;
    while (i < n) {
        unsigned char c = (unsigned char)src[i];
        if (is_lead(c) && i + 1 < n) {
            dst[i] = src[i];
            dst[i + 1] = src[i + 1];
            i += 2;
            continue;
        }
        if (mode > 0 && c >= 'a' && c <= 'z') c = (unsigned char)(c - 'a' + 'A');
        if (mode < 0 && c >= 'A' && c <= 'Z') c = (unsigned char)(c - 'A' + 'a');
        dst[i++] = (char)c;
    }
    dst[n] = 0;
}

static int32_t count_chars(const char *text) {
    size_t n = text_length(text);
    int32_t chars = 0;
    for (size_t i = 0; i < n; ++chars) i += (is_lead((unsigned char)text[i]) && i + 1 < n) ? 2 : 1;
    return chars;
}

/* The byte range of a data block: the buffer number is integer argument `buffer`, the offset and
 * the count (both optional) are the arguments `range` and `range` + 1. NULL when that is not a
 * range of a global data block. */
static uint8_t *block_range(int32_t ints, int32_t buffer, int32_t range, int32_t *count_out) {
    if (ints <= buffer) return NULL;
    int32_t number = g_is[buffer];
    if (number < 0 || number >= ENGINE_PLUGIN_GLOBAL_BUFFERS) return NULL;
    EnginePluginBufferSlot *slot = &g_buffers[number];
    if (slot->kind != ENGINE_BK_DATA || !slot->data) return NULL;
    int64_t offset = ints > range ? g_is[range] : 0;
    int64_t count = ints > range + 1 ? g_is[range + 1] : (int64_t)slot->size - offset;
    if (offset < 0 || count < 0 || offset + count > slot->size) return NULL;
    *count_out = (int32_t)count;
    return (uint8_t *)slot->data + offset;
}

static uint32_t crc32_of(const uint8_t *bytes, int32_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    for (int32_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void KEDll_Entry(void) {
    if (!g_is || !g_ss) return;
    const int32_t texts = g_is[ENGINE_PLUGIN_ARG_STRINGS];
    const int32_t ints = g_is[ENGINE_PLUGIN_ARG_INTS];
    int32_t status = -1;
    if (texts >= 1) {
        const char *command = g_ss[0];
        if ((strcmp(command, "upper") == 0 || strcmp(command, "lower") == 0) && texts >= 2) {
            change_case(g_ss[0], g_ss[1], command[0] == 'u' ? 1 : -1);
            status = 0;
        } else if (strcmp(command, "chars") == 0 && texts >= 2) {
            g_is[1] = count_chars(g_ss[1]);
            status = 0;
        } else if (strcmp(command, "crc32") == 0) {
            int32_t count = 0;
            const uint8_t *bytes = block_range(ints, 0, 1, &count);
            if (bytes) {
                g_is[1] = (int32_t)crc32_of(bytes, count);
                status = 0;
            }
        } else if (strcmp(command, "xor") == 0 && ints >= 2) {
            const uint8_t key = (uint8_t)g_is[1];
            int32_t count = 0;
            uint8_t *bytes = block_range(ints, 0, 2, &count);
            if (bytes) {
                for (int32_t i = 0; i < count; ++i) bytes[i] ^= key;
                g_is[1] = count;
                status = 0;
            }
        }
    }
    g_is[0] = status;
}
