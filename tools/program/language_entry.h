#pragma once
#include "program.h"

#include <string>
#include <vector>

// The table of languages between its YAML and its rules: each entry as the
// file gives it (each field missing, something other than a scalar, or its
// text), then the rules that make languages of the entries. read_languages
// parses the YAML into entries; grade's own table has its entries built in
// (languages_export); the fuzz target `languages` gives entries of its own,
// with no text to parse.

enum entry_field {
    field_name,
    field_priority,
    field_files,
    field_shebang_files,
    field_shebang,
    field_compile,
    field_run,
    field_starts,
    field_count,
};

// The fields' keys in the file, indexed by entry_field.
constexpr const char* entry_field_keys[field_count] = {
    "name", "priority", "files", "shebang_files", "shebang", "compile", "run", "starts"};

struct entry_value {
    enum kind { missing, other, scalar };
    kind is = missing;  // `other`: a sequence, a mapping or null
    std::string text;   // a scalar's text; empty for the others
};

struct language_entry {
    std::string key;
    bool mapping = false;  // false: the entry is no mapping of fields
    entry_value fields[field_count];
};

// The entries of the table in the file `path`, as it gives them; false
// with *err when it cannot be read or parsed, or is no mapping.
bool read_language_entries(const std::string& path, std::vector<language_entry>& entries,
                           std::string* err);

// grade's own table (tools/grade/languages.yaml), read by the build
// (languages_export) into a source of programlib's.
std::vector<language_entry> built_language_entries();

// The languages of the entries, in order; false with *err naming the table
// by `name` and the first entry that breaks a rule, or saying there is none.
bool languages_of_entries(const std::vector<language_entry>& entries, const std::string& name,
                          std::vector<language>& langs, std::string* err);
