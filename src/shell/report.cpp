// The porting report (--report FILE): everything a game expected that did not work, for a porter
// or a bug report. Game files asked for that do not exist (with the nearest existing name), files
// found only through a different spelling (letter case or normalisation, which a case-sensitive
// system would not forgive), the porting notes of the subsystems (opcodes without a handler,
// sounds and movies that could not be decoded, substituted font faces, plug-ins that could not be
// loaded) and the error reports shown. Written as text to FILE and as JSON to FILE.json.
// Lookups and notes arrive from the main, the sound streaming and the movie threads, so the record
// has its own lock.

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/encoding.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/shell.h"
#include "textfeed/textfeed.h"

namespace {

constexpr size_t REPORT_MAX_ENTRIES = 1000;  // per list: a runaway script must not fill the disk

struct Respelt {
    std::string host_path;
    unsigned times;
};

struct PortingReport {
    std::mutex lock;
    bool active = false;
    std::map<std::string, unsigned> missing;   // game path (CP932) → times asked
    std::map<std::string, Respelt> respelt;    // game path (CP932) → host path found
    // category → detail (UTF-8) → times noted
    std::map<std::string, std::map<std::string, unsigned>> notes;
    std::vector<std::string> errors;           // the first reports, UTF-8
    unsigned error_count = 0;
    std::vector<std::string> startup_found;    // start-up files that exist
};

PortingReport g_report;

// The known note categories in the order and with the headings of the report; a category no
// subsystem is known to use still appears, after these, under its own name.
struct NoteSection {
    const char* category;
    const char* heading;
};
constexpr NoteSection NOTE_SECTIONS[] = {
    {"opcode", "opcodes without a handler"},
    {"codec", "sounds that could not be decoded"},
    {"movie", "movies that could not be played"},
    {"font", "font faces substituted (asked -> used)"},
    {"plugin", "plug-ins that could not be loaded"},
    {"start", "start-up failures"},
    {"end", "how the run ended, when not by the game"},
};

bool known_category(const std::string& c) {
    for (const NoteSection& s : NOTE_SECTIONS)
        if (c == s.category) return true;
    return false;
}

// Start-up files the engine probes for in turn: a missing one whose alternative was found is no
// fault of the game (the scripts come from initial.ksb or initial.kxp; the settings from config.txt
// or entry 2 of initial.kxp).
struct StartupAlternative {
    const char* file;
    const char* alternative;
};
constexpr StartupAlternative STARTUP_ALTERNATIVES[] = {
    {"initial.ksb", "initial.kxp"},
    {"initial.kxp", "initial.ksb"},
    {"config.txt", "initial.kxp"},
};

bool is_startup_file(const std::string& name) {
    for (const StartupAlternative& a : STARTUP_ALTERNATIVES)
        if (name == a.file) return true;
    return false;
}

bool alternative_found(const std::string& name) {
    for (const StartupAlternative& a : STARTUP_ALTERNATIVES) {
        if (name != a.file) continue;
        for (const std::string& found : g_report.startup_found)
            if (found == a.alternative) return true;
    }
    return false;
}

template <typename Map, typename Value>
void count_in(Map& map, const std::string& key, Value first) {
    auto it = map.find(key);
    if (it != map.end()) ++it->second;
    else if (map.size() < REPORT_MAX_ENTRIES) map.emplace(key, first);
}

void note_lookup(const char* game_path, const char* host_path, bool respelt) {
    std::lock_guard<std::mutex> hold(g_report.lock);
    if (!g_report.active) return;
    if (host_path && is_startup_file(game_path)) g_report.startup_found.push_back(game_path);
    if (!host_path) {
        count_in(g_report.missing, game_path, 1u);
    } else if (respelt) {
        auto it = g_report.respelt.find(game_path);
        if (it != g_report.respelt.end()) ++it->second.times;
        else if (g_report.respelt.size() < REPORT_MAX_ENTRIES) g_report.respelt[game_path] = {host_path, 1};
    }
}

void note_port(const char* category, const char* detail_utf8) {
    std::lock_guard<std::mutex> hold(g_report.lock);
    if (!g_report.active) return;
    auto& details = g_report.notes[category];
    count_in(details, detail_utf8, 1u);
}

void note_error(const char* text_cp932) {
    std::lock_guard<std::mutex> hold(g_report.lock);
    if (!g_report.active) return;
    ++g_report.error_count;
    if (g_report.errors.size() < REPORT_MAX_ENTRIES) g_report.errors.push_back(cp932_to_utf8(text_cp932));
}

// One line of text: line feeds written as \n so that every entry stays on its line.
std::string one_line(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c != '\r') out += c;
    }
    return out;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte does not start one.
