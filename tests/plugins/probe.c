/* A plug-in for the tests, built in variants by tests/plugins/CMakeLists.txt:
 *   PROBE_RESULT=n     KEDll_Initialize returns n (default 0, which accepts the load)
 *   PROBE_NO_INIT      exports no KEDll_Initialize
 *   PROBE_NO_ENTRY     exports no KEDll_Entry
 *   PROBE_NO_UNINIT    exports no KEDll_Uninitialize
 * Every call appends one line to the file named by the environment variable PROBE_LOG, so a test
 * can see the calls and their order after the library is gone:
 *   init count=6 version=108 is=%p ss=%p buffers=%p window=%p sg=%p used=N   (N: non-empty slots)
 *   entry
 *   uninit
 * The entry joins _ss[0] and _ss[1] into _ss[0] (cut to the 1023 bytes a cell holds), puts
 * _is[0] + _is[1] into _is[0] and _is[254] * 100 + _is[255] (the argument counts) into _is[2].
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine_plugin.h"

#ifndef PROBE_RESULT
#define PROBE_RESULT 0
#endif

static int32_t *g_is;
static EnginePluginText *g_ss;

static void log_line(const char *line) {
    const char *path = getenv("PROBE_LOG");
    if (!path || !path[0]) return;
    FILE *f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s\n", line);
    fclose(f);
}

#ifndef PROBE_NO_INIT
int32_t KEDll_Initialize(int32_t count, EnginePluginParams *params) {
    int used = 0;
    for (int i = 0; i < ENGINE_PLUGIN_GLOBAL_BUFFERS; ++i) used += params->buffers[i].kind != ENGINE_BK_EMPTY;
    char line[512];
    snprintf(line, sizeof line, "init count=%d version=%ld is=%p ss=%p buffers=%p window=%p sg=%p used=%d",
             (int)count, (long)params->version, (void *)params->is, (void *)params->ss,
             (void *)params->buffers, params->window, (void *)params->sg, used);
    log_line(line);
    g_is = params->is;
    g_ss = params->ss;
    return PROBE_RESULT;
}
#endif

#ifndef PROBE_NO_ENTRY
void KEDll_Entry(void) {
    log_line("entry");
    if (!g_is || !g_ss) return;
    size_t first = strlen(g_ss[0]);
    size_t room = ENGINE_PLUGIN_STRING_CELL - 1 - first;
    size_t second = strlen(g_ss[1]);
    if (second > room) second = room;
    memmove(g_ss[0] + first, g_ss[1], second);
    g_ss[0][first + second] = 0;
    g_is[0] = g_is[0] + g_is[1];
    g_is[2] = g_is[ENGINE_PLUGIN_ARG_STRINGS] * 100 + g_is[ENGINE_PLUGIN_ARG_INTS];
}
#endif

#ifndef PROBE_NO_UNINIT
void KEDll_Uninitialize(void) {
    log_line("uninit");
    g_is = NULL;
    g_ss = NULL;
}
#endif
