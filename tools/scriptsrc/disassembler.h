// The disassembler behind engine-disasm: turns a compiled script image into source text that the
// assembler turns back into exactly the same bytes. Every operand is printed in its readable form
// only when compiling that form again gives the same bytes; otherwise it is printed raw (<hex>),
// and bytes that do not decode as instructions are printed as .byte lines.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "assembler.h"
#include "common/byteorder.h"
#include "expression.h"
#include "operands.h"
#include "script/opcodes.h"
#include "source_text.h"

namespace scriptsrc {

// Splits a script image into a gap-free run of items and prints them as source lines. The entry
// point checks the header, then drives one object through a fixed order: decode fills the item
// list, label placement reads the jump targets out of it, and printing uses both. Each operand is
// visited twice: first only to find where it ends, later to form its text, so printing relies on
// extents that decoding has already checked. The running output line counter is shared by the emit
// methods, because where an instruction lands decides how its line number is written.
struct DisasmOutput {
    bool ok = false;
    std::string text;
    std::string error;
};

// Only the kind letter and the byte range are kept; the text is formed later, once labels exist.
// The range includes leading type or count bytes and closing end bytes.
struct DecodedOperand {
    char kind;
    size_t start, end;
};

// Items lie in ascending order and each starts where the previous one ended, which label lookup
// relies on.
struct DecodedItem {
    enum Kind { INSTRUCTION, END, BYTES } kind;
    size_t start, end;         // [start, end) of the image, line number included
    // Null for END and BYTES, so check the kind before using it.
    const OpcodeInfo* info;    // INSTRUCTION only
    uint32_t line_number;      // when the image has line numbers
    std::vector<DecodedOperand> operands;
};

struct Disassembler {
    // Borrowed, not owned: the caller's bytes must stay valid while this object is in use.
    const uint8_t* image = nullptr;
    size_t size = 0;
    bool lines = false;
    // The position of the first item. With line numbers it moves behind the source name and its
    // zero byte.
    size_t code_start = SCRIPT_HEADER_SIZE;
    std::vector<DecodedItem> items;
    std::map<size_t, std::string> labels;  // position -> label name

    // Reads a big-endian number of 2, 3 or 4 bytes; any other n reads 4. There is no bounds check,
    // so callers must know that the bytes lie inside the image.
    uint32_t be(size_t at, int n) const {
        const uint8_t* p = &image[at];
        return n == 2 ? be16(p) : n == 3 ? be24(p) : be32(p);
    }

    // ---- Operand extents: where each operand ends, exactly as the engine reads it -------------

    bool string_extent(size_t pos, size_t& next) const {
        // The first byte selects the form: 0 is the empty string, 1 to 5 carry a one-byte index, 6
        // to 11 a two-byte index, 12 to 31 an index expression, and 32 upwards is literal text up
        // to and including its zero byte. When the result is false, next may already lie behind
        // the image and must not be used.
        if (pos >= size) return false;
        const uint8_t b = image[pos];
        if (b == 0) return next = pos + 1, true;
        if (b <= 5) return next = pos + 2, next <= size;
        if (b <= 11) return next = pos + 3, next <= size;
        if (b <= 31) return expression_extent(image, size, pos + 1, next);
        for (size_t i = pos; i < size; ++i)
            if (image[i] == 0) return next = i + 1, true;
        return false;
    }

    bool operand_extent(char kind, size_t pos, size_t& next) const {
        switch (kind) {
        case 'E': return expression_extent(image, size, pos, next);
        case 'S': return string_extent(pos, next);
        case 'R':
            // An argument list is a run of type bytes, each followed by its operand, closed by
            // type 0. Type 1 takes a string and other types take an expression. Passing pos as
            // both input and result works because both callees take the position by value.
            while (pos < size) {
                const uint8_t type = image[pos++];
                if (type == 0) return next = pos, true;
                if (!(type == 1 ? string_extent(pos, pos) : expression_extent(image, size, pos, pos))) return false;
            }
            return false;
        case 'A': return next = pos + 3, next <= size;
        case 'b': return next = pos + 1, next <= size;
        case 'w': return next = pos + 2, next <= size;
        case 'T':
            if (pos + 2 > size) return false;
            // A two-byte count followed by three-byte targets: a count of 2 gives 2 + 3 * 2 = 8
            // bytes.
            next = pos + 2 + 3 * size_t(be(pos, 2));
            return next <= size;
        case 'L':
            if (pos >= size) return false;
            return image[pos] ? string_extent(pos + 1, next) : expression_extent(image, size, pos + 1, next);
        }
        return false;
    }

    // ---- Decoding ------------------------------------------------------------------------------

