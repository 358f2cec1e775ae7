// Run by the build: reads grade's own table of languages
// (tools/grade/languages.yaml) into its entries, as read_languages would,
// and writes them as a C++ source of programlib's, so that a run of grade
// or stress without --languages parses no YAML. The rules are applied to
// the entries when the tools take them, as to any table's.
//   languages_export TABLE.yaml OUT.cpp
#include "language_entry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// `text` as a C++ string literal: every byte but plain printable ones as a
// three-digit octal escape, which no following character can extend.
std::string literal(const std::string& text) {
    std::string s = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '"' && c != '\\' && c != '?') {
            s += c;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", u);
            s += esc;
        }
    }
    return s + "\"";
}

const char* kind_name(entry_value::kind k) {
    switch (k) {
    case entry_value::missing:
        return "entry_value::missing";
    case entry_value::other:
        return "entry_value::other";
    case entry_value::scalar:
        return "entry_value::scalar";
    }
    return "entry_value::missing";
}

std::string source_of(const std::vector<language_entry>& entries, const char* table) {
    std::string s = "// Made by the build (languages_export) from " + std::string(table) +
                    ".\n#include \"language_entry.h\"\n\n"
                    "std::vector<language_entry> built_language_entries() {\n"
                    "    std::vector<language_entry> entries(" +
                    std::to_string(entries.size()) + ");\n";
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const language_entry& e = entries[k];
        const std::string at = "    entries[" + std::to_string(k) + "]";
        s += at + ".key = " + literal(e.key) + ";\n";
        s += at + ".mapping = " + (e.mapping ? "true" : "false") + ";\n";
        for (int f = 0; f < field_count; ++f)
            if (e.fields[f].is != entry_value::missing)
                s += at + ".fields[" + std::to_string(f) + "] = {" + kind_name(e.fields[f].is) +
                     ", " + literal(e.fields[f].text) + "};\n";
    }
    return s + "    return entries;\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: languages_export TABLE.yaml OUT.cpp\n", stderr);
        return 2;
    }
    std::vector<language_entry> entries;
    std::string why;
    if (!read_language_entries(argv[1], entries, &why)) {
        std::fprintf(stderr, "languages_export: %s\n", why.c_str());
        return 1;
    }
    const std::string text = source_of(entries, argv[1]);
    std::FILE* out = std::fopen(argv[2], "w");
    const bool written = out != nullptr && std::fputs(text.c_str(), out) >= 0;
    if (out == nullptr || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "languages_export: cannot write %s: %s\n", argv[2],
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
