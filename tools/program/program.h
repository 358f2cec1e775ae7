#pragma once
#include "box.h"

#include <regex>
#include <string>
#include <vector>

// A program as an organiser gives it to grade or stress: an executable, a
// source file, or a folder of one program's sources, whose language comes
// from the table of languages; its files laid out in the box's scratch
// folder, and its sources compiled in a box of their own.

// ---- paths (program.cpp)

// A path made absolute, whether or not it exists yet.
std::string absolute(const std::string& p);
// The folder of the running program.
std::string self_dir();
bool is_folder(const std::string& path);
// The names in `dir`, sorted; none when it cannot be read.
std::vector<std::string> sorted_entries(const std::string& dir);

// ---- the table of languages (language.cpp)

// One entry of the table of languages, in the problem format's form
// (languages.yaml): a program is of the language whose `files` patterns
// match most of its files, the highest priority among ties; a file that
// matches `shebang_files` counts only when its first line matches `shebang`.
struct language {
    std::string key, name;
    long priority = 0;
    std::vector<std::string> files, shebang_files;  // glob patterns
    std::string shebang;                            // a regular expression
    std::regex shebang_re;
    std::string compile, run;  // commands; compile may be empty
    // A command that starts the runtime as `run` does and ends at once (may
    // be empty): where memory is limited per process, grade first sees that
    // it starts at the memory limit.
    std::string starts;
};

// False with *err naming the file and the language.
bool read_languages(const std::string& path, std::vector<language>& langs, std::string* err);
// The same from the text of a table, named `name` in *err.
bool read_languages_text(const std::string& text, const std::string& name,
                         std::vector<language>& langs, std::string* err);
// The table of the file `path`, or for "" grade's own
// (tools/grade/languages.yaml, built into the tools), named in *err by
// own_languages_name.
bool load_languages(const std::string& path, std::vector<language>& langs, std::string* err);
inline constexpr const char* own_languages_name = "tools/grade/languages.yaml";
// The language of the program made of the files `names` in `dir`, and its
// source files, sorted; nullptr when no language claims any.
const language* detect_language(const std::vector<language>& langs, const std::string& dir,
                                const std::vector<std::string>& names,
                                std::vector<std::string>& sources);
// The source file that starts the program: the only one, else one named
// main.*, else the first by name.
std::string main_file(const std::vector<std::string>& sources);
// A command of the table split into words as a shell would, with {files},
// {binary}, {mainfile}, {mainclass}, {Mainclass} and {memlim} filled in;
// {path}, the place of the files, is left for the box to fill.
bool expand_command(const std::string& templ, const std::vector<std::string>& sources,
                    long memlim_mb, std::vector<std::string>& argv, std::string* err);

// ---- one program (program.cpp)

struct program_files {
    std::string path;                // the program as given, made absolute
    const language* lang = nullptr;  // nullptr for an executable
    std::vector<std::string> sources;
    box_command compile;  // no words when there is nothing to compile
    box_command cmd;      // how each run starts it
    bool compile_failed = false;
    std::string compile_why;      // how the compile ended: "exit 1", "time limit (CPU)"
    std::string compile_message;  // the compiler's first 4096 bytes of messages
};

// What a compiler gets unless told otherwise: more than a graded run.
box_limits default_compile_limits();

// Fills p.path, p.lang and p.sources for the program at `path`: an
// executable, a source file of a known language, or a folder of one
// program's sources. False with *why when it is none of these.
bool find_program(const std::vector<language>& langs, const std::string& path, program_files& p,
                  std::string* why);

// A source's commands from its language's entry for a memory limit of
// `memlim_mb`: false with *err when a command cannot be made, or the
// compiler or interpreter is not installed (`name` names the program in
// that message). Nothing for an executable. What the table asks for is
// checked so before any box is made.
bool program_commands(const std::string& name, long memlim_mb, program_files& p, std::string* err);

// The program's files in the box's scratch folder (under names made from
// `index`), and its commands: an executable as it is; sources with the
// language's commands for a memory limit of `memlim_mb`, compiled (when the
// language compiles) in a box of their own, whose result each run starts.
// False with *err when a file cannot be copied, a command cannot be made,
// or the compiler or interpreter is not installed (`name` names the
// program in that message).
bool lay_out_program(const box_setup& box, const std::string& name, long memlim_mb, int index,
                     program_files& p, std::string* err);

// Whether a compile that is over failed: ended by a limit or a signal, or
// with an exit status other than 0 (not when it was stopped).
bool compile_failed(const run_outcome& o);

// Takes the compile that is over in p: p.compile_failed, p.compile_why and
// p.compile_message.
void take_compile(const run_outcome& o, program_files& p);

// Where no cgroup limits the box's tree, whether the runtime of language
// `l` starts (its `starts` command) in a box of `lim`: *least is 0 when it
// does (or there is nothing to see), else the least memory limit, in MB, at
// which it does (up to 16384; -1 for none). False with *err when the box
// could not be used.
bool runtime_starts(const box_setup& box, const box_limits& lim, const language& l, long* least,
                    std::string* err);

// Compiles p (if it has anything to compile) in one box, and takes what
// came of it. False with *err when the box could not be used.
bool compile_program(const box_setup& box, const box_limits& lim, program_files& p,
                     std::string* err);

// The compiler's first lines, as the tools show them: ten at most, each
// made printable, then how many more there were and `where` they are
// ("in the JSON and the page"; empty for nowhere).
std::string compile_lines(const program_files& p, const std::string& where);
