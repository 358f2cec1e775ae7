#pragma once
// What the tools rely on in a table of languages that was read, for both
// fuzz targets of its reader (languages, languages_text): each language has
// source patterns, a shebang only with its files, a command that cannot be
// expanded says why, and detection picks sources among the program's files
// only.
#include "fuzz_check.h"
#include "program.h"

#include <algorithm>
#include <string>
#include <vector>

template <typename Detail>
NOT_STEERING void check_table(const std::vector<language>& langs, const Detail& shown) {
    fuzz_expect_lazy(!langs.empty(), "a table read with no language", shown);
    const std::vector<std::string> names = {"main.c", "code.py", "Main.java", "x.pas", "b.cc"};
    for (const language& l : langs) {
        fuzz_expect_lazy(!l.files.empty(), "a language read without a source pattern", shown);
        fuzz_expect_lazy(l.shebang.empty() == l.shebang_files.empty(),
                         "a shebang read without its files, or files without it", shown);
        for (const std::string* cmd : {&l.run, &l.compile}) {
            std::vector<std::string> argv;
            std::string why;
            if (!cmd->empty() && !expand_command(*cmd, names, 64, argv, &why))
                fuzz_expect_lazy(!why.empty(), "a command refused without a reason", shown);
        }
    }
    // Detection by the table's patterns and first lines, on files that are
    // not there (a first line read as empty).
    std::vector<std::string> sources;
    const language* found = detect_language(langs, "/nonexistent", names, sources);
    fuzz_expect_lazy(found != nullptr || sources.empty(), "sources without a language", shown);
    for (const std::string& s : sources)
        fuzz_expect_lazy(std::find(names.begin(), names.end(), s) != names.end(),
                         "a source that is none of the program's files", shown);
}
