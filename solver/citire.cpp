#include "citeste.h"
#include "grid.h"

int8_t a[latime][latime];
int16_t l;

void citire_din(const char* nume) {
    dos_reader in;
    in.drop_cr = true;
    // Once a read has failed, the stream stays failed: no later read of the
    // run changes anything.
    bool bun = dos_open_read(in, nume);
    uint32_t v = 0;
    if (bun && citeste(in, v))
        l = static_cast<int16_t>(v);
    else
        bun = false;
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
    dos_close(in);
}

void citire() {
    citire_din("tesmara.in");
}
