// The porting report (--report FILE): everything a game expected that did not work, for a porter
// or a bug report. Game files asked for that do not exist (with the nearest existing name), files
// found only through a different spelling (letter case or normalisation, which a case-sensitive
// system would not forgive) with the commands that rename them, files that have a twin differing
// only in letter case (which Windows cannot hold) with the one used, the porting notes of the subsystems (opcodes without a handler,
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
constexpr size_t REPORT_MAX_FOUND = 20000;   // distinct files found, looked at for twins at the end

struct Respelt {
    std::string host_path;
    unsigned times;
};

struct PortingReport {
    std::mutex lock;
    bool active = false;
    std::map<std::string, unsigned> missing;   // game path (CP932) → times asked
    std::map<std::string, Respelt> respelt;    // game path (CP932) → host path found
    std::map<std::string, std::string> found;  // host path found → the first game path (CP932)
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
    {"image", "images that could not be decoded"},
    {"sound", "sound output"},
    {"damaged", "damaged archive entries refused"},
    {"outside", "reads, writes and programs outside the game refused (--trust-game, --allow-programs)"},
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
    if (host_path && g_report.found.size() < REPORT_MAX_FOUND) g_report.found.emplace(host_path, game_path);
    if (!host_path) {
        count_in(g_report.missing, game_path, 1u);
    } else if (respelt) {
        auto it = g_report.respelt.find(game_path);
        if (it != g_report.respelt.end()) ++it->second.times;
        else if (g_report.respelt.size() < REPORT_MAX_ENTRIES) g_report.respelt[game_path] = {host_path, 1};
    }
}

void note_missing_entry(const char* game_name) {
    std::lock_guard<std::mutex> hold(g_report.lock);
    if (g_report.active) count_in(g_report.missing, game_name, 1u);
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

bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const size_t len = utf8_sequence(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// A host path as a shell word that names the same bytes: '...' for UTF-8 text, and $'...' when a
// component is not UTF-8, with every byte of such a component from 0x80 up (and every control
// character) written \xHH, so that the command can be pasted as it is.
std::string shell_word(const std::string& s) {
    bool plain = valid_utf8(s);
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) plain = false;
    if (plain) {
        std::string out = "'";
        for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }
    std::string out = "$'";
    for (size_t start = 0; start <= s.size();) {
        size_t end = s.find('/', start);
        if (end == std::string::npos) end = s.size();
        const std::string part = s.substr(start, end - start);
        const bool utf8 = valid_utf8(part);
        for (char ch : part) {
            const auto b = static_cast<unsigned char>(ch);
            if (b < 0x20 || b == 0x7F || (b >= 0x80 && !utf8)) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\x%02X", unsigned(b));
                out += esc;
            } else {
                if (b == '\'' || b == '\\') out += '\\';
                out += ch;
            }
        }
        if (end < s.size()) out += '/';
        start = end + 1;
    }
    return out + "'";
}

// A host path in the text report: as it is when it is UTF-8, else as its shell word.
std::string shown_path(const std::string& s) { return valid_utf8(s) ? one_line(s) : shell_word(s); }

// The commands that rename host names to the game's spelling, innermost first so that every
// path is still valid when its command runs.
std::vector<std::string> rename_commands(const std::vector<FilesRename>& renames) {
    std::vector<std::string> out;
    for (auto it = renames.rbegin(); it != renames.rend(); ++it)
        out.push_back("mv -- " + shell_word(it->folder + "/" + it->host_name) + " " +
                      shell_word(it->folder + "/" + it->wanted));
    return out;
}

std::string joined(const std::vector<std::string>& commands) {
    std::string out;
    for (const std::string& c : commands) out += (out.empty() ? "" : " && ") + c;
    return out;
}

// Which code pages the renamed names were found in, "CP1252" or "CP1252, EUC-JP".
std::string code_pages(const std::vector<FilesRename>& renames) {
    std::string out;
    for (const FilesRename& r : renames) {
        if (!r.code_page || out.find(r.code_page) != std::string::npos) continue;
        out += (out.empty() ? "" : ", ") + std::string(r.code_page);
    }
    return out;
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
    std::string how = m.nearest.encoding ? "name in another code page: " + code_pages(m.nearest.misread) : "";
    if (m.nearest.edits > 0) {
        if (!how.empty()) how += ", ";
        how += std::to_string(m.nearest.edits) + (m.nearest.edits == 1 ? " character differs" : " characters differ");
    }
    if (m.nearest.encoding) how += "; rename: " + joined(rename_commands(m.nearest.misread));
    if (!m.nearest.entry.empty())
        return "  nearest: entry " + one_line(m.nearest.entry) + " in " + shown_path(m.nearest.host_path) + " (" +
               (how.empty() ? "the same name" : how) + ")";
    return "  nearest: " + shown_path(m.nearest.host_path) + " (" + how + ")";
}

// A file found whose name (or a folder's) has twins that differ only in letter case or
// normalisation.
struct TwinEntry {
    std::string name;  // the game path (UTF-8)
    std::string used;
    std::vector<std::string> others;
};

