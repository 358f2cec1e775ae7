// The table of languages, in the problem format's form (languages.yaml):
// which files make a program of each language, how it is compiled and run.
#include "language_entry.h"
#include "program.h"

#include "os.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fnmatch.h>
#include <fstream>
#include <regex>
#include <yaml-cpp/yaml.h>

namespace {

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> w;
    std::string cur;
    for (const char c : s + " ")
        if (c == ' ' || c == '\t') {
            if (!cur.empty())
                w.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    return w;
}

bool matches_any(const std::vector<std::string>& globs, const std::string& name) {
    for (const std::string& g : globs)
        if (fnmatch(g.c_str(), name.c_str(), FNM_PERIOD) == 0)
            return true;
    return false;
}

// The start of a file's first line that a shebang is matched against: the
// line, or its first 4096 bytes when it is longer (the kernel itself reads
// no more than 256 of an interpreter line). A contestant's file of one long
// line is not read whole into memory, nor is a pattern matched over it.
constexpr std::size_t first_line_max = 4096;

std::string first_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line(first_line_max, '\0');
    in.read(line.data(), static_cast<std::streamsize>(line.size()));
    line.resize(static_cast<std::size_t>(in.gcount()));
    const std::size_t end = line.find('\n');
    if (end != std::string::npos)
        line.resize(end);
    return line;
}

// A file counts for a language when it is one of its sources and, where the
// language claims only some of those by their first line, has that line.
bool evidence(const language& l, const std::string& dir, const std::string& name) {
    if (!matches_any(l.files, name))
        return false;
    if (l.shebang.empty() || !matches_any(l.shebang_files, name))
        return true;
    return std::regex_search(first_line(dir + "/" + name), l.shebang_re);
}

// `pattern` compiled with `flags`; false with the library's reason in *why
// and its kind in *code (the library reports a bad expression by throwing).
bool compile_regex(const std::string& pattern, std::regex::flag_type flags, std::regex& re,
                   std::regex_constants::error_type* code, std::string* why) {
    try {
        re = std::regex(pattern, flags);
        return true;
    } catch (const std::regex_error& e) {
        *code = e.code();
        *why = e.what();
        return false;
    }
}

// A shebang compiled as ECMAScript, to be matched in time polynomial in the
// line's length where it can be: the standard library's default matcher
// backtracks, exponentially in patterns such as `^#*****...`, and recurses
// once a byte of the line (a first line of 100,000 bytes overflowed the
// stack). Only a pattern with a back-reference needs the backtracking
// matcher (the library refuses one in polynomial mode), and gets it. Either
// matcher finds a match where the other does.
bool compile_shebang(const std::string& pattern, std::regex& re, std::string* why) {
    std::regex_constants::error_type code{};
#if defined(__GLIBCXX__)
    if (compile_regex(pattern, std::regex::ECMAScript | std::regex_constants::__polynomial, re,
                      &code, why))
        return true;
    if (code != std::regex_constants::error_complexity)
        return false;
#endif
    return compile_regex(pattern, std::regex::ECMAScript, re, &code, why);
}

// The longest shebang pattern taken.
constexpr std::size_t shebang_max = 1000;

// One entry of the table by the rules; false with *err naming the key.
bool language_of(const language_entry& e, language& l, std::string* err) {
    const std::string& key = e.key;
    l.key = key;
    if (!e.mapping) {
        *err = "language " + key + " is not a mapping";
        return false;
    }
    for (const entry_field needed : {field_name, field_priority, field_files, field_run})
        if (e.fields[needed].is != entry_value::scalar) {
            *err = "language " + key + " has no " + entry_field_keys[needed];
            return false;
        }
    // The fields a language may go without are taken as text whatever they are.
    const auto text = [&e](entry_field f) -> const std::string& { return e.fields[f].text; };
    l.name = text(field_name);
    l.files = words(text(field_files));
    if (l.files.empty()) {
        *err = "language " + key + " has no file patterns";
        return false;
    }
    l.run = text(field_run);
    l.compile = text(field_compile);
    l.starts = text(field_starts);
    l.shebang_files = words(text(field_shebang_files));
    l.shebang = text(field_shebang);
    if (l.shebang.empty() != l.shebang_files.empty()) {
        *err = "language " + key + ": shebang and shebang_files go together";
        return false;
    }
    const std::string& p = text(field_priority);
    const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), l.priority);
    if (ec != std::errc() || end != p.data() + p.size()) {
        *err = "language " + key + ": the priority '" + p + "' is not a whole number";
        return false;
    }
    if (l.shebang.empty())
        return true;
    // The standard library compiles an expression by recursion: 60,000
    // nested brackets overflowed the stack. No shebang needs a thousand.
    if (l.shebang.size() > shebang_max) {
        *err = "language " + key + ": the shebang is " + std::to_string(l.shebang.size()) +
               " characters long; at most " + std::to_string(shebang_max) + " are taken";
        return false;
    }
    // The standard library's compiler of expressions overflows on a count or
    // a back-reference past its int: no number of ten digits is given to it.
    for (std::size_t at = 0, run = 0; at < l.shebang.size(); ++at) {
        run = std::isdigit(static_cast<unsigned char>(l.shebang[at])) != 0 ? run + 1 : 0;
        if (run == 10) {
            *err = "language " + key + ": the shebang '" + l.shebang +
                   "' holds a number of ten digits or more";
            return false;
        }
    }
    std::string why;
    if (!compile_shebang(l.shebang, l.shebang_re, &why)) {
        *err = "language " + key + ": the shebang '" + l.shebang + "' is no regular expression (" +
               why + ")";
        return false;
    }
    return true;
}

