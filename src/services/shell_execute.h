// Shell execute (op 77): opening documents, folders and URLs with the desktop's handler and
// starting programs, without a shell and without waiting for them.
#pragma once
#include <string>
#include <vector>

// Results as Windows' shell execute gives them: above 32 is success.
constexpr int SHELL_OK = 42;
constexpr int SE_ERR_FNF = 2;            // the file (program or document) was not found
constexpr int SE_ERR_PNF = 3;            // the working directory was not found
constexpr int SE_ERR_ACCESSDENIED = 5;   // the file exists but cannot be run (permissions, format)
constexpr int SE_ERR_OOM = 8;            // no process could be made, or the command line is too long
constexpr int SE_ERR_NOASSOC = 31;       // nothing opens it: an unknown verb, or no xdg-open
constexpr size_t SHELL_COMMAND_MAX = 2047;  // bytes of the command line without its terminator

// The arguments of a parameter string as Windows' command-line rules split them: blanks separate
// arguments outside double quotes; 2n backslashes before a quote give n backslashes and the quote
// opens or closes quoting, 2n + 1 give n backslashes and a literal quote; backslashes elsewhere are
// literal; inside quotes, each further pair of quotes after a closing one gives a literal quote.
// CP932 double-byte characters are taken whole (their second byte can be 0x5C).
std::vector<std::string> split_command_arguments(const std::string& params);

// Starts the program (host path) with the arguments (argv[0] is the program path) in `workdir`
// (empty: the current folder), in its own session, with no descriptor of the engine's but the
// standard three. Returns SHELL_OK once the program runs, else an SE_ERR code. The engine does
// not wait for the program and no zombie remains: an intermediate process that exits at once is
// reaped here, the program itself is adopted by init.
int shell_spawn(const std::string& program, const std::vector<std::string>& args, const std::string& workdir);

// Op 77 with its operands (CP932): the command line is split at its first space into the file and
// its parameters. A URL, a folder or a document is handed to xdg-open (parameters are not passed
// on); an executable file is started with the parameters split as above. The file is looked for
// as a game path in the directory operand, then as a game path from the game folder, then (a bare
// name) on $PATH. The directory operand, a game path, is the working directory when given.
// Web and mail URLs and what lies inside the game folder open freely; anything else gives
// SE_ERR_ACCESSDENIED and a porting note unless programs are allowed.
int shell_execute(const char* verb, const char* command_line, const char* directory);
// Whether a game may start programs, documents and URL handlers outside its folder. Process-wide;
// off until the player allows it. Without file confinement (files_set_confined) they are allowed.
void shell_set_programs_allowed(bool allowed);
