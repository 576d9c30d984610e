/* engine_plugin.h: the interface between the engine and its plug-in libraries.
 *
 * A plug-in is a shared library (.so) that a game script loads into a buffer and then calls like
 * a script. This header is plain C (C11 or later) and C++; it is the only header a plug-in needs.
 *
 * ---- Finding the library ---------------------------------------------------------------------
 * A script names its plug-in the way the Windows game did, for example "Tools.dll" or
 * "plugins\\Tools.dll". The engine looks in the game folder (and the folder its writes go to
 * when the game folder is read-only), matching every path component without regard to letter
 * case, for
 *     plugins/Tools.so, then plugins/libTools.so        (a name ending in ".dll", any case)
 *     the name as given, then the name plus ".so"       (any other name)
 * The library is opened by its absolute path: the system's library search (LD_LIBRARY_PATH, the
 * system folders) is never used for a name that comes from a game, and a name that starts with a
 * separator or climbs out of the game folder with ".." is refused. A Windows DLL cannot be
 * loaded; the failure is reported to the player and noted in the porting report (--report).
 *
 * ---- Exports (C linkage, the platform's default calling convention) ----------------------------
 *     int32_t KEDll_Initialize(int32_t count, EnginePluginParams *params);      required
 *     void    KEDll_Entry(void);                                                 required
 *     void    KEDll_Uninitialize(void);                                          optional
 * Order: KEDll_Initialize once, right after the library is opened. It returns 0 to accept the
 * load; any other value refuses it and the library is closed again WITHOUT KEDll_Uninitialize.
 * KEDll_Entry at every call of the buffer (opcode call_buffer): its arguments have then been
 * stored into the variables, strings into _ss[0] onward, integers into _is[0] onward, the number
 * of strings into _is[254] and the number of integers into _is[255]; the plug-in leaves its
 * results in the variables, and the script goes on with its next instruction when the entry
 * returns. KEDll_Uninitialize once, when the buffer is freed, overwritten, released with the
 * script that owns it, or at engine close; then the library is closed. Loading the same library
 * into two buffers initialises it twice (the system shares the code and its static data).
 * Every call happens on the engine's main thread; while one runs, no frame is shown and no input
 * is read. A plug-in must not call back into the engine other than through the memory below.
 *
 * ---- The parameter block ---------------------------------------------------------------------
 * Six pointer-sized fields (count = 6): on a 64-bit host every field is 8 bytes, on a 32-bit
 * host 4 bytes, so the block can also be read as intptr_t[6]. The block itself lives only during
 * KEDll_Initialize; keep the addresses, not the block. The addresses stay valid until
 * KEDll_Uninitialize returns (the window handle: see field 4).
 *     0  version  ENGINE_PLUGIN_VERSION (108), the value get_system_info reports in _is[9]
 *     1  is       _is: 256 signed 32-bit integers
 *     2  ss       _ss: 256 texts of 1024 bytes. This is the bank active at load time; the close
 *                 script runs with the other bank, so a plug-in called from the close script
 *                 finds its arguments in a bank it was not given
 *     3  buffers  the global buffer table: 200 slots, buffers 0 to 199 (local buffers 200 to 255
 *                 belong to the running script and are not visible)
 *     4  window   the main window as an opaque handle: the engine's SDL_Window* (SDL 2), null
 *                 when the engine runs without a window. A plug-in may query it with SDL 2
 *                 functions but must not destroy, resize or take events from it, and must not use
 *                 it in KEDll_Uninitialize (the window may be gone when the engine closes)
 *     5  sg       _sg: as many 1024-byte texts as the game's configuration asks for
 * Any of the variable addresses is null when the engine has not allocated that storage.
 *
 * ---- Texts ---------------------------------------------------------------------------------------
 * Every text is code page 932 (Shift-JIS) bytes, zero-terminated, at most 1023 bytes in its
 * 1024-byte cell. A lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it are one character:
 * the second byte can look like an ASCII letter or a backslash, so walk texts by characters.
 *
 * ---- Objects behind the buffer table -------------------------------------------------------------
 * The engine owns every object; a plug-in may read and change the bytes described here but must
 * not free, reallocate or replace an object, nor change a slot's kind, data or size.
 *     ENGINE_BK_DATA   data points to `size` bytes of a data block
 *     ENGINE_BK_IMAGE  data points to an EnginePluginImage (below)
 * The objects of the other kinds are the engine's own business; their layout may change.
 */
#ifndef ENGINE_PLUGIN_H
#define ENGINE_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define ENGINE_PLUGIN_STATIC_ASSERT(cond, why) static_assert(cond, why)
#else
#define ENGINE_PLUGIN_STATIC_ASSERT(cond, why) _Static_assert(cond, why)
#endif

#define ENGINE_PLUGIN_VERSION 108      /* field 0 of the parameter block */
#define ENGINE_PLUGIN_PARAM_COUNT 6    /* the count passed to KEDll_Initialize */
#define ENGINE_PLUGIN_SYSTEM_INTS 256  /* entries of _is */
#define ENGINE_PLUGIN_SYSTEM_STRINGS 256 /* texts of _ss */
#define ENGINE_PLUGIN_STRING_CELL 1024 /* bytes of every text cell, the terminator included */
#define ENGINE_PLUGIN_GLOBAL_BUFFERS 200 /* slots of the buffer table */
#define ENGINE_PLUGIN_ARG_STRINGS 254  /* _is index of the number of string arguments */
#define ENGINE_PLUGIN_ARG_INTS 255     /* _is index of the number of integer arguments */

