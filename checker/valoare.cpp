#include "valoare.h"

#include "doserror.h"
#include "numar.h"

constexpr std::size_t lung_max = 32;  // bytes of a value's text that count

int citeste_valoare(dos_reader& f, int32_t& v) {
    v = 0;
    int c;
    while ((c = dos_peek(f)) != dos_end && c <= 32)
        dos_skip(f);
    char text[lung_max];
    std::size_t n = 0;
    // The byte after the 32nd is not even looked at.
    while (n < lung_max && (c = dos_peek(f)) != dos_end && c > 32) {
        text[n++] = static_cast<char>(c);
        dos_skip(f);
    }
    if (f.err != 0)
        return dos_code_read(f.err);
    if (n > 0 && !numar(text, text + n, v))
        return dos_invalid_number;
    return 0;
}
