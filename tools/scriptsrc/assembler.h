// The assembler behind engine-asm: turns script source text into a compiled script image
// (16-byte header, optional source name, byte code). The language is described in
// docs/script-language.md.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "operands.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "source_text.h"

namespace scriptsrc {

// The 8 magic bytes that open every script image, terminator included.
inline constexpr std::string_view SCRIPT_MAGIC{"KVSysSC\0", 8};
constexpr uint32_t MAX_LINE_NUMBER = 0xFFFF;

struct AsmMessage {
    int line;  // 1-based source line; 0 for the image as a whole
    std::string text;
    int column = 0;  // 1-based character (not byte) of the line where the mistake is; 0 for the line
};

struct AsmOptions {
    bool lines = false;  // --lines: emit line numbers with this source name (CP932)
    Bytes source_name;
};

struct AsmOutput {
    Bytes image;  // empty when there are errors
    std::vector<AsmMessage> errors;
};

inline const OpcodeInfo* opcode_by_name(std::string_view name) {
    for (const OpcodeInfo& row : OPCODE_ROWS)
        if (name == row.name) return &row;
    return nullptr;
}

// "jump_if_true E, A24": the instruction's form for error messages.
inline std::string instruction_form(const OpcodeInfo& info) {
    std::string s = info.name;
    for (const char* k = info.operands; *k; ++k) {
        s += k == info.operands ? " " : ", ";
        s += operand_kind_name(*k);
    }
    return s;
}

// The 1-based character column of `at` in a line starting at `begin` (UTF-8 continuation bytes do
// not count).
inline int column_of(const char* begin, const char* at) {
    int column = 1;
    for (const char* p = begin; p < at; ++p) column += (uint8_t(*p) & 0xC0) != 0x80;
    return column;
}

// The text at the cursor, for "found ..." in messages: a quote, or the next word or character.
inline std::string quote_found(Cursor& c) {
    skip_space(c);
    if (at_end(c)) return "the end of the line";
    const std::string_view word = peek_ident(c);
    if (!word.empty()) return "'" + std::string(word) + "'";
    if (peek(c) == '"') return "a text";
    return std::string("'") + peek(c) + "'";
}

// Round and square brackets must pair up within a line; a mistake there is reported where it is,
// before the operands are read, since a parser that runs into the end of the line only sees that
// something is missing. Texts and the comment are skipped. `message` is empty when all is well.
struct BracketError {
    const char* at = nullptr;
    char message[96] = "";
};

inline BracketError check_brackets(std::string_view text) {
    BracketError e;
    struct Open {
        const char* at;
        char ch;
    };
    std::vector<Open> open;
    const char* p = text.data();
    const char* end = p + text.size();
    for (; p < end && *p != ';'; ++p) {
        if (*p == '"') {
            for (++p; p < end && *p != '"'; ++p)
                if (*p == '\\' && p + 1 < end) ++p;
            if (p == end) break;  // an unterminated text is reported by the text reader
            continue;
        }
        if (*p == '(' || *p == '[') {
            open.push_back(Open{p, *p});
        } else if (*p == ')' || *p == ']') {
            const char want = *p == ')' ? '(' : '[';
            e.at = p;
            if (open.empty()) {
                std::snprintf(e.message, sizeof e.message, "'%c' without a matching '%c'", *p, want);
                return e;
            }
            if (open.back().ch != want) {
                std::snprintf(e.message, sizeof e.message, "'%c' does not close the '%c' at column %d", *p,
                              open.back().ch, column_of(text.data(), open.back().at));
                return e;
            }
            open.pop_back();
        }
    }
    if (!open.empty()) {
        const Open& o = open.back();
        e.at = o.at;
        std::snprintf(e.message, sizeof e.message, "unclosed '%c': no '%c' closes it on this line", o.ch,
                      o.ch == '(' ? ')' : ']');
    }
    return e;
}

struct Assembler {
    AsmOptions options;
    std::vector<AsmMessage> errors;
    Bytes code;                           // the byte code behind the header
    std::map<std::string, size_t> labels; // label -> offset inside `code`
    std::vector<std::pair<LabelUse, int>> uses;
    bool source_directive = false;
    uint8_t line_flag = 1;  // the header's flag byte when line numbers are on
    bool reserved_set = false;
    uint32_t reserved = 0;
    bool size_set = false;
    uint32_t size_field = 0;