    void add_bytes(size_t start, size_t end) {
        // Adjacent undecodable pieces are joined into one run, so that .byte lines fill up instead
        // of breaking after each stray byte.
        if (!items.empty() && items.back().kind == DecodedItem::BYTES && items.back().end == start) {
            items.back().end = end;
            return;
        }
        items.push_back(DecodedItem{DecodedItem::BYTES, start, end, nullptr, 0, {}});
    }

    void decode() {
        size_t pos = code_start;
        while (pos < size) {
            const size_t start = pos;
            const size_t op_at = pos + (lines ? 2 : 0);
            // Fewer bytes are left than a line number and an opcode need, so the rest can only be
            // raw bytes.
            if (op_at >= size) {
                add_bytes(start, size);
                return;
            }
            const uint32_t line_number = lines ? be(start, 2) : 0;
            const uint8_t op = image[op_at];
            // An end opcode does not stop decoding; code behind it is decoded too.
            if (op == OPCODE_END) {
                items.push_back(DecodedItem{DecodedItem::END, start, op_at + 1, nullptr, line_number, {}});
                pos = op_at + 1;
                continue;
            }
            const OpcodeInfo* info = opcode_info(op);
            if (!info) {
                // The line number in front of an unknown opcode goes into the byte run with it,
                // and decoding resumes right behind the opcode byte. Every path moves pos forward,
                // so the loop ends.
                add_bytes(start, op_at + 1);
                pos = op_at + 1;
                continue;
            }
            DecodedItem item{DecodedItem::INSTRUCTION, start, 0, info, line_number, {}};
            size_t at = op_at + 1;
            // The opcode's operand string has one kind letter per operand, and each operand starts
            // where the one before it ended.
            for (const char* kind = info->operands; *kind; ++kind) {
                size_t next = 0;
                if (!operand_extent(*kind, at, next)) {
                    // The instruction runs past the end of the image.
                    add_bytes(start, size);
                    return;
                }
                item.operands.push_back(DecodedOperand{*kind, at, next});
                at = next;
            }
            item.end = at;
            items.push_back(std::move(item));
            pos = at;
        }
    }

    // Every jump target that starts a line of the output gets a label: instruction starts, any
    // position inside .byte runs, and the end of the image.
    void place_labels() {
        // Targets are gathered first, since a jump may point forwards or backwards to any item.
        std::vector<size_t> targets;
        for (const DecodedItem& item : items) {
            for (const DecodedOperand& o : item.operands) {
                if (o.kind == 'A') targets.push_back(be(o.start, 3));
                if (o.kind == 'T')
                    for (size_t at = o.start + 2; at < o.end; at += 3) targets.push_back(be(at, 3));
            }
        }
        std::vector<size_t> starts;  // items are in ascending order of position
        for (const DecodedItem& item : items) starts.push_back(item.start);
        for (size_t t : targets) {
            if (t < code_start || t > size || labels.count(t)) continue;
            bool line_start = t == size;
            // upper_bound finds the first item starting behind t, so the one before it contains t.
            // With starts 16, 20 and 25, t = 22 finds 25 and steps back to the item at 20. If that
            // is an instruction, 22 lies in its middle, gets no label, and is printed as a number.
            auto it = std::upper_bound(starts.begin(), starts.end(), t);
            if (it != starts.begin()) {
                const DecodedItem& item = items[size_t(it - starts.begin()) - 1];
                line_start = line_start || t == item.start || (item.kind == DecodedItem::BYTES && t < item.end);
            }
            if (!line_start) continue;
            char name[24];
            std::snprintf(name, sizeof name, "L_%zX", t);
            labels.emplace(t, name);
        }
    }

    // ---- Printing operands ---------------------------------------------------------------------

    Bytes slice(size_t start, size_t end) const {
        return Bytes(reinterpret_cast<const char*>(image + start), end - start);
    }

    static std::string raw_text(const Bytes& bytes) {
        std::string s = "<";
        char hex[4];
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The cast to uint8_t matters: a negative char would be widened with its sign and
            // print as eight digits, too long for the buffer.
            std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", uint8_t(bytes[i]));
            s += hex;
        }
        return s + ">";
    }

    // The first candidate that compiles back to the operand's bytes, else the raw form.
    std::string choose(char kind, size_t start, size_t end, const std::vector<std::string>& candidates) const {
        const Bytes want = slice(start, end);
        for (const std::string& text : candidates) {
            Bytes got;
            if (!text.empty() && compile_operand_text(text, kind, got) && got == want) return text;
        }
        return raw_text(want);
    }

    std::string expression_text(size_t start, size_t end) const {
        std::string text;
        size_t next = 0;
        // Clearing the text also discards a result that ended at a different position than
        // decoding found.
        if (!decompile_expression(image, size, start, next, text) || next != end) text.clear();
        return choose('E', start, end, {text});
    }

