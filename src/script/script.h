// The script machine: compiled script images and their execution contexts, the variable storage
// and the buffer table. All of it is main-thread state, kept in the one record g_script so that
// tests can build a fresh machine with script_reset().
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "common/byteorder.h"

// ---- Buffers ---------------------------------------------------------------------------------

enum BufferKind : int32_t {
    BK_EMPTY = 0,
    BK_SCRIPT = 1,
    BK_IMAGE = 2,
    BK_SOUND = 3,
    BK_DATA = 4,
    BK_FONT = 5,
    BK_COLOUR = 6,
    BK_LAYER = 7,
    BK_CURSOR = 8,
    BK_PLUGIN = 9,
    BK_LINES = 10,
};
constexpr int BUFFER_KIND_COUNT = 11;

constexpr int GLOBAL_BUFFERS = 200;  // buffer numbers 0..199 are engine-wide
constexpr int LOCAL_BUFFERS = 56;    // buffer numbers 200..255 belong to the current context
constexpr int BUFFER_COUNT = GLOBAL_BUFFERS + LOCAL_BUFFERS;

// A slot owns its object; releasing the slot frees the object by kind. Plug-ins see this layout.
struct BufferSlot {
    int32_t kind;  // BufferKind; BK_EMPTY for a free slot
    void* data;    // the object; null when empty
    int32_t size;  // byte count of a BK_DATA block, 0 for every other kind
};

// Releases the object of one kind. Subsystems register theirs at start-up (images, sounds, ...);
// a kind without a release function is freed with free() when it is a plain block (data,
// colour, line table) and otherwise only emptied.
using BufferReleaseFn = void (*)(void* data);
void buffer_kind_set_release(int32_t kind, BufferReleaseFn fn);

// Releases the slot's object and empties the slot. Releasing an empty slot does nothing.
void buffer_release(BufferSlot* slot);
// Releases the slot, then stores the new content.
void buffer_store(BufferSlot* slot, int32_t kind, void* data, int32_t size);
// The slot of a buffer number without any report: null when the number is out of range or is
// local while no context runs. (The reporting lookup belongs with the error dialog.)
BufferSlot* buffer_slot_quiet(int number);
// The slot of a buffer number, or null after reporting the range error.
BufferSlot* buffer_slot(int number);
// buffer_slot followed by buffer_release: the now empty slot, or null.
BufferSlot* buffer_slot_cleared(int number);
// The object of the wanted kind, or null after a range or kind report (an empty slot is kind 0).
void* buffer_get(int number, int32_t kind);
// Releases the slot and stores a zero-filled data block of `size` bytes; null after a range error.
uint8_t* buffer_alloc_data(int number, int32_t size);

// Content detection for loaded files: a decoder turns a whole file into an object of its kind, or
// returns null when the bytes are not of that kind. Images and sounds register theirs.
using BufferDecodeFn = void* (*)(const uint8_t* bytes, uint32_t size);
void buffer_kind_set_decoder(int32_t kind, BufferDecodeFn fn);
// Loads a file and stores what it holds: 1 script, 2 image, 3 sound, 4 data; -1 when the file
// cannot be read, -1000 for a bad buffer number (after the range report).
int buffer_load_file(int number, const char* name, int file_number);
// Opens a sound file for streaming into a buffer. False for a bad number or a file that cannot be
// opened as a sound; true also when there is no sound device (the slot is then left empty).
bool buffer_load_sound(int number, const char* name, int file_number);
// The streaming opener of the sound subsystem; null while there is no sound device.
using StreamOpenFn = void* (*)(const char* name, int file_number);

// ---- Script images and contexts --------------------------------------------------------------

constexpr uint32_t SCRIPT_HEADER_SIZE = 16;
constexpr uint32_t SCRIPT_MAX_SIZE = 0xFFFFFF;  // the 24-bit size field
// Every image copy is followed by this many 0xFF bytes. A reader that checks the end once per
// operand (the expression evaluator) reads them where code_u8 would yield 0xFF past the end; an
// operand never reads more than that before a 0xFF ends it.
constexpr uint32_t SCRIPT_IMAGE_TAIL = 8;
constexpr int CALL_STACK_DEPTH = 8;
constexpr int WORK_INTS = 256;

// One running or runnable script. Allocated as one block: this record followed by the private
// copy of the image, so that copying a context copies both with one memcpy.
struct ScriptContext {
    uint32_t position;     // next byte of the image to read
    uint8_t* image;        // the private copy behind this record, then SCRIPT_IMAGE_TAIL 0xFF bytes
    uint32_t image_size;
    uint32_t code_start;   // where the context starts each time it is started
    uint8_t running;       // in the chain of running contexts
    uint8_t owned;         // freed when it ends (run-file contexts, copies, released buffers)
    uint8_t line_numbers;  // each instruction starts with a 2-byte line number
    int32_t iw[WORK_INTS];
    uint32_t call_stack[CALL_STACK_DEPTH];
    int32_t call_depth;
    int32_t current_line;
    BufferSlot local[LOCAL_BUFFERS];
    ScriptContext* parent;  // the context to return to; null for the root
};