    bool lines_on() const { return options.lines; }

    const char* line_begin = nullptr;  // the start of the line being assembled

    void error(int line, std::string text) { errors.push_back(AsmMessage{line, std::move(text)}); }
    // An error at a position of the current line.
    void error_at(const char* at, int line, std::string text) {
        errors.push_back(AsmMessage{line, std::move(text), column_of(line_begin, at)});
    }

    void directive(Cursor& c, int line) {
        ++c.p;  // '.'
        const std::string_view name = read_ident(c);
        std::string err;
        if (name == "byte") {
            Bytes bytes;
            do {
                uint64_t v = 0;
                if (!read_bounded(c, 255, v, "byte value", err)) return error(line, err);
                bytes += char(uint8_t(v));
            } while (accept(c, ','));
            if (!at_line_end(c)) return error(line, "expected ',' or the end of the line in .byte");
            code += bytes;
        } else if (name == "source") {
            if (source_directive) return error(line, ".source given twice");
            if (!code.empty()) return error(line, ".source must come before the first instruction");
            skip_space(c);
            Bytes source_name;
            if (!read_quoted(c, source_name, err)) return error(line, err);
            uint64_t flag = 1;
            if (accept(c, ',') && !read_bounded(c, 255, flag, "line-number flag byte", err)) return error(line, err);
            if (flag == 0) return error(line, "the line-number flag byte of .source must be 1 to 255");
            if (!at_line_end(c)) return error(line, "unexpected text after .source");
            source_directive = true;
            line_flag = uint8_t(flag);
            // --lines names the source itself and wins over the directive's name.
            if (!options.lines) {
                options.lines = true;
                options.source_name = source_name;
            }
        } else if (name == "reserved" || name == "size") {
            const bool is_size = name == "size";
            if (is_size ? size_set : reserved_set) return error(line, "." + std::string(name) + " given twice");
            uint64_t v = 0;
            if (!read_bounded(c, is_size ? SCRIPT_MAX_SIZE : 0xFFFFFFFFu, v, is_size ? "size field" : "reserved field", err))
                return error(line, err);
            if (!at_line_end(c)) return error(line, "unexpected text after ." + std::string(name));
            (is_size ? size_set : reserved_set) = true;
            (is_size ? size_field : reserved) = uint32_t(v);
        } else {
            error(line, "unknown directive '." + std::string(name) + "'");
        }
    }

    void instruction(Cursor& c, int line, int64_t explicit_line) {
        skip_space(c);
        const char* start = c.p;
        const std::string_view mnemonic = read_ident(c);
        if (mnemonic.empty()) return error_at(start, line, "expected an instruction, a label or a directive");
        const OpcodeInfo* info = opcode_by_name(mnemonic);
        // "end" alone is the byte 255 that ends the context; with a value it is the opcode.
        const bool end_byte = mnemonic == "end" && at_line_end(c);
        if (!info && !end_byte) return error_at(start, line, "unknown instruction '" + std::string(mnemonic) + "'");
        Bytes bytes;
        if (lines_on()) {
            const int64_t number = explicit_line >= 0 ? explicit_line : line;
            if (number > MAX_LINE_NUMBER) return error(line, "line number above 65535 (use @N to give one)");
            bytes += char(uint8_t(number >> 8));
            bytes += char(uint8_t(number));
        } else if (explicit_line >= 0) {
            return error(line, "@N needs line numbers (.source or --lines)");
        }
        if (end_byte) {
            code += bytes;
            code += char(OPCODE_END);
            return;
        }
        bytes += char(info->number);
        std::vector<LabelUse> found;
        const size_t base = code.size();
        for (const char* kind = info->operands; *kind; ++kind) {
            const int index = int(kind - info->operands);
            const std::string number = std::to_string(index + 1);
            if (at_line_end(c))
                return error_at(c.p, line, "missing operand " + number + " (" + operand_kind_name(*kind) +
                                               "): " + instruction_form(*info));
            // Something follows the last operand, but not the comma in front of the next one.
            if (index > 0 && !accept(c, ','))
                return error_at(c.p, line, "expected ',' before operand " + number + ", found " + quote_found(c) +
                                               ": " + instruction_form(*info));
            std::string err;
            if (!parse_operand(c, *kind, bytes, &found, err))
                return error_at(c.p, line, "operand " + number + " (" + operand_kind_name(*kind) + "): " + err);
        }
        if (!at_line_end(c)) {
            if (peek(c) == ',') return error_at(c.p, line, "too many operands: " + instruction_form(*info));
            return error_at(c.p, line, "unexpected " + quote_found(c) + " after the operands");
        }
        for (LabelUse& use : found) {
            use.offset += base;
            uses.emplace_back(std::move(use), line);
        }
        code += bytes;
    }

