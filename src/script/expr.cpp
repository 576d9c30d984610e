// Variable access with range reports, and the three operand kinds that opcodes read from the byte
// code: integer expressions (postfix, on a fixed stack), string operands and argument lists.
#include <climits>
#include <cmath>
#include <cstring>

#include "common/byteorder.h"
#include "platform/encoding.h"
#include "script/messages.h"
#include "script/script.h"

namespace {

enum IntClass : uint8_t { CLS_NONE = 0, CLS_IS = 16, CLS_IW = 32, CLS_IG = 48 };

// The canonical class of an integer class code (8, 9, 10 are aliases); CLS_NONE when unknown.
IntClass int_class(int cls) {
    switch (cls) {
        case 16: case 8: return CLS_IS;
        case 32: case 9: return CLS_IW;
        case 48: case 10: return CLS_IG;
        default: return CLS_NONE;
    }
}

const char* int_class_name(IntClass c) { return c == CLS_IS ? "_is" : c == CLS_IW ? "_iw" : "_ig"; }

// The storage of one integer bank and its element count; null when the bank does not exist now
// (no variable storage, or no context for _iw).
int32_t* int_bank(IntClass c, int32_t& count) {
    switch (c) {
        case CLS_IS:
            count = SYSTEM_INTS;
            return g_script.ints;
        case CLS_IW:
            count = WORK_INTS;
            return g_script.current ? g_script.current->iw : nullptr;
        case CLS_IG:
            count = g_script.g_count;
            return g_script.ints ? g_script.ints + SYSTEM_INTS : nullptr;
        default:
            count = 0;
            return nullptr;
    }
}

constexpr double PI = 3.14159265358979;  // the value the fixed-point results are defined with

// Bytes that follow a token inside the expression.
int token_operand_bytes(uint8_t t) {
    switch (t) {
        case 0x0D: case 0x1E: case 0x2E: case 0x3E: return 1;
        case 0x0E: case 0x1F: case 0x2F: case 0x3F: return 2;
        case 0x0F: return 4;
        default: return 0;
    }
}

// One evaluator stack entry: a value and, when it came from a variable, that variable.
struct Entry {
    int32_t value;
    int32_t index;
    uint8_t cls;  // IntClass; CLS_NONE for a plain value
};

constexpr int EXPR_STACK = 256;

int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
// Division and remainder whose result is undefined (by 0, the most negative number by -1) are 0.
int32_t safe_div(int32_t a, int32_t b) { return (b == 0 || (a == INT32_MIN && b == -1)) ? 0 : a / b; }
int32_t safe_rem(int32_t a, int32_t b) { return (b == 0 || (a == INT32_MIN && b == -1)) ? 0 : a % b; }

// The eight operators of 0x40..0x47 (and, through the same code, 0x60..0x6C).
int32_t assign_value(uint8_t low, int32_t left, int32_t right) {
    switch (low) {
        case 0: return right;
        case 1: return wrap_add(left, right);
        case 2: return wrap_sub(left, right);
        case 3: return wrap_mul(left, right);
        case 4: return safe_div(left, right);
        case 5: return safe_rem(left, right);
        case 6: return left & right;
        default: return left | right;
    }
}

int32_t fixed_sin_cos(int32_t angle, bool cosine) {
    int32_t r = angle % 36000;
    double v = (double(2 * r) * PI) / 36000.0;
    return int32_t((cosine ? std::cos(v) : std::sin(v)) * 10000.0);
}

int32_t fixed_angle(int32_t x, int32_t y) {
    // -y in integers: a y of 0 must give +0.0, or atan2 of (-0.0, negative x) turns a half turn
    // into -pi.
    double theta = std::atan2(double(wrap_sub(0, y)), double(x));
    return int32_t(((theta / PI) * 180.0 + 360.0) * 100.0) % 36000;
}

int32_t fixed_sqrt(int32_t v) { return v < 0 ? 0 : int32_t(std::sqrt(double(v)) * 10000.0); }

int32_t random_below(int32_t top) {
    int32_t r = script_random();  // the generator advances even when the result is undefined
    if (top == 0) return 0;
    int32_t m = r % top;          // r < 32768, so top == INT32_MIN gives r itself
    return top < 0 ? -m : m;
}

// Copies a text of `length` bytes into a 1024-byte cell: at most 1023 bytes of whole CP932
// characters (a text that fits needs no walk).
void copy_into_cell(char* cell, const char* text, size_t length) {
    size_t n = length <= size_t(STRING_CELL - 1) ? length : cp932_fit(text, length, STRING_CELL - 1);
    std::memmove(cell, text, n);  // the source may be the cell itself
    cell[n] = 0;
}

}  // namespace

