// Integer expressions of the script source language: an infix compiler that writes the postfix
// token byte code in its shortest forms, and the reverse, which turns token bytes back into infix
// text that compiles to the same bytes (the caller checks this and falls back to raw bytes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "source_text.h"

namespace scriptsrc {

// Token bytes of the expression byte code.
enum : uint8_t {
    TOK_CONST_SMALL = 0x00,  // 0x00..0x07: the constant 0..7
    TOK_CONST_NEG = 0x08,    // 0x08..0x0C: the constant -1..-5
    TOK_CONST8 = 0x0D,
    TOK_CONST16 = 0x0E,
    TOK_CONST32 = 0x0F,
    TOK_VAR_IS = 0x10,  // +0..13 direct index, +14 byte index, +15 16-bit index
    TOK_VAR_IW = 0x20,
    TOK_VAR_IG = 0x30,
    TOK_ASSIGN = 0x40,  // 0x40..0x47: = += -= *= /= %= &= |=
    TOK_EQ = 0x50, TOK_NE = 0x51, TOK_LT = 0x52, TOK_LE = 0x53, TOK_GT = 0x54, TOK_GE = 0x55,
    TOK_ADD = 0x60, TOK_SUB = 0x61, TOK_MUL = 0x68, TOK_DIV = 0x69, TOK_MOD = 0x6A,
    TOK_BAND = 0x6B, TOK_BOR = 0x6C, TOK_LAND = 0x6D, TOK_LOR = 0x6E,
    TOK_NEG = 0x70, TOK_NOT = 0x71, TOK_RND = 0x72, TOK_SIN = 0x73, TOK_COS = 0x74,
    TOK_ATAN2 = 0x75, TOK_SQRT = 0x76,
    TOK_INDEX_IS = 0x78, TOK_INDEX_IW = 0x79, TOK_INDEX_IG = 0x7A,
    TOK_END = 0xFF,
};

// The evaluator's fixed stack; deeper expressions are refused.
constexpr int EXPR_STACK_LIMIT = 256;
// Brackets, unary operators and chained assignments nested deeper than this are refused, which
// bounds the recursion of the compiler.
constexpr int EXPR_NESTING_LIMIT = 100;

// Binding strength, weakest first (C's order).
enum ExprPrec : int {
    PREC_ASSIGN = 1, PREC_LOR, PREC_LAND, PREC_BOR, PREC_BAND, PREC_EQ, PREC_REL, PREC_ADD,
    PREC_MUL, PREC_UNARY, PREC_PRIMARY,
};

struct ExprOperator {
    const char* text;
    int prec;
    uint8_t token;
};

inline constexpr ExprOperator EXPR_OPERATORS[] = {
    {"=", PREC_ASSIGN, 0x40},  {"+=", PREC_ASSIGN, 0x41}, {"-=", PREC_ASSIGN, 0x42},
    {"*=", PREC_ASSIGN, 0x43}, {"/=", PREC_ASSIGN, 0x44}, {"%=", PREC_ASSIGN, 0x45},
    {"&=", PREC_ASSIGN, 0x46}, {"|=", PREC_ASSIGN, 0x47}, {"||", PREC_LOR, TOK_LOR},
    {"&&", PREC_LAND, TOK_LAND}, {"|", PREC_BOR, TOK_BOR},  {"&", PREC_BAND, TOK_BAND},
    {"==", PREC_EQ, TOK_EQ},   {"!=", PREC_EQ, TOK_NE},    {"<", PREC_REL, TOK_LT},
    {"<=", PREC_REL, TOK_LE},  {">", PREC_REL, TOK_GT},    {">=", PREC_REL, TOK_GE},
    {"+", PREC_ADD, TOK_ADD},  {"-", PREC_ADD, TOK_SUB},   {"*", PREC_MUL, TOK_MUL},
    {"/", PREC_MUL, TOK_DIV},  {"%", PREC_MUL, TOK_MOD},
};

// The binary or assignment operator of the token byte, or null.
inline const ExprOperator* operator_of_token(uint8_t token) {
    for (const ExprOperator& op : EXPR_OPERATORS)
        if (op.token == token) return &op;
    return nullptr;
}

// Shortest token form of a constant.
inline void emit_constant(Bytes& out, int32_t v) {
    if (v >= 0 && v <= 7) {
        out += char(TOK_CONST_SMALL + v);
    } else if (v >= -5 && v <= -1) {
        out += char(7 - v);
    } else if (v >= -128 && v <= 127) {
        out += char(TOK_CONST8);
        out += char(uint8_t(v));
    } else if (v >= -32768 && v <= 32767) {
        out += char(TOK_CONST16);
        out += char(uint8_t(uint32_t(v) >> 8));
        out += char(uint8_t(v));
    } else {
        out += char(TOK_CONST32);
        for (int shift = 24; shift >= 0; shift -= 8) out += char(uint8_t(uint32_t(v) >> shift));
    }
}

inline int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// ---- Compiler ----------------------------------------------------------------------------------

struct ExprCompiler {
    Cursor& c;
    Bytes& out;
    std::string& err;
    int nesting = 0;
    int depth = 0;  // evaluator stack entries after the tokens emitted so far

