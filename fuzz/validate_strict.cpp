// validate's strict reader (validate --strict, which the package's input
// validator runs) over arbitrary bytes, against a plain model of the layout
// written here on its own: the side alone on the first line, then `side`
// rows of `side` values from 0 to 255, one space between them, each row
// ended by one LF, nothing after; plain digits, no leading zero. The reader
// must accept exactly what the model accepts, with the model's side and
// count of distinct values, and place every refusal at a line and column
// inside the input. Inputs up to four times the reader's buffer cross its
// boundaries.
//
// The model and the checks carry no coverage instrumentation: their
// branches would only echo the reader's to libFuzzer, and tracing their
// compares took half of each run.
#include "fuzz_check.h"
#include "validate.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The input, in a file in memory made once: each run rewrites it and reads
// it from its start, as validate reads its standard input.
int in_fd = -1;
std::size_t in_size = 0;  // the file's length now

struct model_result {
    bool ok = false;
    long side = 0;
    long colours = 0;
};

// A plain decimal number from lo to hi at `at`, no leading zero.
NOT_STEERING bool model_number(std::string_view t, std::size_t& at, long lo, long hi, long& v) {
    const std::size_t start = at;
    v = 0;
    for (; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at)
        if (at - start < 4)
            v = v * 10 + (t[at] - '0');
    const std::size_t n = at - start;
    return n >= 1 && n <= 3 && !(n > 1 && t[start] == '0') && v >= lo && v <= hi;
}

NOT_STEERING bool model_byte(std::string_view t, std::size_t& at, char c) {
    if (at >= t.size() || t[at] != c)
        return false;
    ++at;
    return true;
}

NOT_STEERING model_result model_read(std::string_view t) {
    model_result m;
    std::size_t at = 0;
    long side = 0;
    if (!model_number(t, at, 1, 239, side) || !model_byte(t, at, '\n'))
        return m;
    bool seen[256] = {};
    long colours = 0;
    for (long row = 0; row < side; ++row)
        for (long col = 0; col < side; ++col) {
            long v = 0;
            if (!model_number(t, at, 0, 255, v) || !model_byte(t, at, col + 1 == side ? '\n' : ' '))
                return m;
            colours += !seen[v];
            seen[v] = true;
        }
    m.ok = at == t.size();
    m.side = side;
    m.colours = colours;
    return m;
}

// "line L, column C: ..." with line L in `t` and column C on it (the place
// of its line feed, or after the last byte, included).
NOT_STEERING bool placed_inside(const std::string& error, std::string_view t) {
    long line = 0, column = 0;
    const char* p = error.data();
    const char* end = p + error.size();
    const auto word = [&](std::string_view w) {
        if (static_cast<std::size_t>(end - p) < w.size() || std::string_view(p, w.size()) != w)
            return false;
        p += w.size();
        return true;
    };
    const auto number = [&](long& v) {
        const auto [at, ec] = std::from_chars(p, end, v);
        p = at;
        return ec == std::errc();
    };
    if (!word("line ") || !number(line) || !word(", column ") || !number(column) || !word(": ") ||
        line < 1 || column < 1)
        return false;
    std::size_t start = 0;
    for (long l = 1; l < line; ++l) {
        const std::size_t lf = t.find('\n', start);
        if (lf == std::string_view::npos)
            return false;
        start = lf + 1;
    }
    const std::size_t lf = t.find('\n', start);
    const std::size_t length = (lf == std::string_view::npos ? t.size() : lf) - start;
    return static_cast<std::size_t>(column) <= length + 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    in_fd = memfd_create("tesmara.in", MFD_CLOEXEC);
    if (in_fd < 0)
        fuzz_fail("cannot make a file in memory");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Written over the last input, and cut only where this one is shorter:
    // emptying the file each time cost as much as the reading.
    if (pwrite(in_fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
        (size < in_size && ftruncate(in_fd, static_cast<off_t>(size)) != 0) ||
        lseek(in_fd, 0, SEEK_SET) != 0)
        fuzz_fail("cannot write the file in memory");
    in_size = size;
    const validate_report r = validate_strict_fd(in_fd);

    const model_result m = model_read(text);
    const auto shown = [&] {
        return std::string(fuzz_show(text) + "\nreader: " + (r.ok ? "ok" : r.error) + ", side " +
                           std::to_string(r.side) + ", colours " + std::to_string(r.colours) +
                           "; model: " + (m.ok ? "ok" : "refused"));
    };
    fuzz_expect_lazy(r.ok == m.ok, "the reader and the model disagree on the input", shown);
    fuzz_expect_lazy(r.read_error == 0, "a read of a plain file failed", shown);
    if (r.ok) {
        fuzz_expect_lazy(r.side == m.side && r.colours == m.colours,
                         "the side or the colours differ from the model", shown);
        fuzz_expect_lazy(r.warnings.empty(), "the strict reader warned", shown);
    } else {
        fuzz_expect_lazy(placed_inside(r.error, text), "the refusal is not placed inside the input",
                         shown);
    }
    return 0;
}