// Checks the image and makes a new context (not running, not owned); none for an invalid image.
// The caller keeps its bytes.
ScriptContext* context_create(const uint8_t* bytes, uint32_t count);
// Why these bytes are not a script image that context_create accepts (a short English phrase such
// as "wrong magic"); null when they are one.
const char* script_image_problem(const uint8_t* bytes, uint32_t count);
// A copy with the given code start, fresh _iw and empty local buffers, not running, not owned.
ScriptContext* context_copy(const ScriptContext* ctx, uint32_t code_start);
// Makes ctx (or, when it is running already, an owned copy of it) the current context, as a child
// of the current one or, with as_child false, as the only context. Returns the started context.
ScriptContext* context_start(ScriptContext* ctx, bool as_child);
// Ends the current context (opcode byte 255, the end opcode).
void context_end();
// Ends every context from the current one through its parents.
void context_end_all();
// Releases the 56 local buffers, frees the block and returns the parent.
ScriptContext* context_free(ScriptContext* ctx);
// Source file name of an image with line numbers ("" otherwise).
const char* context_source_name(const ScriptContext* ctx);
// Loads a whole file or archive entry and starts it as the only context.
bool run_script_file(const char* name, int number);
// A close request: true when the close script takes it over (or already runs).
bool close_script_start();

// ---- Variable storage ------------------------------------------------------------------------

constexpr int SYSTEM_INTS = 256;
constexpr int STRING_CELL = 1024;
constexpr int SYSTEM_STRINGS = 256;
using StringCell = char[STRING_CELL];

// Allocates the zero-filled variable storage for G global integers and S global texts. False when
// the storage cannot be had (the counts are taken unsigned; nothing is left allocated).
bool variables_alloc(uint32_t g_count, uint32_t s_count);
void variables_free();

// ---- Variable access and operands (expr.cpp) -------------------------------------------------
// Integer classes: 16/8 _is, 32/9 _iw, 48/10 _ig. String banks: 1/19 _ss, 3/18 _sg.
int32_t int_var_read(int cls, int32_t index);             // 0 after a range report
void int_var_write(int cls, int32_t index, int32_t value);  // range report, nothing written
char* string_var(int bank, int32_t index);                  // the 1024-byte cell, or null
// The one store into a string variable (bank 1 or 19 _ss, 3 or 18 _sg). An index outside the bank
// reports the write range and stores nothing (false). A text of 1023 bytes or more is reported as
// too long and stored cut to the whole characters that fit. The text may overlap the cell.
bool store_string_var(int bank, int32_t index, const char* text);
int32_t eval_int();                                         // reads one E operand
const char* read_string();                                  // reads one S operand; never null
void pass_arguments();                                      // reads one ARGS operand
// The shared random generator: x = x * 214013 + 2531011, value (x >> 16) & 32767.
void script_random_seed(uint32_t seed);
int32_t script_random();

// ---- Errors (error.cpp) ------------------------------------------------------------------------
// Formats the message (%d, %c, %s, %% with CP932 pairs copied whole; values are int or
// const char*), shows the Yes/No error dialog naming the place in the script, and returns when it
// is closed. No sets g_script.quit, Yes clears it; the frame loop destroys the main window when
// the reporting instruction ends with the flag set.
void report_error(const char* format, ...);
// The formatter of report_error, on its own for tests and for texts built the same way: writes
// at most cap - 1 bytes of whole characters and a terminator into out (nothing when cap is 0);
// returns the byte count written without the terminator.
size_t error_format(char* out, size_t cap, const char* format, va_list values);
// Told the text of every error report (CP932) before its dialog is shown; null for none.
using ErrorObserverFn = void (*)(const char* text_cp932);
void script_set_error_observer(ErrorObserverFn fn);
// The caption shown in the error dialog's title ("ERROR - caption"); set by the shell at start-up.
void script_set_caption(const char* caption_cp932);

// ---- Reading the byte code ----------------------------------------------------------------------
// Operands are read at the current context's position, which each read advances. A read past the
// end of the image yields 0xFF bytes (which end an expression) and sets g_script.code_overrun, so
// that the dispatcher reports it and ends the context: nothing ever reads outside the image.
// The readers are inline (defined at the end of this header); only a read that reaches the end
// calls out.
inline uint8_t code_u8();
inline uint32_t code_u16();  // big-endian
inline uint32_t code_u24();  // big-endian
uint32_t code_u32();         // big-endian
// The out-of-line end of code_u8: flags the overrun of the current context (or of no context)
// and yields 0xFF.
uint8_t code_u8_at_end();
// Pointer to `count` bytes at the position, advancing past them; null (with code_overrun set and
// the position moved to the end) when they do not all lie inside the image.
const uint8_t* code_bytes(uint32_t count);

