// The checker's number rules over arbitrary text, against the plain model in
// number_model.h: the same verdict, the same value, and 0 on a failure.
#include "fuzz_check.h"
#include "numar.h"
#include "number_model.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int32_t got = -7;
    const bool ok = numar(text.data(), text.data() + text.size(), got);
    int32_t want = 0;
    const bool want_ok = model_number(text, want);
    const std::string shown = fuzz_show(data, size) + " gives " + std::to_string(got) +
                              (ok ? " (read)" : " (failed)") + ", the model " +
                              std::to_string(want) + (want_ok ? " (read)" : " (failed)");
    fuzz_expect(ok == want_ok, "the verdict differs from the model", shown);
    fuzz_expect(got == want, "the value differs from the model", shown);
    return 0;
}
