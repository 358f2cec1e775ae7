// Run by the build: compiles the box's filter table (filter.cpp) with
// libseccomp, with and without the rows for memory limited per process,
// and writes both programs as a C++ source of the box's, so that a run
// loads them as they are.
//   filter_export OUT.cpp
#include "parts.h"

#include <cstdio>
#include <cstring>
#include <linux/filter.h>
#include <string>

namespace {

// The program as an array of sock_filter named `name`.
std::string as_array(const char* name, const std::string& program) {
    std::string s = "const sock_filter " + std::string(name) + "[] = {\n";
    for (std::size_t at = 0; at < program.size(); at += sizeof(sock_filter)) {
        sock_filter f;
        std::memcpy(&f, program.data() + at, sizeof f);
        char line[64];
        std::snprintf(line, sizeof line, "    {0x%04x, %u, %u, 0x%08x},\n", f.code, f.jt, f.jf,
                      f.k);
        s += line;
    }
    return s + "};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: filter_export OUT.cpp\n", stderr);
        return 2;
    }
    std::string with_cgroup, per_process, why;
    if (!filter_compile(false, with_cgroup, &why) || !filter_compile(true, per_process, &why)) {
        std::fprintf(stderr, "filter_export: %s\n", why.c_str());
        return 1;
    }
    const std::string text =
        "// Made by the build (filter_export) from the table of tools/box/filter.cpp.\n"
        "#include \"parts.h\"\n\n#include <linux/filter.h>\n\nnamespace {\n\n" +
        as_array("with_cgroup", with_cgroup) + "\n" + as_array("per_process", per_process) +
        "\n}  // namespace\n\n"
        "std::string_view filter_built(bool limits_per_process) {\n"
        "    if (limits_per_process)\n"
        "        return {reinterpret_cast<const char*>(per_process), sizeof per_process};\n"
        "    return {reinterpret_cast<const char*>(with_cgroup), sizeof with_cgroup};\n"
        "}\n";
    std::FILE* out = std::fopen(argv[1], "w");
    const bool written = out != nullptr && std::fputs(text.c_str(), out) >= 0;
    if (out == nullptr || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "filter_export: cannot write %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
