// engine-archive command line: parses the command and its options, runs it, and maps the outcome
// to the exit status (0 done, 1 failed, 2 wrong usage).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive_tool.h"

namespace {

const char USAGE[] =
    "usage: engine-archive list ARCHIVE\n"
    "       engine-archive extract ARCHIVE DIR\n"
    "       engine-archive create (--numbered|--named) [--compress] [--buckets N] ARCHIVE (FILE|DIR|@LIST)...\n"
    "\n"
    "list     prints one line per entry: number or name, size, stored or compressed\n"
    "         (tab-separated; \"unreachable\" marks an entry the engine's lookup misses,\n"
    "         \"out of order\" a record that breaks the sorted order of its bucket and\n"
    "         \"upper case\" a name with upper-case letters: the Windows engine never finds those).\n"
    "extract  writes every entry into DIR: numbered entries as 0001.bin, 0002.bin, ...,\n"
    "         named entries under their names (backslashes become folders).\n"
    "create   writes a numbered archive (entries 1, 2, ... in the order given) or a named one\n"
    "         (entry names are the FILE paths, relative, with backslashes, A-Z lower-cased, in\n"
    "         CP932). --compress compresses each entry that gets shorter. --buckets sets the\n"
    "         bucket count of a named archive (1 to 512; default about one per 8 entries).\n"
    "         A DIR stands for every file below it (names in byte order); @LIST for the paths\n"
    "         in the file LIST, one a line. Warns about a BMP the engine cannot show; refuses\n"
    "         the archive when a name has no CP932 form or is longer than 249 bytes.\n";

int usage_error(const char* message) {
    std::fprintf(stderr, "engine-archive: %s\n%s", message, USAGE);
    return 2;
}

int finish(bool ok, const std::string& error) {
    if (ok) return 0;
    std::fprintf(stderr, "engine-archive: %s\n", error.c_str());
    return 1;
}

int run_create(int argc, char** argv) {
    CreateOptions options;
    bool numbered = false, bucket_option = false;
    int i = 2;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        const char* opt = argv[i];
        if (std::strcmp(opt, "--") == 0) {
            ++i;
            break;
        } else if (std::strcmp(opt, "--numbered") == 0) {
            numbered = true;
        } else if (std::strcmp(opt, "--named") == 0) {
            options.named = true;
        } else if (std::strcmp(opt, "--compress") == 0) {
            options.compress = true;
        } else if (std::strcmp(opt, "--buckets") == 0) {
            if (i + 1 >= argc) return usage_error("--buckets needs a number");
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == 0 || *end != 0 || n < 1 || n > 512) return usage_error("--buckets takes a number from 1 to 512");
            options.buckets = static_cast<uint32_t>(n);
            bucket_option = true;
        } else {
            return usage_error((std::string("unknown option ") + opt).c_str());
        }
    }
    if (numbered == options.named) return usage_error("create needs exactly one of --numbered and --named");
    if (bucket_option && !options.named) return usage_error("--buckets is for named archives");
    if (argc - i < 2) return usage_error("create needs an archive and at least one file");
    options.archive = argv[i++];
    std::vector<std::string> files;
    std::string error;
    if (!gather_create_inputs(std::vector<std::string>(argv + i, argv + argc), files, error)) return finish(false, error);
    return finish(create_archive(options, files, error), error);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage_error("no command");
    const std::string command = argv[1];
    std::string error;
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (command == "list") {
        if (argc != 3) return usage_error("list takes one archive");
        return finish(list_archive(argv[2], error), error);
    }
    if (command == "extract") {
        if (argc != 4) return usage_error("extract takes an archive and a folder");
        return finish(extract_archive(argv[2], argv[3], error), error);
    }
    if (command == "create") return run_create(argc, argv);
    return usage_error(("unknown command " + command).c_str());
}