    void assemble_line(std::string_view text, int line) {
        Cursor c = cursor_of(text);
        line_begin = c.p;
        if (const BracketError b = check_brackets(text); b.message[0]) {
            errors.push_back(AsmMessage{line, b.message, column_of(line_begin, b.at)});
            return;
        }
        while (!at_line_end(c)) {
            if (peek(c) == '.') return directive(c, line);
            // A label: a name followed by ':'.
            Cursor probe = c;
            const std::string_view name = read_ident(probe);
            if (!name.empty() && accept(probe, ':')) {
                if (!labels.emplace(std::string(name), code.size()).second)
                    error(line, "label '" + std::string(name) + "' defined twice");
                c = probe;
                continue;
            }
            int64_t explicit_line = -1;
            if (accept(c, '@')) {
                uint64_t v = 0;
                std::string err;
                if (!read_bounded(c, MAX_LINE_NUMBER, v, "line number after '@'", err)) return error(line, err);
                explicit_line = int64_t(v);
            }
            return instruction(c, line, explicit_line);
        }
    }

    AsmOutput finish() {
        AsmOutput result;
        const uint32_t header = SCRIPT_HEADER_SIZE + (lines_on() ? uint32_t(options.source_name.size()) + 1 : 0);
        const uint64_t total = uint64_t(header) + code.size();
        if (total > SCRIPT_MAX_SIZE) error(0, "the image would be larger than 16,777,215 bytes");
        for (const auto& [use, line] : uses) {
            auto it = labels.find(use.name);
            if (it == labels.end()) {
                error(line, "undefined label '" + use.name + "'");
                continue;
            }
            const uint64_t target = header + it->second;
            if (target > SCRIPT_MAX_SIZE) continue;  // reported with the image size
            code[use.offset] = char(uint8_t(target >> 16));
            code[use.offset + 1] = char(uint8_t(target >> 8));
            code[use.offset + 2] = char(uint8_t(target));
        }
        result.errors = std::move(errors);
        if (!result.errors.empty()) return result;
        const uint32_t size = size_set ? size_field : uint32_t(total);
        Bytes& image = result.image;
        image.assign(SCRIPT_MAGIC);
        image += char(uint8_t(size >> 16));
        image += char(uint8_t(size >> 8));
        image += char(uint8_t(size));
        image += char(lines_on() ? line_flag : 0);
        for (int shift = 24; shift >= 0; shift -= 8) image += char(uint8_t(reserved >> shift));
        if (lines_on()) {
            image += options.source_name;
            image += '\0';
        }
        image += code;
        return result;
    }
};

// Assembles a whole source text. The source name (from options or .source) must hold no zero byte.
inline AsmOutput assemble(std::string_view source, const AsmOptions& options = {}) {
    Assembler a;
    a.options = options;
    if (options.source_name.find('\0') != Bytes::npos) {
        a.error(0, "the source name cannot contain a zero byte");
        return a.finish();
    }
    int line = 1;
    // A UTF-8 byte order mark some editors write is not part of the first line.
    size_t start = source.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (start <= source.size()) {
        size_t stop = source.find('\n', start);
        if (stop == std::string_view::npos) stop = source.size();
        a.assemble_line(source.substr(start, stop - start), line);
        start = stop + 1;
        ++line;
    }
    return a.finish();
}

}  // namespace scriptsrc