// An entry of the parsed table as it stands. Each field is the value of
// the first key that is a scalar of its name, as yaml-cpp's n[name] finds
// it, taken in one pass over the keys (a lookup by name walks them all and
// makes a node and a string for each).
language_entry entry_of(const std::string& key, const YAML::Node& n) {
    language_entry e;
    e.key = key;
    e.mapping = n.IsMap();
    if (!e.mapping)
        return e;
    for (const auto& pair : n) {
        if (!pair.first.IsScalar())
            continue;
        const std::string& name = pair.first.Scalar();
        for (int f = 0; f < field_count; ++f)
            if (e.fields[f].is == entry_value::missing && name == entry_field_keys[f]) {
                const bool scalar = pair.second.IsScalar();
                e.fields[f].is = scalar ? entry_value::scalar : entry_value::other;
                e.fields[f].text = scalar ? pair.second.Scalar() : "";
                break;
            }
    }
    return e;
}

// Splits a command into words as a shell would (blanks; single quotes;
// double quotes with \" and \\; a backslash before any character), without
// any other expansion.
bool split_command(const std::string& s, std::vector<std::string>& out, std::string* err) {
    std::string cur;
    bool in_word = false;
    char quote = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        const char c = s[k];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                cur += c;
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else if (c == '\\' && k + 1 < s.size() && (s[k + 1] == '"' || s[k + 1] == '\\'))
                cur += s[++k];
            else
                cur += c;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word)
                out.push_back(cur);
            cur.clear();
            in_word = false;
        } else {
            in_word = true;
            if (c == '\'' || c == '"')
                quote = c;
            else if (c == '\\' && k + 1 < s.size())
                cur += s[++k];
            else
                cur += c;
        }
    }
    if (quote != 0) {
        *err = "an unclosed quote in '" + s + "'";
        return false;
    }
    if (in_word)
        out.push_back(cur);
    return true;
}

// The placeholders a command may hold.
const char* const placeholders[] = {"{files}",     "{binary}", "{mainfile}", "{mainclass}",
                                    "{Mainclass}", "{memlim}", "{path}"};

// A language's compile and run commands split as they will be, and every
// placeholder in them one of the table's: false with *err naming the
// language and the key, and the placeholder unknown.
bool commands_well_formed(const language& l, std::string* err) {
    const std::pair<const char*, const std::string*> keys[] = {{"compile", &l.compile},
                                                               {"run", &l.run}};
    for (const auto& [key, command] : keys) {
        // Where a refusal is, made only for one.
        const auto at = [&l, key = key] {
            return "language " + l.key + " (" + l.name + "), " + key + ": ";
        };
        std::vector<std::string> words;
        if (!split_command(*command, words, err)) {
            *err = at() + *err;
            return false;
        }
        for (std::size_t open = command->find('{'); open != std::string::npos;
             open = command->find('{', open + 1)) {
            const std::size_t close = command->find('}', open);
            const std::string name =
                command->substr(open, close == std::string::npos ? close : close - open + 1);
            bool known = false;
            for (const char* p : placeholders)
                known |= name == p;
            if (!known) {
                std::string all;
                for (const char* p : placeholders)
                    all += (all.empty() ? "" : " ") + std::string(p);
                *err = at() + "unknown placeholder " + name + " in '" + *command +
                       "' (known: " + all + ")";
                return false;
            }
        }
    }
    return true;
}

struct placeholder {
    const char* name;
    std::string value;
};

// Each placeholder of `w` filled in, in one pass from left to right: what a
// value brings in (a file's name, a class's) is never read as a placeholder.
// Each name starts with '{': only there is the table looked through.
std::string filled(const std::string& w, const std::vector<placeholder>& table) {
    std::string out;
    for (std::size_t at = 0; at < w.size();) {
        const placeholder* hit = nullptr;
        for (const placeholder& p : table)
            if (w[at] == '{' && w.compare(at, std::strlen(p.name), p.name) == 0) {
                hit = &p;
                break;
            }
        if (hit == nullptr) {
            out += w[at++];
            continue;
        }
        out += hit->value;
        at += std::strlen(hit->name);
    }
    return out;
}