size_t utf8_sequence(const std::string& s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    const auto c = len > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
    // Overlong three- and four-byte forms, surrogates and values beyond U+10FFFF.
    if (len == 3 && ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0))) return 0;
    if (len == 4 && ((b == 0xF0 && c < 0x90) || (b == 0xF4 && c >= 0x90))) return 0;
    return len;
}

// A JSON string literal. Host paths may hold bytes that are not UTF-8 (names stored in CP932);
// each such byte becomes U+FFFD so that the document stays valid.
std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t len = utf8_sequence(s, i);
        if (len == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (b == '"' || b == '\\') {
            out += '\\';
            out += char(b);
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b < 0x20 || b == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(b));
            out += esc;
        } else {
            out.append(s, i, len);
        }
        i += len;
    }
    return out + "\"";
}

// What the report says about one missing file: the nearest existing name, when there is one.
struct MissingEntry {
    std::string name;  // UTF-8
    unsigned times;
    bool has_nearest;
    FilesNearest nearest;
};

std::string nearest_text(const MissingEntry& m) {
    if (!m.has_nearest) return "";
    std::string how = m.nearest.encoding ? "name in another code page" : "";
    if (m.nearest.edits > 0) {
        if (!how.empty()) how += ", ";
        how += std::to_string(m.nearest.edits) + (m.nearest.edits == 1 ? " character differs" : " characters differ");
    }
    return "  nearest: " + one_line(m.nearest.host_path) + " (" + how + ")";
}

bool write_text(const std::string& path, const ShellOptions& options, int status,
                const std::vector<MissingEntry>& missing) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "engine porting report\n\n");
    std::fprintf(f, "game folder: %s\n", options.game_dir.c_str());
    std::fprintf(f, "caption: %s\n", one_line(cp932_to_utf8(g_settings.caption)).c_str());
    std::fprintf(f, "screen: %d x %d, global integers %u, global texts %u\n", g_settings.width,
                 g_settings.height, g_settings.g_count, g_settings.s_count);
    std::fprintf(f, "frames: %u, exit status: %d\n", g_frame.frame, status);
    if (!options.text_feed.empty()) std::fprintf(f, "text feed messages sent: %u\n", g_textfeed.sent);

    std::fprintf(f, "\nfiles asked for that do not exist (%zu):\n", missing.size());
    for (const MissingEntry& m : missing)
        std::fprintf(f, "  %s  (%u times)%s\n", one_line(m.name).c_str(), m.times, nearest_text(m).c_str());
    std::fprintf(f, "\nfiles found only under another spelling; rename them to match (%zu):\n",
                 g_report.respelt.size());
    for (const auto& [name, hit] : g_report.respelt)
        std::fprintf(f, "  %s -> %s  (%u times)\n", one_line(cp932_to_utf8(name)).c_str(),
                     one_line(hit.host_path).c_str(), hit.times);
    auto section = [&](const std::string& heading, const std::map<std::string, unsigned>& details) {
        std::fprintf(f, "\n%s (%zu):\n", heading.c_str(), details.size());
        for (const auto& [detail, times] : details)
            std::fprintf(f, "  %s  (%u times)\n", one_line(detail).c_str(), times);
    };
    static const std::map<std::string, unsigned> none;
    for (const NoteSection& s : NOTE_SECTIONS) {
        auto it = g_report.notes.find(s.category);
        section(s.heading, it != g_report.notes.end() ? it->second : none);
    }
    for (const auto& [category, details] : g_report.notes)
        if (!known_category(category)) section("other notes: " + category, details);
    std::fprintf(f, "\nerror reports (%u):\n", g_report.error_count);
    for (const std::string& e : g_report.errors) std::fprintf(f, "  %s\n", one_line(e).c_str());
    bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