    bool fail(std::string message) {
        if (err.empty()) err = std::move(message);
        return false;
    }
    bool push() {
        if (++depth > EXPR_STACK_LIMIT) return fail("expression needs more than 256 stack entries");
        return true;
    }
    bool enter() {
        if (++nesting > EXPR_NESTING_LIMIT) return fail("expression nested too deeply");
        return true;
    }

    // The longest operator text at the cursor, or null.
    const ExprOperator* peek_operator() {
        skip_space(c);
        const ExprOperator* best = nullptr;
        size_t best_len = 0;
        for (const ExprOperator& op : EXPR_OPERATORS) {
            const size_t n = std::char_traits<char>::length(op.text);
            if (n > best_len && size_t(c.end - c.p) >= n && std::string_view(c.p, n) == op.text) {
                best = &op;
                best_len = n;
            }
        }
        return best;
    }

    // A literal with an optional leading minus, as used by i8(), u8() and constant indexes.
    bool read_signed_literal(int64_t& value) {
        const bool negative = accept(c, '-');
        uint64_t v = 0;
        const NumberRead r = read_number(c, v);
        if (r == NumberRead::none) return fail("expected a number");
        if (r != NumberRead::ok) return fail("number too large (at most 0xFFFFFFFF)");
        value = negative ? -int64_t(v) : int64_t(v);
        return true;
    }

    bool expect(char ch, const char* what) {
        if (!accept(c, ch)) return fail(std::string("expected ") + what);
        return true;
    }

    bool assignment(bool& is_var) {
        if (!enter()) return false;
        bool left_var = false;
        if (!binary(PREC_LOR, left_var)) return false;
        const ExprOperator* op = peek_operator();
        if (op && op->prec == PREC_ASSIGN) {
            if (!left_var) return fail(std::string("the left side of '") + op->text + "' must be a variable");
            c.p += std::char_traits<char>::length(op->text);
            bool right_var = false;
            if (!assignment(right_var)) return false;
            out += char(op->token);
            --depth;
            left_var = true;  // the result still designates the assigned variable
        }
        is_var = left_var;
        --nesting;
        return true;
    }

    bool binary(int prec, bool& is_var) {
        if (prec > PREC_MUL) return unary(is_var);
        if (!binary(prec + 1, is_var)) return false;
        while (true) {
            const ExprOperator* op = peek_operator();
            if (!op || op->prec != prec) return true;
            c.p += std::char_traits<char>::length(op->text);
            bool right_var = false;
            if (!binary(prec + 1, right_var)) return false;
            out += char(op->token);
            --depth;
            is_var = false;
        }
    }

    bool unary(bool& is_var) {
        skip_space(c);
        const char ch = peek(c);
        if (ch != '-' && ch != '!') return primary(is_var);
        ++c.p;
        if (ch == '-') {
            // A minus directly in front of a number is part of the constant: -1 is one token.
            Cursor probe = c;
            uint64_t v = 0;
            const NumberRead r = read_number(probe, v);
            if (r == NumberRead::ok) {
                c = probe;
                emit_constant(out, wrap32(-int64_t(v)));
                is_var = false;
                return push();
            }
        }
        if (!enter()) return false;
        bool inner_var = false;
        if (!unary(inner_var)) return false;
        out += char(ch == '-' ? TOK_NEG : TOK_NOT);
        is_var = false;
        --nesting;
        return true;
    }

