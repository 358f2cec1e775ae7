// The reader of the table of languages (tools/program/language.cpp, grade's
// and stress's --languages FILE) over arbitrary text, parsed by yaml-cpp as a
// file's text is: no input may end it other than by a refusal naming the
// table, and a table it accepts holds what the tools rely on
// (languages_check.h). The parse is the cost of each run; the reader's own
// rules get many more runs from the target `languages`, which builds tables
// node by node.
#include "fuzz_check.h"
#include "languages_check.h"
#include "program.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<language> langs;
    std::string err;
    const bool ok = read_languages_text(text, "languages.yaml", langs, &err);
    const auto shown = [&] { return fuzz_show(text) + "\n" + (ok ? "read" : err); };
    if (!ok) {
        fuzz_expect_lazy(err.rfind("languages.yaml: ", 0) == 0,
                         "a refusal that does not name the table", shown);
        return 0;
    }
    check_table(langs, shown);
    return 0;
}