// ---- The dispatcher (dispatch.cpp) -------------------------------------------------------------
// An opcode handler reads its operands at the current position and does its work.
using OpHandler = void (*)();
// Puts a handler into the table; every subsystem registers its opcodes at start-up.
void script_register(int opcode, OpHandler handler);
// Registers the control-flow and buffer opcodes of the script machine itself.
void script_register_control_opcodes();
// Executes one instruction of the current context. A byte without a handler, an operand read past
// the end of the image or a position outside it is reported and ends the context.
void script_step();

// The input snapshot of the current frame, rewritten at the start of every frame.
struct InputSnapshot {
    int32_t mouse_x, mouse_y;
    uint8_t held[3];     // left, right, middle held down
    uint8_t pressed[3];  // a button-down arrived since the previous frame
    int32_t wheel;       // notches since the previous frame, positive forward
    int32_t hover_layer; // buffer number of the layer under the mouse, -1 when none
    int32_t hover_item;  // item under the mouse, -1 when none
    int32_t hit_value;
};

// A BK_PLUGIN buffer called by the call opcode; installed by the plug-in subsystem.
using PluginCallFn = void (*)(void* plugin);

// ---- Machine state -----------------------------------------------------------------------------

struct ScriptState {
    ScriptContext* current;       // head of the chain of running contexts; null when none runs
    ScriptContext* close_script;  // the context chosen to run on a close request; null when none
    ScriptContext* close_active;  // the close script while it runs with the banks swapped
    int32_t* ints;                // _is (256) followed by _ig (g_count)
    int32_t g_count;
    int32_t s_count;
    StringCell* ss;               // the active _ss bank
    StringCell* ss_spare;         // the bank the close script swaps in
    StringCell* sg;
    BufferSlot global[GLOBAL_BUFFERS];
    BufferReleaseFn release[BUFFER_KIND_COUNT];
    BufferDecodeFn decode[BUFFER_KIND_COUNT];
    // Frame state read by the frame loop and set by opcodes.
    bool frame_end;          // the frame ends after the current instruction
    uint8_t wait_mode;       // 0 run, 1 wait for a click
    uint8_t click_state;     // in a click wait: 0 no button yet, 1 left, 2 right, 3 middle
    InputSnapshot input;
    // Engine options.
    bool keep_sound_inactive;
    bool run_inactive;
    bool keep_print_screen;
    void* pause_image;       // the Image drawn while inactive; cleared when its buffer is released
    PluginCallFn plugin_call;
    StreamOpenFn stream_open;
    ScriptContext* overrun_context;  // the context whose operand read ran past its image
    bool quit;               // the user answered No in the error dialog
    bool code_overrun;       // an operand read ran past the end of the image
    uint8_t current_opcode;  // the opcode byte being executed, shown in error reports
    // The random generator: x * 214013 + 2531011 modulo 2^32, shared by expressions, transitions
    // and start-up; a fresh machine starts from 1.
    uint32_t random_state = 1;
};

extern ScriptState g_script;

// Sets _is[index] (0-255); nothing before the variable storage exists.
inline void set_is(int index, int32_t value) {
    if (g_script.ints) g_script.ints[index] = value;
}

// Ends every context, releases the global buffers and the variable storage, and leaves the machine
// as new (release functions stay registered).
void script_reset();

// ---- Inline byte code readers -----------------------------------------------------------------

inline uint8_t code_u8() {
    ScriptContext* ctx = g_script.current;
    if (ctx && ctx->position < ctx->image_size) [[likely]]
        return ctx->image[ctx->position++];
    return code_u8_at_end();
}

// The next n bytes of the current image, stepped over; null (nothing stepped) when fewer remain.
inline const uint8_t* code_whole(uint32_t n) {
    ScriptContext* ctx = g_script.current;
    if (!ctx || ctx->position >= ctx->image_size || ctx->image_size - ctx->position < n) return nullptr;
    const uint8_t* p = ctx->image + ctx->position;
    ctx->position += n;
    return p;
}

inline uint32_t code_u16() {
    if (const uint8_t* p = code_whole(2)) [[likely]]
        return be16(p);
    uint32_t v = code_u8();
    return (v << 8) | code_u8();
}

inline uint32_t code_u24() {
    if (const uint8_t* p = code_whole(3)) [[likely]]
        return be24(p);
    uint32_t v = code_u16();
    return (v << 8) | code_u8();
}