// ---- Variables -----------------------------------------------------------------------------------

int32_t int_var_read(int cls, int32_t index) {
    IntClass c = int_class(cls);
    int32_t count = 0;
    int32_t* bank = int_bank(c, count);
    if (!bank) return 0;  // unknown class or a bank that does not exist: nothing to report against
    if (index < 0 || index >= count) {
        report_error(MSG_VARIABLE_READ_RANGE, int_class_name(c), index);
        return 0;
    }
    return bank[index];
}

void int_var_write(int cls, int32_t index, int32_t value) {
    IntClass c = int_class(cls);
    int32_t count = 0;
    int32_t* bank = int_bank(c, count);
    if (!bank) return;
    if (index < 0 || index >= count) {
        report_error(MSG_VARIABLE_WRITE_RANGE, int_class_name(c), index);
        return;
    }
    bank[index] = value;
}

namespace {

// The cells, count and name of a string bank code; false for an unknown code.
bool string_bank(int bank, StringCell*& cells, int32_t& count, const char*& name) {
    switch (bank) {
        case 1: case 19:
            cells = g_script.ss;
            count = SYSTEM_STRINGS;
            name = "_ss";
            return true;
        case 3: case 18:
            cells = g_script.sg;
            count = g_script.s_count;
            name = "_sg";
            return true;
        default:
            return false;
    }
}

}  // namespace

char* string_var(int bank, int32_t index) {
    StringCell* cells;
    int32_t count;
    const char* name;
    if (!string_bank(bank, cells, count, name) || !cells) return nullptr;
    if (index < 0 || index >= count) {
        report_error(MSG_VARIABLE_READ_RANGE, name, index);
        return nullptr;
    }
    return cells[index];
}

bool store_string_var(int bank, int32_t index, const char* text) {
    StringCell* cells;
    int32_t count;
    const char* name;
    if (!string_bank(bank, cells, count, name)) return false;
    if (index < 0 || index >= count) {
        report_error(MSG_VARIABLE_WRITE_RANGE, name, index);
        return false;
    }
    if (!cells) return false;
    size_t length = std::strlen(text);
    if (length + 1 >= size_t(STRING_CELL)) report_error(MSG_STRING_TOO_LONG, name, index);
    copy_into_cell(cells[index], text, length);
    return true;
}

// ---- Random numbers --------------------------------------------------------------------------------

void script_random_seed(uint32_t seed) { g_script.random_state = seed; }

int32_t script_random() {
    g_script.random_state = g_script.random_state * 214013u + 2531011u;
    return int32_t((g_script.random_state >> 16) & 0x7FFF);
}

// ---- Integer expressions -----------------------------------------------------------------------

