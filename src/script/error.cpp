// Error reporting: formats a message with its values, names the place in the script where the
// fault happened, and asks the user in a Yes/No box whether to go on. Every text here is CP932 in
// fixed 1024-byte buffers; it is converted to UTF-8 only for the dialog.
#include <cstring>
#include <string>

#include "platform/encoding.h"
#include "platform/platform.h"
#include "script/script.h"

namespace {

constexpr size_t TEXT_BUFFER = 1024;

// Context lines and the dialog (CP932).
// スタートアップ処理
constexpr const char* TEXT_STARTUP = "\x83X\x83^\x81[\x83g\x83\x41\x83\x62\x83v\x8f\x88\x97\x9d";
// 処理中のソース : %s ( Line : %d )
constexpr const char* TEXT_SOURCE_LINE = "\x8f\x88\x97\x9d\x92\x86\x82\xcc\x83\x5c\x81[\x83X : %s ( Line : %d )";
// 処理中のコード : 
constexpr const char* TEXT_OPCODE = "\x8f\x88\x97\x9d\x92\x86\x82\xcc\x83R\x81[\x83h : ";
// %s\n\n補足情報 :\n%s\n\nこのまま処理を続けますか？
constexpr const char* TEXT_DIALOG =
    "%s\n\n\x95\xe2\x91\xab\x8f\xee\x95\xf1 :\n%s\n\n"
    "\x82\xb1\x82\xcc\x82\xdc\x82\xdc\x8f\x88\x97\x9d\x82\xf0\x91\xb1\x82\xaf\x82\xdc\x82\xb7\x82\xa9\x81H";

// The window caption for the dialog title, kept as the shell set it (cut like every text here).
char g_caption[TEXT_BUFFER];

// Appends whole characters to a fixed buffer; the first character that does not fit ends the
// text, so a cut never leaves half of a double-byte character behind.
struct TextWriter {
    char* out;
    size_t cap;
    size_t n;
    bool full;

    void put(const char* p, size_t len) {
        if (full) return;
        if (cap == 0 || len > cap - 1 - n) {
            full = true;
            return;
        }
        std::memcpy(out + n, p, len);
        n += len;
    }
    void put_text(const char* s) {
        for (size_t i = 0; s[i] && !full;) {
            size_t len = cp932_char_len(s, i, SIZE_MAX);
            put(s + i, len);
            i += len;
        }
    }
    void put_decimal(int32_t v) {
        char digits[12];
        size_t k = sizeof digits;
        // The magnitude in unsigned arithmetic, so the most negative value is written in full.
        uint32_t m = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
        do {
            digits[--k] = char('0' + m % 10);
            m /= 10;
        } while (m);
        if (v < 0) digits[--k] = '-';
        for (; k < sizeof digits; ++k) put(&digits[k], 1);
    }
};

size_t format_text(char* out, size_t cap, const char* format, ...) {
    va_list values;
    va_start(values, format);
    size_t n = error_format(out, cap, format, values);
    va_end(values);
    return n;
}

// The line that names where the fault happened.
void context_line(char* out, size_t cap) {
    const ScriptContext* ctx = g_script.current;
    if (!ctx) {
        format_text(out, cap, "%s", TEXT_STARTUP);
        return;
    }
    if (ctx->line_numbers) {
        format_text(out, cap, TEXT_SOURCE_LINE, context_source_name(ctx), int(ctx->current_line));
        return;
    }
    // "%#02x" as wsprintfA formats it: 0x and at least two lower-case hex digits ("0x00", "0x07",
    // "0x2c"); the width counts the digits only.
    static const char hex[] = "0123456789abcdef";
    uint8_t op = g_script.current_opcode;
    const char number[5] = {'0', 'x', hex[op >> 4], hex[op & 15], 0};
    TextWriter w{out, cap, 0, false};
    w.put_text(TEXT_OPCODE);
    w.put_text(number);
    if (cap) out[w.n] = 0;
}

}  // namespace

size_t error_format(char* out, size_t cap, const char* format, va_list values) {
    TextWriter w{out, cap, 0, false};
    const char* f = format ? format : "";
    for (size_t i = 0; f[i] && !w.full;) {
        uint8_t b = uint8_t(f[i]);
        if (cp932_is_lead(b) && f[i + 1]) {  // the pair is copied unexamined: a trail '%' is text
            w.put(f + i, 2);
            i += 2;
            continue;
        }
        if (b != '%') {
            w.put(f + i, 1);
            ++i;
            continue;
        }
        char conv = f[i + 1];
        if (!conv) break;
        i += 2;
        switch (conv) {
            case '%':
                w.put("%", 1);
                break;
            case 'c': {
                char c = char(va_arg(values, int));
                w.put(&c, 1);
                break;
            }
            case 'd':
                w.put_decimal(int32_t(va_arg(values, int)));
                break;
            case 's': {
                const char* s = va_arg(values, const char*);
                if (s) w.put_text(s);
                break;
            }
            default:
                break;  // an unknown conversion writes nothing and takes no value
        }
    }
    if (cap) out[w.n] = 0;
    return w.n;
}

void script_set_caption(const char* caption_cp932) { format_text(g_caption, sizeof g_caption, "%s", caption_cp932); }

namespace {
ErrorObserverFn g_error_observer;
}  // namespace

void script_set_error_observer(ErrorObserverFn fn) { g_error_observer = fn; }

void report_error(const char* format, ...) {
    char detail[TEXT_BUFFER];
    char where[TEXT_BUFFER];
    char text[TEXT_BUFFER];
    char title[TEXT_BUFFER];

    va_list values;
    va_start(values, format);
    error_format(detail, sizeof detail, format, values);
    va_end(values);
    context_line(where, sizeof where);
    format_text(text, sizeof text, TEXT_DIALOG, where, detail);
    format_text(title, sizeof title, "ERROR - %s", g_caption);
    if (g_error_observer) g_error_observer(text);

    std::string title_utf8 = cp932_to_utf8(title);
    std::string text_utf8 = cp932_to_utf8(text);
    int answer = platform_message_box(title_utf8.c_str(), text_utf8.c_str(), DIALOG_YES_NO, DIALOG_RESULT_YES,
                                      DIALOG_ICON_ERROR);
    // The window stays until the instruction that reported ends (the frame loop closes it then
    // while the flag is still set), so that every further report of that instruction is shown
    // and a Yes to one of them lets the script go on.
    g_script.quit = answer != DIALOG_RESULT_YES;
}