    std::string string_text(size_t start, size_t end) const {
        const uint8_t b = image[start];
        std::vector<std::string> candidates;
        if (b == 0) {
            candidates.push_back("\"\"");
        } else if (b >= 32) {
            // The closing zero byte is left out of the quoted text, but the comparison in choose
            // still covers it.
            candidates.push_back(quote_text(slice(start, end - 1)));
        } else if (b <= 11) {
            // Forms 6 to 11 repeat the numbering of the short forms with a two-byte index. The
            // bytes 07 01 2C give n = 300 and code 7 - 6 = 1, so _ss[300] is tried first and
            // $7[300] second.
            const uint32_t n = b <= 5 ? image[start + 1] : be(start + 1, 2);
            const uint8_t code = b <= 5 ? b : b - 6;
            const std::string index = "[" + std::to_string(n) + "]";
            if (code == 1 || code == 3) candidates.push_back((code == 1 ? "_ss" : "_sg") + index);
            candidates.push_back("$" + std::to_string(b) + index);
        } else {
            // Here the index is itself an expression, and 13 and 15 map to codes 1 and 3. The
            // variant with parentheses is a second try for an index whose plain spelling compiles
            // to other bytes, such as a bare constant taking a direct form.
            const std::string index = expression_text(start + 1, end);
            const uint8_t code = b - 12;
            if (code == 1 || code == 3) {
                const char* bank = code == 1 ? "_ss" : "_sg";
                candidates.push_back(std::string(bank) + "[" + index + "]");
                candidates.push_back(std::string(bank) + "[(" + index + ")]");
            }
            candidates.push_back("$" + std::to_string(b) + "[" + index + "]");
        }
        return choose('S', start, end, candidates);
    }

    // An item of an argument list or a line selector: type byte at `start`, operand behind it.
    std::string item_text(size_t start, size_t end, bool is_string, uint8_t default_type) const {
        const uint8_t type = image[start];
        std::string body = is_string ? string_text(start + 1, end) : expression_text(start + 1, end);
        // The default type is left unwritten, except in front of a raw body, where it is always
        // spelled out.
        if (body[0] == '<' || type != default_type) return "#" + std::to_string(type) + " " + body;
        return body;
    }

    std::string target_text(size_t at) const {
        const size_t t = be(at, 3);
        auto it = labels.find(t);
        // Needs place_labels to have run. A target without a label, such as one outside the code
        // or in the middle of an instruction, is printed as a hex position.
        if (it != labels.end()) return it->second;
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%zX", t);
        return buf;
    }

    std::string operand_text(const DecodedOperand& o) const {
        switch (o.kind) {
        case 'E': return expression_text(o.start, o.end);
        case 'S': return string_text(o.start, o.end);
        case 'R': {
            std::string s = "(";
            size_t at = o.start;
            while (image[at] != 0) {
                const uint8_t type = image[at];
                size_t next = 0;
                // The results are ignored because decode accepted this same list, so every item is
                // known to end inside the image.
                if (type == 1) string_extent(at + 1, next);
                else expression_extent(image, size, at + 1, next);
                if (s.size() > 1) s += ", ";
                s += item_text(at, next, type == 1, type == 1 ? ARGS_ITEMS.default_string : ARGS_ITEMS.default_int);
                at = next;
            }
            return choose('R', o.start, o.end, {s + ")"});
        }
        case 'A': return target_text(o.start);
        case 'b': return std::to_string(image[o.start]);
        case 'w': return std::to_string(be(o.start, 2));
        case 'T': {
            // The count is not printed; it equals the number of targets listed, and an empty table
            // becomes ().
            std::string s = "(";
            for (size_t at = o.start + 2; at < o.end; at += 3) {
                if (at > o.start + 2) s += ", ";
                s += target_text(at);
            }
            return s + ")";
        }
        case 'L': {
            const uint8_t selector = image[o.start];
            const std::string item = selector ? item_text(o.start, o.end, true, SELECTOR_ITEM.default_string)
                                              : item_text(o.start, o.end, false, SELECTOR_ITEM.default_int);
            return choose('L', o.start, o.end, {item});
        }
        }
        return raw_text(slice(o.start, o.end));
    }

    // ---- Output --------------------------------------------------------------------------------

    std::string out;
    int out_line = 1;  // the source line the next emit() writes

    // Writes exactly one line. A newline inside s would put out_line out of step with the text and
    // spoil the line numbers worked out from it.
    void emit(const std::string& s) {
        out += s;
        out += '\n';
        ++out_line;
    }

    void emit_label(size_t at) {
        auto it = labels.find(at);
        if (it != labels.end()) emit(it->second + ":");
    }