namespace {

// An expression is read through a cursor over the current image instead of one checked call per
// byte: the image is followed by SCRIPT_IMAGE_TAIL 0xFF bytes, and a token reads at most four
// operand bytes before the next token, so the cursor may run past the end only into those bytes,
// which read as the 0xFF that ends the expression. Closing the cursor stores the position and
// flags the overrun exactly as the checked reads would have.
const uint8_t kNoImage[SCRIPT_IMAGE_TAIL] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

struct Cursor {
    ScriptContext* ctx;  // the current context when the cursor was opened; null for none
    const uint8_t* p;
    const uint8_t* end;
};

Cursor cursor_open() {
    ScriptContext* ctx = g_script.current;
    if (!ctx) return Cursor{nullptr, kNoImage, kNoImage};
    uint32_t at = ctx->position < ctx->image_size ? ctx->position : ctx->image_size;
    return Cursor{ctx, ctx->image + at, ctx->image + ctx->image_size};
}

void cursor_close(const Cursor& c) {
    if (c.p > c.end) {
        g_script.code_overrun = true;
        g_script.overrun_context = c.ctx;
        if (c.ctx) c.ctx->position = c.ctx->image_size;
    } else if (c.ctx) {
        c.ctx->position = uint32_t(c.p - c.ctx->image);
    }
}

// Consumes the rest of a malformed expression, starting with the operands of the token t that
// was just read, up to and including its 0xFF terminator. Operand bytes are stepped over, so a
// 0xFF inside a constant does not end it early.
void skip_expression(Cursor& c, uint8_t t) {
    for (;;) {
        c.p += token_operand_bytes(t);
        if (t == 0xFF) return;
        t = *c.p++;
    }
}

// The cell of an integer variable of a canonical class when its bank exists and the index lies
// inside it; null otherwise, and the reporting accessors below take over.
inline int32_t* int_cell(ScriptContext* ctx, uint8_t cls, int32_t index) {
    switch (cls) {
        case CLS_IW:
            return ctx && uint32_t(index) < uint32_t(WORK_INTS) ? ctx->iw + index : nullptr;
        case CLS_IS:
            return g_script.ints && uint32_t(index) < uint32_t(SYSTEM_INTS) ? g_script.ints + index : nullptr;
        default:
            return g_script.ints && index >= 0 && index < g_script.g_count
                       ? g_script.ints + SYSTEM_INTS + index
                       : nullptr;
    }
}

// A variable access that may report: the report's dialog can change the running contexts, so the
// cursor is closed around it and reopened on whatever context is current afterwards.
int32_t read_reported(Cursor& c, uint8_t cls, int32_t index) {
    cursor_close(c);
    int32_t v = int_var_read(cls, index);
    c = cursor_open();
    return v;
}

void write_reported(Cursor& c, uint8_t cls, int32_t index, int32_t value) {
    cursor_close(c);
    int_var_write(cls, index, value);
    c = cursor_open();
}

// Variable access inside the evaluator, whose read position p runs ahead of the cursor.
inline int32_t var_read(Cursor& c, const uint8_t*& p, uint8_t cls, int32_t index) {
    if (int32_t* cell = int_cell(c.ctx, cls, index)) return *cell;
    c.p = p;
    int32_t v = read_reported(c, cls, index);
    p = c.p;
    return v;
}

inline void var_write(Cursor& c, const uint8_t*& p, uint8_t cls, int32_t index, int32_t value) {
    if (int32_t* cell = int_cell(c.ctx, cls, index)) {
        *cell = value;
        return;
    }
    c.p = p;
    write_reported(c, cls, index, value);
    p = c.p;
}

// A malformed expression (a push onto the full stack, an operator without its operands, a token
// the byte code does not define) is never produced by the script compiler. It has the value 0 and
// is consumed up to its terminator, so the next operand is read where the compiler would have
// put it and nothing beyond the image is touched.
//
// Tokens are dispatched through a table of label addresses (a GNU extension GCC and Clang share)
// with one indirect jump at the end of every token's code, so the processor learns which token
// tends to follow which instead of mispredicting a single shared switch.
int32_t evaluate(Cursor& c) {
#define B4 &&bad, &&bad, &&bad, &&bad
#define B16 B4, B4, B4, B4
#define VAR_ROW &&var, &&var, &&var, &&var, &&var, &&var, &&var, &&var, &&var, &&var, &&var, &&var, \
                &&var, &&var, &&var_u8, &&var_u16
    static const void* const token[] = {
        // 0x00: constants 0..7, -1..-5, then 8, 16 and 32 bits
        &&small, &&small, &&small, &&small, &&small, &&small, &&small, &&small,
        &&minus, &&minus, &&minus, &&minus, &&minus, &&const8, &&const16, &&const32,
        VAR_ROW, VAR_ROW, VAR_ROW,  // 0x10 _is, 0x20 _iw, 0x30 _ig
        // 0x40: = += -= *= /= %= &= |=
        &&set, &&add_to, &&assign, &&assign, &&assign, &&assign, &&assign, &&assign, B4, B4,
        // 0x50: == != < <= > >=
        &&eq, &&ne, &&lt, &&le, &&gt, &&ge, &&bad, &&bad, B4, B4,
        // 0x60: + - * / % & | && ||
        &&add, &&sub, &&bad, &&bad, B4, &&mul, &&div, &&rem, &&band, &&bor, &&land, &&lor, &&bad,
        // 0x70: -x !x rnd sin cos atan2 sqrt, indexed _is _iw _ig
        &&negate, &&lnot, &&rnd, &&sine, &&cosine, &&angle, &&root, &&bad,
        &&indexed, &&indexed, &&indexed, &&bad, B4,
        B16, B16, B16, B16, B16, B16, B16,  // 0x80..0xEF
        B4, B4, B4, &&bad, &&bad, &&bad, &&end,
    };
#undef VAR_ROW
#undef B16
#undef B4
    static_assert(sizeof token / sizeof token[0] == 256);

    // The read position lives in a register; the cursor is brought up to date where it is used.
    const uint8_t* p = c.p;
    Entry st[EXPR_STACK];
    int n = 0;
    uint8_t t;
    int32_t v;
    int32_t index;

#define NEXT()              \
    do {                    \
        t = *p++;         \
        goto* token[t];     \
    } while (0)
#define PUSH_VALUE()                    \
    do {                                \
        if (n == EXPR_STACK) goto full; \
        st[n++] = Entry{v, 0, CLS_NONE}; \
        NEXT();                         \
    } while (0)
#define BINARY(expr)                                    \
    do {                                                \
        if (n < 2) goto bad;                            \
        int32_t a = st[n - 2].value, b = st[n - 1].value; \
        st[n - 2] = Entry{(expr), 0, CLS_NONE};         \
        --n;                                            \
        NEXT();                                         \
    } while (0)
#define UNARY(expr)                                   \
    do {                                              \
        if (n < 1) goto bad;                          \
        int32_t a = st[n - 1].value;                  \
        st[n - 1] = Entry{(expr), 0, CLS_NONE};       \
        NEXT();                                       \
    } while (0)

    NEXT();

small:
    v = t;
    PUSH_VALUE();
minus:
    v = 7 - t;
    PUSH_VALUE();
const8:
    v = int8_t(*p++);
    PUSH_VALUE();
const16:
    v = int16_t(uint16_t(be16(p)));
    p += 2;
    PUSH_VALUE();
const32:
    v = int32_t(be32(p));
    p += 4;
    PUSH_VALUE();

var:
    index = t & 0x0F;
    goto push_var;
var_u8:
    index = *p++;
    goto push_var;
var_u16:
    index = int32_t(be16(p));
    p += 2;
push_var:
    if (n == EXPR_STACK) goto full;
    st[n] = Entry{var_read(c, p, uint8_t(t & 0xF0), index), index, uint8_t(t & 0xF0)};
    ++n;
    NEXT();

    // Assignments: the left side must be a variable, which keeps designating it.
set:
    if (n < 2) goto bad;
    v = st[n - 1].value;
    goto store;
add_to:
    if (n < 2) goto bad;
    v = wrap_add(st[n - 2].value, st[n - 1].value);
    goto store;
assign:
    if (n < 2) goto bad;
    v = assign_value(t & 0x0F, st[n - 2].value, st[n - 1].value);
store:
    if (st[n - 2].cls != CLS_NONE) var_write(c, p, st[n - 2].cls, st[n - 2].index, v);
    st[n - 2].value = v;
    --n;
    NEXT();

eq: BINARY(a == b ? 1 : 0);
ne: BINARY(a != b ? 1 : 0);
lt: BINARY(a < b ? 1 : 0);
le: BINARY(a <= b ? 1 : 0);
gt: BINARY(a > b ? 1 : 0);
ge: BINARY(a >= b ? 1 : 0);
add: BINARY(wrap_add(a, b));
sub: BINARY(wrap_sub(a, b));
mul: BINARY(wrap_mul(a, b));
div: BINARY(safe_div(a, b));
rem: BINARY(safe_rem(a, b));
band: BINARY(a & b);
bor: BINARY(a | b);
land: BINARY((a != 0 && b != 0) ? 1 : 0);
lor: BINARY((a != 0 || b != 0) ? 1 : 0);
angle: BINARY(fixed_angle(a, b));

negate: UNARY(wrap_sub(0, a));
lnot: UNARY(a == 0 ? 1 : 0);
rnd: UNARY(random_below(a));
sine: UNARY(fixed_sin_cos(a, false));
cosine: UNARY(fixed_sin_cos(a, true));
root: UNARY(fixed_sqrt(a));

indexed: {  // 0x78 _is, 0x79 _iw, 0x7A _ig: the index is the value on top
    if (n < 1) goto bad;
    uint8_t cls = uint8_t(((t & 0x0F) - 7) << 4);
    index = st[n - 1].value;
    st[n - 1] = Entry{var_read(c, p, cls, index), index, cls};
    NEXT();
}

end:
    c.p = p;
    return n ? st[n - 1].value : 0;
full:
    t = 0x00;  // the pushed token's operands are read already
bad:
    c.p = p;
    skip_expression(c, t);
    return 0;

#undef UNARY
#undef BINARY
#undef PUSH_VALUE
#undef NEXT
}

}  // namespace

