#include "dosline.h"

#include <cstring>

void dos_skip_line(dos_reader& r) {
    // The buffer holds the data as the reader hands it out (cut at the
    // end-of-file mark), so a long line costs one search per buffer, not one
    // call per byte.
    while (dos_peek(r) != dos_end) {
        const void* cr = std::memchr(r.buf + r.pos, dos_cr, r.len - r.pos);
        if (cr == nullptr) {
            r.pos = r.len;
            continue;
        }
        r.pos = static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - r.buf) + 1;
        if (dos_peek(r) == dos_lf)
            dos_skip(r);
        return;
    }
}