    // Index of a variable after the '['; `base` is 0x10, 0x20 or 0x30.
    bool variable_index(uint8_t base) {
        // Explicit index widths: _is[u8(n)] and _is[u16(n)].
        const std::string_view form = peek_ident(c);
        if (form == "u8" || form == "u16") {
            read_ident(c);
            int64_t n = 0;
            if (!expect('(', "'(' after the index form") || !read_signed_literal(n)) return false;
            const int64_t max = form == "u8" ? 255 : 65535;
            if (n < 0 || n > max) return fail(std::string(form) + "() index out of range (0 to " + std::to_string(max) + ")");
            if (!expect(')', "')'") || !expect(']', "']'")) return false;
            if (form == "u8") {
                out += char(base + 0x0E);
            } else {
                out += char(base + 0x0F);
                out += char(uint8_t(n >> 8));
            }
            out += char(uint8_t(n));
            return push();
        }
        // A constant index written as a plain number takes the shortest direct form.
        Cursor probe = c;
        skip_space(probe);
        if (peek(probe) == '-' || is_digit(peek(probe))) {
            const bool negative = accept(probe, '-');
            uint64_t v = 0;
            if (read_number(probe, v) == NumberRead::ok && accept(probe, ']')) {
                c = probe;
                const int32_t n = wrap32(negative ? -int64_t(v) : int64_t(v));
                if (n >= 0 && n <= 13) {
                    out += char(base + n);
                } else if (n >= 0 && n <= 255) {
                    out += char(base + 0x0E);
                    out += char(uint8_t(n));
                } else if (n >= 0 && n <= 65535) {
                    out += char(base + 0x0F);
                    out += char(uint8_t(n >> 8));
                    out += char(uint8_t(n));
                } else {
                    emit_constant(out, n);
                    out += char(TOK_INDEX_IS + (base >> 4) - 1);
                }
                return push();
            }
        }
        // A computed index: the index expression, then the indexing token.
        bool inner_var = false;
        if (!assignment(inner_var)) return false;
        if (!expect(']', "']' after the index")) return false;
        out += char(TOK_INDEX_IS + (base >> 4) - 1);
        return true;
    }