int32_t eval_int() {
    Cursor c = cursor_open();
    int32_t v = evaluate(c);
    cursor_close(c);
    return v;
}

// ---- String operands ---------------------------------------------------------------------------

const char* read_string() {
    static const char empty[1] = {0};
    ScriptContext* ctx = g_script.current;
    if (!ctx || ctx->position >= ctx->image_size) {
        code_u8();  // flags the overrun
        return empty;
    }
    uint8_t b = ctx->image[ctx->position];
    if (b >= 32) {
        // An inline text: it and its terminator must lie inside the image.
        const uint8_t* start = ctx->image + ctx->position;
        const void* nul = std::memchr(start, 0, ctx->image_size - ctx->position);
        if (!nul) {
            code_bytes(ctx->image_size - ctx->position + 1);  // flags the overrun
            return empty;
        }
        uint32_t len = uint32_t(static_cast<const uint8_t*>(nul) - start);
        return reinterpret_cast<const char*>(code_bytes(len + 1));
    }
    code_u8();
    if (b == 0) return empty;
    int bank;
    int32_t index;
    if (b <= 5) {
        const uint8_t* p = code_bytes(1);
        if (!p) return empty;
        bank = b;
        index = p[0];
    } else if (b <= 11) {
        const uint8_t* p = code_bytes(2);
        if (!p) return empty;
        bank = b - 6;
        index = int32_t(be16(p));
    } else {
        bank = b - 12;
        index = eval_int();
    }
    const char* cell = string_var(bank, index);
    return cell ? cell : empty;
}

