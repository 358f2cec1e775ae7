#include "dosline.h"

void dos_skip_line(dos_reader& r) {
    // Scans the buffer directly: a long line costs one call per buffer, not
    // one per byte.
    while (dos_peek(r) != dos_end) {
        std::size_t i = r.pos;
        while (i < r.len && r.buf[i] != dos_cr && r.buf[i] != dos_eof_mark)
            ++i;
        if (i == r.len) {
            r.pos = i;
            continue;
        }
        r.pos = i;
        if (r.buf[i] == dos_eof_mark)
            return;  // the next peek ends the data there
        dos_skip(r);
        if (dos_peek(r) == dos_lf)
            dos_skip(r);
        return;
    }
}