bool write_json(const std::string& path, const ShellOptions& options, int status,
                const std::vector<MissingEntry>& missing) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "{\n  \"report\": \"engine porting report\",\n  \"version\": 1,\n");
    std::fprintf(f, "  \"game_folder\": %s,\n", json_string(options.game_dir).c_str());
    std::fprintf(f, "  \"caption\": %s,\n", json_string(cp932_to_utf8(g_settings.caption)).c_str());
    std::fprintf(f, "  \"screen\": {\"width\": %d, \"height\": %d},\n", g_settings.width, g_settings.height);
    std::fprintf(f, "  \"global_integers\": %u,\n  \"global_texts\": %u,\n", g_settings.g_count, g_settings.s_count);
    std::fprintf(f, "  \"frames\": %u,\n  \"exit_status\": %d,\n", g_frame.frame, status);
    std::fprintf(f, "  \"text_feed_messages\": %u,\n", g_textfeed.sent);

    std::fprintf(f, "  \"missing_files\": [");
    const char* sep = "\n";
    for (const MissingEntry& m : missing) {
        std::fprintf(f, "%s    {\"name\": %s, \"times\": %u, \"nearest\": ", sep, json_string(m.name).c_str(), m.times);
        if (m.has_nearest)
            std::fprintf(f, "{\"host_path\": %s, \"other_code_page\": %s, \"characters_differ\": %u}}",
                         json_string(m.nearest.host_path).c_str(), m.nearest.encoding ? "true" : "false",
                         m.nearest.edits);
        else
            std::fprintf(f, "null}");
        sep = ",\n";
    }
    std::fprintf(f, "%s],\n", missing.empty() ? "" : "\n  ");

    std::fprintf(f, "  \"respelt_files\": [");
    sep = "\n";
    for (const auto& [name, hit] : g_report.respelt) {
        std::fprintf(f, "%s    {\"name\": %s, \"host_path\": %s, \"times\": %u}", sep,
                     json_string(cp932_to_utf8(name)).c_str(), json_string(hit.host_path).c_str(), hit.times);
        sep = ",\n";
    }
    std::fprintf(f, "%s],\n", g_report.respelt.empty() ? "" : "\n  ");

    // Every known category is present, empty or not, so that readers need no existence checks.
    std::vector<std::string> categories;
    for (const NoteSection& s : NOTE_SECTIONS) categories.push_back(s.category);
    for (const auto& [category, details] : g_report.notes)
        if (!known_category(category)) categories.push_back(category);
    std::fprintf(f, "  \"notes\": {");
    const char* csep = "\n";
    for (const std::string& category : categories) {
        std::fprintf(f, "%s    %s: [", csep, json_string(category).c_str());
        auto it = g_report.notes.find(category);
        sep = "";
        if (it != g_report.notes.end()) {
            for (const auto& [detail, times] : it->second) {
                std::fprintf(f, "%s{\"detail\": %s, \"times\": %u}", sep, json_string(detail).c_str(), times);
                sep = ", ";
            }
        }
        std::fprintf(f, "]");
        csep = ",\n";
    }
    std::fprintf(f, "\n  },\n");

    std::fprintf(f, "  \"error_count\": %u,\n  \"errors\": [", g_report.error_count);
    sep = "\n";
    for (const std::string& e : g_report.errors) {
        std::fprintf(f, "%s    %s", sep, json_string(e).c_str());
        sep = ",\n";
    }
    std::fprintf(f, "%s]\n}\n", g_report.errors.empty() ? "" : "\n  ");
    bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

}  // namespace

void porting_report_start() {
    {
        std::lock_guard<std::mutex> hold(g_report.lock);
        g_report.active = true;
    }
    files_set_lookup_observer(note_lookup);
    script_set_error_observer(note_error);
    port_note_set_observer(note_port);
}

bool porting_report_write(const std::string& path, const ShellOptions& options, int status) {
    files_set_lookup_observer(nullptr);
    script_set_error_observer(nullptr);
    port_note_set_observer(nullptr);
    std::lock_guard<std::mutex> hold(g_report.lock);
    g_report.active = false;
    // The nearest names are looked for once, at the end: a file the game created meanwhile counts.
    std::vector<MissingEntry> missing;
    FilesNearestCache* folders = files_nearest_cache_create();
    for (const auto& [name, times] : g_report.missing) {
        if (alternative_found(name)) continue;
        MissingEntry m{cp932_to_utf8(name), times, false, {}};
        m.has_nearest = files_nearest(name.c_str(), m.nearest, folders);
        missing.push_back(std::move(m));
    }
    files_nearest_cache_free(folders);
    const bool text_ok = write_text(path, options, status, missing);
    const bool json_ok = write_json(path + ".json", options, status, missing);
    return text_ok && json_ok;
}
