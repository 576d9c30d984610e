// engine-asm: assembles script source into a compiled script image.
//   engine-asm SOURCE -o IMAGE [--lines NAME]
// Errors go to stderr as "SOURCE:LINE:COLUMN: what" (the column when the mistake has a place in the
// line, counted in characters); the exit status is then 1 and no image is written.
#include <cstdio>
#include <cstring>
#include <string>

#include "../scriptsrc/assembler.h"
#include "../scriptsrc/file_io.h"
#include "platform/encoding.h"

namespace {

const char* const USAGE =
    "usage: engine-asm SOURCE -o IMAGE [--lines NAME]\n"
    "  --lines NAME  give every instruction its source line number and store NAME as the source name\n";

}  // namespace

int main(int argc, char** argv) {
    const char* source = nullptr;
    const char* output = nullptr;
    scriptsrc::AsmOptions options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
            output = argv[++i];
        } else if (!std::strcmp(argv[i], "--lines") && i + 1 < argc) {
            options.lines = true;
            if (!utf8_to_cp932(argv[++i], options.source_name)) {
                std::fprintf(stderr, "engine-asm: the source name has no CP932 form: %s\n", argv[i]);
                return 1;
            }
        } else if (!std::strcmp(argv[i], "--help")) {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (argv[i][0] != '-' && !source) {
            source = argv[i];
        } else {
            std::fputs(USAGE, stderr);
            return 1;
        }
    }
    if (!source || !output) {
        std::fputs(USAGE, stderr);
        return 1;
    }
    std::string text;
    if (!scriptsrc::read_whole_file(source, text)) {
        std::fprintf(stderr, "engine-asm: cannot read %s\n", source);
        return 1;
    }
    const scriptsrc::AsmOutput result = scriptsrc::assemble(text, options);
    if (!result.errors.empty()) {
        for (const scriptsrc::AsmMessage& m : result.errors) {
            if (m.line > 0 && m.column > 0)
                std::fprintf(stderr, "%s:%d:%d: %s\n", source, m.line, m.column, m.text.c_str());
            else if (m.line > 0) std::fprintf(stderr, "%s:%d: %s\n", source, m.line, m.text.c_str());
            else std::fprintf(stderr, "%s: %s\n", source, m.text.c_str());
        }
        return 1;
    }
    if (!scriptsrc::write_whole_file(output, result.image)) {
        std::fprintf(stderr, "engine-asm: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