/* Buffer kinds as the slot's kind field holds them. */
enum {
    ENGINE_BK_EMPTY = 0,
    ENGINE_BK_SCRIPT = 1,
    ENGINE_BK_IMAGE = 2,
    ENGINE_BK_SOUND = 3,
    ENGINE_BK_DATA = 4,
    ENGINE_BK_FONT = 5,
    ENGINE_BK_COLOUR = 6,
    ENGINE_BK_LAYER = 7,
    ENGINE_BK_CURSOR = 8,
    ENGINE_BK_PLUGIN = 9,
    ENGINE_BK_LINES = 10
};

typedef char EnginePluginText[ENGINE_PLUGIN_STRING_CELL];

/* One slot of the buffer table. 64-bit hosts: kind at 0, 4 bytes of padding, data at 8, size at
 * 16, 4 bytes of padding: 24 bytes a slot. 32-bit hosts: 0, 4, 8: 12 bytes a slot. */
typedef struct EnginePluginBufferSlot {
    int32_t kind;  /* ENGINE_BK_*; ENGINE_BK_EMPTY for a free slot */
    void *data;    /* the object; null when empty */
    int32_t size;  /* byte count of a data block, 0 for every other kind */
} EnginePluginBufferSlot;

/* A rectangle of pixels; right and bottom are exclusive. */
typedef struct EnginePluginRect {
    int32_t left, top, right, bottom;
} EnginePluginRect;

/* An image (ENGINE_BK_IMAGE). 64-bit hosts: pixels at 0, alpha at 8, width 16, height 20,
 * pitch 24, dirty 28 to 43, 48 bytes in all.
 * Pixel (x, y) is blue, green, red at pixels[y * pitch + 3 * x]; rows run top down and pitch is
 * 3 * width rounded up to a multiple of 8. The alpha plane, when not null, has one byte per
 * pixel (0 transparent, 255 opaque) at alpha[y * ((width + 7) & ~7) + x]; null means every pixel
 * is opaque. A plug-in that changes pixels widens `dirty` to cover them (the union with the
 * rectangle already there; an empty rectangle has right <= left or bottom <= top), so that what
 * the image is drawn into is redrawn. Width, height, pitch and the two blocks must not change. */
typedef struct EnginePluginImage {
    uint8_t *pixels;
    uint8_t *alpha;
    int32_t width;
    int32_t height;
    int32_t pitch;
    EnginePluginRect dirty;
} EnginePluginImage;

/* The parameter block handed to KEDll_Initialize. */
typedef struct EnginePluginParams {
    intptr_t version;                  /* 0: ENGINE_PLUGIN_VERSION */
    int32_t *is;                       /* 1: _is[256] */
    EnginePluginText *ss;              /* 2: _ss[256], the bank active at load time */
    EnginePluginBufferSlot *buffers;   /* 3: buffers 0 to 199 */
    void *window;                      /* 4: SDL_Window* of the main window, or null */
    EnginePluginText *sg;              /* 5: _sg, the configured count */
} EnginePluginParams;

ENGINE_PLUGIN_STATIC_ASSERT(sizeof(EnginePluginParams) == ENGINE_PLUGIN_PARAM_COUNT * sizeof(void *),
                            "every field of the parameter block is pointer-sized");
ENGINE_PLUGIN_STATIC_ASSERT(offsetof(EnginePluginParams, sg) == 5 * sizeof(void *),
                            "the parameter block has no padding");
ENGINE_PLUGIN_STATIC_ASSERT(sizeof(EnginePluginBufferSlot) == 3 * sizeof(void *),
                            "a buffer slot is three pointer-sized fields");
ENGINE_PLUGIN_STATIC_ASSERT(offsetof(EnginePluginBufferSlot, data) == sizeof(void *),
                            "the object address of a slot is pointer-aligned");

/* The signatures of the exports, for a host that looks them up. */
typedef int32_t (*EnginePluginInitializeFn)(int32_t count, EnginePluginParams *params);
typedef void (*EnginePluginEntryFn)(void);
typedef void (*EnginePluginUninitializeFn)(void);

/* Marks a plug-in's export: C linkage and visible also when the library is built with
 * -fvisibility=hidden. Write, for example:  ENGINE_PLUGIN_EXPORT void KEDll_Entry(void) { ... } */
#if defined(__GNUC__) || defined(__clang__)
#define ENGINE_PLUGIN_VISIBLE __attribute__((visibility("default")))
#else
#define ENGINE_PLUGIN_VISIBLE
#endif
#ifdef __cplusplus
#define ENGINE_PLUGIN_EXPORT extern "C" ENGINE_PLUGIN_VISIBLE
#else
#define ENGINE_PLUGIN_EXPORT ENGINE_PLUGIN_VISIBLE
#endif

/* The exports themselves. Declared here so that the compiler checks a plug-in's definitions
 * against them and exports them with C linkage and default visibility. */
ENGINE_PLUGIN_VISIBLE int32_t KEDll_Initialize(int32_t count, EnginePluginParams *params);
ENGINE_PLUGIN_VISIBLE void KEDll_Entry(void);
ENGINE_PLUGIN_VISIBLE void KEDll_Uninitialize(void);

#ifdef __cplusplus
}
#endif

#endif /* ENGINE_PLUGIN_H */