bool write_text(const std::string& path, const ShellOptions& options, int status,
                const std::vector<MissingEntry>& missing, const std::vector<TwinEntry>& twins) {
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
    for (const auto& [name, hit] : g_report.respelt) {
        const std::vector<FilesRename> renames = files_respelt_renames(name.c_str(), hit.host_path);
        std::string extra;
        if (!code_pages(renames).empty()) extra += "  name in code page " + code_pages(renames);
        if (!renames.empty()) extra += "  rename: " + joined(rename_commands(renames));
        std::fprintf(f, "  %s -> %s  (%u times)%s\n", one_line(cp932_to_utf8(name)).c_str(),
                     shown_path(hit.host_path).c_str(), hit.times, extra.c_str());
    }
    std::fprintf(f, "\nfiles beside a name that differs only in letter case or normalisation (%zu):\n",
                 twins.size());
    for (const TwinEntry& t : twins) {
        std::string others;
        for (const std::string& o : t.others) others += (others.empty() ? "" : ", ") + shown_path(o);
        std::fprintf(f, "  %s -> used %s; not used: %s\n", one_line(t.name).c_str(), shown_path(t.used).c_str(),
                     others.c_str());
    }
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

// A JSON array of strings.
std::string json_strings(const std::vector<std::string>& items) {
    std::string out = "[";
    for (const std::string& i : items) out += (out.size() > 1 ? ", " : "") + json_string(i);
    return out + "]";
}

bool write_json(const std::string& path, const ShellOptions& options, int status,
                const std::vector<MissingEntry>& missing, const std::vector<TwinEntry>& twins) {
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
        if (m.has_nearest) {
            const std::string pages = code_pages(m.nearest.misread);
            std::fprintf(f,
                         "{\"host_path\": %s, \"host_path_shell\": %s, \"other_code_page\": %s, "
                         "\"code_page\": %s, \"characters_differ\": %u, \"entry\": %s, \"rename\": %s}}",
                         json_string(m.nearest.host_path).c_str(), json_string(shell_word(m.nearest.host_path)).c_str(),
                         m.nearest.encoding ? "true" : "false", pages.empty() ? "null" : json_string(pages).c_str(),
                         m.nearest.edits, m.nearest.entry.empty() ? "null" : json_string(m.nearest.entry).c_str(),
                         json_strings(rename_commands(m.nearest.misread)).c_str());
        } else
            std::fprintf(f, "null}");
        sep = ",\n";
    }
    std::fprintf(f, "%s],\n", missing.empty() ? "" : "\n  ");

    std::fprintf(f, "  \"respelt_files\": [");
    sep = "\n";
    for (const auto& [name, hit] : g_report.respelt) {
        const std::vector<FilesRename> renames = files_respelt_renames(name.c_str(), hit.host_path);
        const std::string pages = code_pages(renames);
        std::fprintf(f,
                     "%s    {\"name\": %s, \"host_path\": %s, \"host_path_shell\": %s, \"times\": %u, "
                     "\"code_page\": %s, \"rename\": %s}",
                     sep, json_string(cp932_to_utf8(name)).c_str(), json_string(hit.host_path).c_str(),
                     json_string(shell_word(hit.host_path)).c_str(), hit.times,
                     pages.empty() ? "null" : json_string(pages).c_str(),
                     json_strings(rename_commands(renames)).c_str());
        sep = ",\n";
    }
    std::fprintf(f, "%s],\n", g_report.respelt.empty() ? "" : "\n  ");

    std::fprintf(f, "  \"twin_files\": [");
    sep = "\n";
    for (const TwinEntry& t : twins) {
        std::fprintf(f, "%s    {\"name\": %s, \"used\": %s, \"not_used\": %s}", sep, json_string(t.name).c_str(),
                     json_string(t.used).c_str(), json_strings(t.others).c_str());
        sep = ",\n";
    }
    std::fprintf(f, "%s],\n", twins.empty() ? "" : "\n  ");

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
    files_set_missing_entry_observer(note_missing_entry);
    script_set_error_observer(note_error);
    port_note_set_observer(note_port);
}

bool porting_report_write(const std::string& path, const ShellOptions& options, int status) {
    files_set_lookup_observer(nullptr);
    files_set_missing_entry_observer(nullptr);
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
        m.has_nearest = name[0] == '*' ? files_nearest_entry(name.c_str(), m.nearest)
                                       : files_nearest(name.c_str(), m.nearest, folders);
        missing.push_back(std::move(m));
    }
    // Names that differ only in letter case cannot both exist on Windows: the game's author had
    // one of them; say which one this run used.
    std::vector<TwinEntry> twins;
    for (const auto& [host, game] : g_report.found) {
        std::vector<std::string> others = files_twins(host, folders);
        if (!others.empty() && twins.size() < REPORT_MAX_ENTRIES)
            twins.push_back({cp932_to_utf8(game), host, std::move(others)});
    }
    files_nearest_cache_free(folders);
    const bool text_ok = write_text(path, options, status, missing, twins);
    const bool json_ok = write_json(path + ".json", options, status, missing, twins);
    return text_ok && json_ok;
}
