// The checker's reading of one answer value and the skip of the rest of its
// line, over an arbitrary file, against a plain model: the same code, the
// same value, and exactly the same bytes left unread afterwards. The file is
// the fuzz input behind 17 times its first byte of blanks, which the reading
// skips: this moves the rest across the reader's buffer boundaries.
#include "dosline.h"
#include "files.h"
#include "fuzz_check.h"
#include "valoare.h"
#include "value_model.h"

#include <string>

static std::string out_path;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    out_path = fuzz_temp_dir() + "/tesmara.out";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::size_t pad = size > 0 ? 17u * data[0] : 0;
    const std::string body =
        size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : "";
    const std::string file = std::string(pad, ' ') + body;
    write_file(out_path, file);

    dos_reader r;
    if (!dos_open_read(r, out_path.c_str()))
        fuzz_fail("cannot open the file just written");
    int32_t v = -7;
    const int code = citeste_valoare(r, v);
    if (code == 0)
        dos_skip_line(r);
    std::string rest;
    for (int c; (c = dos_peek(r)) != dos_end; dos_skip(r))
        rest += static_cast<char>(c);
    dos_close(r);

    const model_result m = model_read(body);
    const std::string shown = fuzz_show(data, size) + " gives code " + std::to_string(code) +
                              " value " + std::to_string(v) + ", the model code " +
                              std::to_string(m.code) + " value " + std::to_string(m.v);
    fuzz_expect(code == m.code, "the code differs from the model", shown);
    fuzz_expect(v == m.v, "the value differs from the model", shown);
    fuzz_expect(rest == m.rest, "the unread rest differs from the model",
                shown + "\nrest " + fuzz_show(rest) + "\nmodel rest " + fuzz_show(m.rest));
    return 0;
}