// ---- Argument lists ------------------------------------------------------------------------------

// Operands are all read before anything is copied, and the copies go in order, so that a string
// argument naming a target cell sees the copies made before it. Only the first 256 strings and
// integers have a cell; the rest are read and reported when their copy would come.
void pass_arguments() {
    const char* strings[SYSTEM_STRINGS];
    int32_t ints[SYSTEM_INTS];
    int32_t string_count = 0, int_count = 0;

    for (;;) {
        ScriptContext* ctx = g_script.current;
        if (!ctx || ctx->position >= ctx->image_size) {
            code_u8();  // flags the overrun; the list has no end inside the image
            break;
        }
        uint8_t type = code_u8();
        if (type == 0) break;
        if (type == 1) {
            const char* s = read_string();
            if (string_count < SYSTEM_STRINGS) strings[string_count] = s;
            ++string_count;  // items take two bytes or more, so a count stays far below 2^31
        } else {
            int32_t v = eval_int();
            if (int_count < SYSTEM_INTS) ints[int_count] = v;
            ++int_count;
        }
    }

    for (int32_t i = 0; i < string_count; ++i) {
        // Items beyond the bank were counted, not kept: the store reports their index.
        store_string_var(1, i, i < SYSTEM_STRINGS ? strings[i] : "");
    }
    for (int32_t j = 0; j < int_count; ++j) {
        if (j >= SYSTEM_INTS) {
            report_error(MSG_VARIABLE_WRITE_RANGE, "_is", j);
            continue;
        }
        int_var_write(CLS_IS, j, ints[j]);
    }
    int_var_write(CLS_IS, 254, string_count);
    int_var_write(CLS_IS, 255, int_count);
}