    void emit_bytes(size_t start, size_t end) {
        size_t at = start;
        while (at < end) {
            emit_label(at);
            // A line ends at 16 bytes or in front of the next label.
            auto next_label = labels.upper_bound(at);
            // upper_bound skips a label at the current position, which was just printed, so each
            // pass takes at least one byte. For a run from 0x20 to 0x40 with a label at 0x28, the
            // lines start at 0x20, 0x28 and 0x38.
            size_t stop = std::min(end, at + 16);
            if (next_label != labels.end() && next_label->first < stop) stop = next_label->first;
            std::string s = "    .byte ";
            for (size_t i = at; i < stop; ++i) {
                if (i > at) s += ", ";
                s += hex_byte(image[i]);
            }
            emit(s);
            at = stop;
        }
    }

    void emit_instruction(const DecodedItem& item) {
        std::string text = item.kind == DecodedItem::END ? std::string("end") : std::string(item.info->name);
        for (size_t i = 0; i < item.operands.size(); ++i) {
            text += i ? ", " : " ";
            text += operand_text(item.operands[i]);
        }
        const bool labelled = labels.count(item.start) != 0;
        if (lines) {
            // Blank lines put the instruction on its recorded line when that is a little ahead;
            // otherwise an explicit @N gives the number.
            const int64_t want = item.line_number;
            // A label takes a line of its own in front of the instruction. With out_line 10, a
            // label and a wanted line of 14, first_free is 11; blank lines run until out_line is
            // 13, the label goes there and the instruction lands on 14. A line number that goes
            // backwards, or is more than 64 ahead, gets the @N prefix instead.
            const int64_t first_free = out_line + (labelled ? 1 : 0);
            if (want >= first_free && want - first_free <= 64)
                while (out_line + (labelled ? 1 : 0) < want) emit("");
            emit_label(item.start);
            if (out_line != want) text = "@" + std::to_string(want) + " " + text;
        } else {
            emit_label(item.start);
        }
        emit("    " + text);
    }

    void emit_all(uint8_t flag, uint32_t reserved, uint32_t size_field, const Bytes& source_name) {
        if (lines) emit(".source " + quote_text(source_name) + (flag != 1 ? ", " + std::to_string(flag) : ""));
        if (reserved) {
            char buf[24];
            std::snprintf(buf, sizeof buf, ".reserved 0x%08X", reserved);
            emit(buf);
        }
        if (size_field != size) emit(".size " + std::to_string(size_field));
        for (const DecodedItem& item : items) {
            if (item.kind == DecodedItem::BYTES) emit_bytes(item.start, item.end);
            else emit_instruction(item);
        }
        // A jump to the very end of the image has no item to carry its label, so it is printed
        // here.
        emit_label(size);
    }
};

// Disassembles a script image. Fails only when the bytes are not a script image at all: shorter
// than the header, a wrong magic, larger than the size field can say, or a source name that does
// not end inside the image. A size field that differs from the byte count is kept with .size.
inline DisasmOutput disassemble(const uint8_t* image, size_t size) {
    DisasmOutput result;
    if (size < SCRIPT_HEADER_SIZE) {
        result.error = "shorter than the 16-byte script header";
        return result;
    }
    if (std::string_view(reinterpret_cast<const char*>(image), 8) != SCRIPT_MAGIC) {
        result.error = "not a script image (wrong magic)";
        return result;
    }
    if (size > SCRIPT_MAX_SIZE) {
        result.error = "larger than 16,777,215 bytes";
        return result;
    }
    Disassembler d;
    d.image = image;
    d.size = size;
    // The header holds the 8-byte magic, the size in bytes 8 to 10, the flag in byte 11 and four
    // reserved bytes from 12, which fill its 16 bytes.
    const uint32_t size_field = d.be(8, 3);
    const uint8_t flag = image[11];
    const uint32_t reserved = d.be(12, 4);
    Bytes source_name;
    // Any nonzero flag means a source name and line numbers; its exact value is passed on to the
    // .source line. A five-character name occupies 16 to 20, its zero byte is at 21, and code
    // starts at 22.
    if (flag) {
        d.lines = true;
        size_t z = SCRIPT_HEADER_SIZE;
        while (z < size && image[z] != 0) ++z;
        if (z >= size) {
            result.error = "the source name does not end inside the image";
            return result;
        }
        source_name = d.slice(SCRIPT_HEADER_SIZE, z);
        d.code_start = z + 1;
    }
    // The order is fixed: labels are derived from the decoded items, and printing looks up both.
    d.decode();
    d.place_labels();
    d.emit_all(flag, reserved, size_field, source_name);
    result.ok = true;
    result.text = std::move(d.out);
    return result;
}

}  // namespace scriptsrc