    bool primary(bool& is_var) {
        skip_space(c);
        is_var = false;
        uint64_t v = 0;
        const NumberRead r = read_number(c, v);
        if (r == NumberRead::too_large) return fail("number too large (at most 0xFFFFFFFF)");
        if (r == NumberRead::malformed) return fail("malformed number");
        if (r == NumberRead::ok) {
            emit_constant(out, wrap32(int64_t(v)));
            return push();
        }
        if (accept(c, '(')) {
            if (!assignment(is_var)) return false;
            return expect(')', "')'");
        }
        const std::string_view name = read_ident(c);
        if (name.empty()) return fail(at_line_end(c) ? "expected a value" : std::string("expected a value, found '") + peek(c) + "'");
        if (name == "_is" || name == "_iw" || name == "_ig") {
            const uint8_t base = name == "_is" ? TOK_VAR_IS : name == "_iw" ? TOK_VAR_IW : TOK_VAR_IG;
            if (!expect('[', "'[' after the variable bank")) return false;
            if (!enter() || !variable_index(base)) return false;
            --nesting;
            is_var = true;
            return true;
        }
        struct Function { const char* name; uint8_t token; int args; };
        static constexpr Function functions[] = {
            {"rnd", TOK_RND, 1}, {"sin", TOK_SIN, 1}, {"cos", TOK_COS, 1},
            {"sqrt", TOK_SQRT, 1}, {"atan2", TOK_ATAN2, 2},
        };
        for (const Function& f : functions) {
            if (name != f.name) continue;
            if (!expect('(', "'(' after the function name") || !enter()) return false;
            for (int i = 0; i < f.args; ++i) {
                bool arg_var = false;
                if (i > 0 && !expect(',', "',' between the arguments")) return false;
                if (!assignment(arg_var)) return false;
            }
            if (!expect(')', "')' after the arguments")) return false;
            out += char(f.token);
            depth -= f.args - 1;
            --nesting;
            return true;
        }
        if (name == "i8" || name == "i16" || name == "i32") {
            // Explicit constant widths, for byte code that does not use the shortest form.
            int64_t n = 0;
            if (!expect('(', "'('") || !read_signed_literal(n) || !expect(')', "')'")) return false;
            const int64_t lo = name == "i8" ? -128 : name == "i16" ? -32768 : -0xFFFFFFFFll;
            const int64_t hi = name == "i8" ? 255 : name == "i16" ? 65535 : 0xFFFFFFFFll;
            if (n < lo || n > hi) return fail(std::string(name) + "() constant out of range");
            const uint32_t u = uint32_t(uint64_t(n));
            const int bytes = name == "i8" ? 1 : name == "i16" ? 2 : 4;
            out += char(bytes == 1 ? TOK_CONST8 : bytes == 2 ? TOK_CONST16 : TOK_CONST32);
            for (int k = bytes - 1; k >= 0; --k) out += char(uint8_t(u >> (8 * k)));
            return push();
        }
        if (name == "u8" || name == "u16") return fail("u8() and u16() are index forms: _is[u8(n)]");
        return fail("unknown name '" + std::string(name) + "' in expression");
    }
};

// Compiles one infix expression at the cursor and appends its tokens and the end byte to out.
// Stops in front of the first character that cannot continue the expression (a comma, a closing
// bracket of an enclosing list, the end of the line). "()" is the empty expression (value 0).
inline bool compile_expression(Cursor& c, Bytes& out, std::string& err) {
    skip_space(c);
    if (peek(c) == '(') {
        Cursor probe = c;
        ++probe.p;
        if (accept(probe, ')')) {
            c = probe;
            out += char(TOK_END);
            return true;
        }
    }
    ExprCompiler compiler{c, out, err};
    bool is_var = false;
    if (!compiler.assignment(is_var)) {
        if (err.empty()) err = "bad expression";
        return false;
    }
    out += char(TOK_END);
    return true;
}

// ---- Reading token bytes -----------------------------------------------------------------------

// Number of bytes that follow a token inside the expression.
inline int token_extra_bytes(uint8_t t) {
    if (t == TOK_CONST8) return 1;
    if (t == TOK_CONST16) return 2;
    if (t == TOK_CONST32) return 4;
    const uint8_t hi = t & 0xF0, lo = t & 0x0F;
    if (hi == 0x10 || hi == 0x20 || hi == 0x30) return lo == 0x0E ? 1 : lo == 0x0F ? 2 : 0;
    return 0;
}

// Finds the end of the expression at pos: `next` is the position behind its end byte. False when
// the end byte is missing before `size`. Undefined tokens count as single bytes.
inline bool expression_extent(const uint8_t* bytes, size_t size, size_t pos, size_t& next) {
    while (pos < size) {
        const uint8_t t = bytes[pos++];
        if (t == TOK_END) {
            next = pos;
            return true;
        }
        pos += size_t(token_extra_bytes(t));
    }
    return false;
}

struct ExprEntry {
    std::string text;
    int prec = PREC_PRIMARY;
    bool var = false;      // designates a variable (can take an assignment)
    bool literal = false;  // a plain number (possibly negative) that compiles to this one token
    int64_t value = 0;
};

inline void wrap_parens(std::string& s) {
    s.insert(s.begin(), '(');
    s += ')';
}

// Turns the expression at pos into infix text; false when the tokens do not form exactly one
// value in a way the compiler would write (undefined token, stack underflow or overflow, values
// left over, assignment to a non-variable) or run past `size`. The text is a proposal: the caller
// compiles it again and compares, because explicit forms are chosen only for the known cases.
inline bool decompile_expression(const uint8_t* bytes, size_t size, size_t pos, size_t& next, std::string& text) {
    std::vector<ExprEntry> stack;
    auto literal = [&](int64_t v, const char* explicit_form) {
        ExprEntry e;
        e.value = v;
        if (explicit_form) {
            e.text = std::string(explicit_form) + "(" + std::to_string(v) + ")";
        } else {
            e.text = std::to_string(v);
            e.literal = true;
        }
        stack.push_back(std::move(e));
    };
    static const char* const banks[] = {"_is", "_iw", "_ig"};
    while (true) {
        if (pos >= size) return false;
        const uint8_t t = bytes[pos++];
        if (t == TOK_END) break;
        const int extra = token_extra_bytes(t);
        if (pos + size_t(extra) > size) return false;
        const size_t arg = pos;
        pos += size_t(extra);
        if (stack.size() >= size_t(EXPR_STACK_LIMIT) + 1) return false;
        const uint8_t hi = t & 0xF0, lo = t & 0x0F;
        if (t <= 0x07) {
            literal(t, nullptr);
        } else if (t <= 0x0C) {
            literal(7 - int(t), nullptr);
        } else if (t == TOK_CONST8) {
            const int64_t v = int8_t(bytes[arg]);
            literal(v, (v >= -5 && v <= 7) ? "i8" : nullptr);
        } else if (t == TOK_CONST16) {
            const int64_t v = int16_t(uint16_t(be16(bytes + arg)));
            literal(v, (v >= -128 && v <= 127) ? "i16" : nullptr);
        } else if (t == TOK_CONST32) {
            const int64_t v = int32_t(be32(bytes + arg));
            literal(v, (v >= -32768 && v <= 32767) ? "i32" : nullptr);
        } else if (hi >= 0x10 && hi <= 0x30) {
            ExprEntry e;
            e.var = true;
            const char* bank = banks[(hi >> 4) - 1];
            if (lo <= 13) {
                e.text = std::string(bank) + "[" + std::to_string(lo) + "]";
            } else if (lo == 0x0E) {
                const uint32_t n = bytes[arg];
                e.text = std::string(bank) + (n > 13 ? "[" + std::to_string(n) + "]" : "[u8(" + std::to_string(n) + ")]");
            } else {
                const uint32_t n = be16(bytes + arg);
                e.text = std::string(bank) + (n > 255 ? "[" + std::to_string(n) + "]" : "[u16(" + std::to_string(n) + ")]");
            }
            stack.push_back(std::move(e));
        } else if (t >= TOK_INDEX_IS && t <= TOK_INDEX_IG) {
            if (stack.empty()) return false;
            ExprEntry& e = stack.back();
            // A plain number here would be read as a direct index; brackets keep it computed.
            if (e.literal && e.value >= 0 && e.value <= 65535) wrap_parens(e.text);
            e.text = std::string(banks[t - TOK_INDEX_IS]) + "[" + e.text + "]";
            e.prec = PREC_PRIMARY;
            e.var = true;
            e.literal = false;
        } else if (t == TOK_NEG || t == TOK_NOT) {
            if (stack.empty()) return false;
            ExprEntry& e = stack.back();
            // -(5) must keep its brackets: -5 would be one constant token.
            if (e.prec < PREC_UNARY || e.literal || e.text[0] == '-' || e.text[0] == '!') wrap_parens(e.text);
            e.text.insert(e.text.begin(), t == TOK_NEG ? '-' : '!');
            e.prec = PREC_UNARY;
            e.var = false;
            e.literal = false;
        } else if (t == TOK_RND || t == TOK_SIN || t == TOK_COS || t == TOK_SQRT) {
            if (stack.empty()) return false;
            ExprEntry& e = stack.back();
            const char* name = t == TOK_RND ? "rnd" : t == TOK_SIN ? "sin" : t == TOK_COS ? "cos" : "sqrt";
            e.text = std::string(name) + "(" + e.text + ")";
            e.prec = PREC_PRIMARY;
            e.var = false;
            e.literal = false;
        } else if (t == TOK_ATAN2) {
            if (stack.size() < 2) return false;
            ExprEntry y = std::move(stack.back());
            stack.pop_back();
            ExprEntry& x = stack.back();
            x.text = "atan2(" + x.text + ", " + y.text + ")";
            x.prec = PREC_PRIMARY;
            x.var = false;
            x.literal = false;
        } else if (const ExprOperator* op = operator_of_token(t)) {
            if (stack.size() < 2) return false;
            ExprEntry right = std::move(stack.back());
            stack.pop_back();
            ExprEntry& left = stack.back();
            if (op->prec == PREC_ASSIGN) {
                if (!left.var) return false;
                if (left.prec <= PREC_ASSIGN) wrap_parens(left.text);
            } else {
                if (left.prec < op->prec) wrap_parens(left.text);
                if (right.prec <= op->prec) wrap_parens(right.text);
            }
            left.text += ' ';
            left.text += op->text;
            left.text += ' ';
            left.text += right.text;
            left.prec = op->prec;
            left.var = op->prec == PREC_ASSIGN;
            left.literal = false;
        } else {
            return false;  // a token value the byte code does not define
        }
    }
    if (stack.size() > size_t(EXPR_STACK_LIMIT)) return false;
    if (stack.empty()) {
        text = "()";
    } else if (stack.size() == 1) {
        text = std::move(stack.back().text);
    } else {
        return false;
    }
    next = pos;
    return true;
}

}  // namespace scriptsrc
