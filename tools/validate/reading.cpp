#include "validate.h"

#include "citeste.h"
#include "dosread.h"

#include <string>

// The text is handed to the solver's own reader, held in memory, so the
// explanation is the reader's own and never a copy of its rules.
std::string solver_reading(std::string_view token, bool cut) {
    dos_reader in;
    in.drop_cr = true;
    dos_open_bytes(in, reinterpret_cast<const unsigned char*>(token.data()), token.size());
    std::string said;
    uint32_t v = 0;
    int n = 0;
    constexpr int shown = 4;  // values named before the rest is summed up
    while (dos_peek(in) != dos_end) {
        if (!citeste(in, v)) {
            if (n > 0)
                said += ", then fail";
            break;
        }
        if (n == shown) {
            said += " then more";
            break;
        }
        if (n++ > 0)
            said += " then ";
        said += std::to_string(static_cast<int32_t>(v));
    }
    if (said.empty())
        return "the solver's read fails on it";
    return "the solver would read it as " + said +
           (cut ? " (from its first " + std::to_string(value_held) + " bytes)" : "");
}