// The entries of a parsed table; *err names it by `name`.
bool entries_of_root(const YAML::Node& root, const std::string& name,
                     std::vector<language_entry>& entries, std::string* err) {
    entries.clear();
    if (!root.IsMap()) {
        *err = name + ": not a mapping of languages";
        return false;
    }
    for (const auto& entry : root)
        entries.push_back(entry_of(entry.first.Scalar(), entry.second));
    return true;
}

}  // namespace

bool languages_of_entries(const std::vector<language_entry>& entries, const std::string& name,
                          std::vector<language>& langs, std::string* err) {
    langs.clear();
    for (const language_entry& e : entries) {
        language l;
        if (!language_of(e, l, err) || !commands_well_formed(l, err)) {
            *err = name + ": " + *err;
            return false;
        }
        langs.push_back(std::move(l));
    }
    if (langs.empty()) {
        *err = name + ": no language";
        return false;
    }
    return true;
}

// yaml-cpp reports a text it cannot parse by throwing; these two are the
// places that catch it.
bool read_language_entries(const std::string& path, std::vector<language_entry>& entries,
                           std::string* err) {
    entries.clear();
    // A file that cannot be read is named with the system's reason, not as
    // yaml-cpp would ("bad file").
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *err = errno_text("cannot read the table of languages " + path);
        return false;
    }
    YAML::Node root;
    try {
        root = YAML::Load(in);
    } catch (const YAML::Exception& e) {
        *err = path + ": " + e.what();
        return false;
    }
    return entries_of_root(root, path, entries, err);
}

bool read_languages(const std::string& path, std::vector<language>& langs, std::string* err) {
    langs.clear();
    std::vector<language_entry> entries;
    return read_language_entries(path, entries, err) &&
           languages_of_entries(entries, path, langs, err);
}

bool read_languages_text(const std::string& text, const std::string& name,
                         std::vector<language>& langs, std::string* err) {
    langs.clear();
    YAML::Node root;
    try {
        root = YAML::Load(text);
    } catch (const YAML::Exception& e) {
        *err = name + ": " + e.what();
        return false;
    }
    std::vector<language_entry> entries;
    return entries_of_root(root, name, entries, err) &&
           languages_of_entries(entries, name, langs, err);
}

const language* detect_language(const std::vector<language>& langs, const std::string& dir,
                                const std::vector<std::string>& names,
                                std::vector<std::string>& sources) {
    const language* best = nullptr;
    long best_count = 0;
    for (const language& l : langs) {
        long count = 0;
        for (const std::string& n : names)
            count += evidence(l, dir, n);
        if (count > 0 &&
            (count > best_count || (count == best_count && l.priority > best->priority))) {
            best = &l;
            best_count = count;
        }
    }
    sources.clear();
    if (best != nullptr)
        for (const std::string& n : names)
            if (matches_any(best->files, n))
                sources.push_back(n);
    std::sort(sources.begin(), sources.end());
    return best;
}

std::string main_file(const std::vector<std::string>& sources) {
    if (sources.size() == 1)
        return sources[0];
    for (const std::string& s : sources)
        if (fnmatch("[mM][aA][iI][nN].*", s.c_str(), 0) == 0)
            return s;
    return sources.empty() ? "" : sources[0];
}

bool expand_command(const std::string& templ, const std::vector<std::string>& sources,
                    long memlim_mb, std::vector<std::string>& argv, std::string* err) {
    std::vector<std::string> split;
    if (!split_command(templ, split, err))
        return false;
    const std::string main = main_file(sources);
    std::string main_class = main.substr(0, main.rfind('.'));
    std::string upper = main_class;
    if (!upper.empty())
        upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
    std::string files;
    for (const std::string& s : sources)
        files += (files.empty() ? "" : " ") + ("{path}/" + s);
    const std::vector<placeholder> table = {
        {"{files}", files},
        {"{binary}", "{path}/program"},
        {"{mainfile}", "{path}/" + main},
        {"{mainclass}", main_class},
        {"{Mainclass}", upper},
        {"{memlim}", std::to_string(memlim_mb)},
    };
    argv.clear();
    for (const std::string& w : split) {
        if (w == "{files}") {
            for (const std::string& s : sources)
                argv.push_back("{path}/" + s);
            continue;
        }
        argv.push_back(filled(w, table));
    }
    if (argv.empty()) {
        *err = "an empty command";
        return false;
    }
    return true;
}
