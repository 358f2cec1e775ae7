// The rules of the table of languages (tools/program/language.cpp) over
// entries made from arbitrary bytes, with no text to parse: the keys a
// language needs, each a scalar; its source patterns; the priority a whole
// number; the shebang a regular expression, and with its files. A table the
// rules accept must hold what the tools rely on (languages_check.h), as the
// target languages_text checks after a real parse of a file's text (which
// spends most of each run in the parse).
//
// The bytes are fields ended by zero bytes, nine to an entry: its key, then
// name, priority, files, shebang_files, shebang, compile, run and starts. A
// field of the one byte 1 is missing, of the byte 2 something other than a
// scalar; an entry whose key starts with byte 3 is no mapping.
#include "fuzz_check.h"
#include "language_entry.h"
#include "languages_check.h"

#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The fields as pieces of the input, without copying it byte by byte.
    static std::vector<std::string_view> parts;
    parts.clear();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0;;) {
        const std::size_t zero = bytes.find('\0', at);
        parts.push_back(bytes.substr(at, zero == std::string_view::npos ? zero : zero - at));
        if (zero == std::string_view::npos)
            break;
        at = zero + 1;
    }
    std::vector<language_entry> entries;
    constexpr std::size_t per_entry = 1 + field_count;
    entries.reserve(parts.size() / per_entry);
    for (std::size_t at = 0; at + per_entry <= parts.size(); at += per_entry) {
        language_entry& e = entries.emplace_back();
        e.key = parts[at];
        e.mapping = e.key.empty() || e.key[0] != '\x03';
        for (int f = 0; f < field_count && e.mapping; ++f) {
            const std::string_view v = parts[at + 1 + static_cast<std::size_t>(f)];
            e.fields[f].is = v == "\x01"   ? entry_value::missing
                             : v == "\x02" ? entry_value::other
                                           : entry_value::scalar;
            if (e.fields[f].is == entry_value::scalar)
                e.fields[f].text = v;
        }
    }
    std::vector<language> langs;
    std::string err;
    const bool ok = languages_of_entries(entries, "table", langs, &err);
    const auto shown = [&] { return fuzz_show(data, size) + "\n" + (ok ? "read" : err); };
    if (!ok) {
        fuzz_expect_lazy(err.rfind("table: ", 0) == 0, "a refusal that does not name the table",
                         shown);
        return 0;
    }
    fuzz_expect_lazy(langs.size() == entries.size(), "an entry left out of the table read", shown);
    check_table(langs, shown);
    return 0;
}
