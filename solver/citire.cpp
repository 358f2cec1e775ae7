#include "citeste.h"
#include "grid.h"

int8_t a[latime][latime];
int16_t l;

void citire_reader(dos_reader& in) {
    // Once a read has failed, the stream stays failed: no later read of the
    // run changes anything. A reader that could not be opened has ended, so
    // its first read fails.
    uint32_t v = 0;
    bool bun = citeste(in, v);
    if (bun)
        l = static_cast<int16_t>(v);
    // The side in a local: a cell's store (a char type) might otherwise be
    // taken to change l, and l reloaded for every cell.
    const int16_t n = l;
    if (n <= latura_max) {
        int16_t x = 0;  // the pixel value before any was read
        for (int16_t i = 1; i <= n; ++i)
            for (int16_t j = 1; j <= n; ++j) {
                bun = bun && citeste(in, v);
                if (bun)
                    x = static_cast<int16_t>(v);
                a[i][j] = static_cast<int8_t>(x);
            }
    }
}

void citire_din(const char* nume) {
    dos_reader in;
    in.drop_cr = true;
    dos_open_read(in, nume);
    citire_reader(in);
    dos_close(in);
}

void citire() {
    citire_din("tesmara.in");
}
