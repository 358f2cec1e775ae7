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
    if (l <= latura_max) {
        int16_t x = 0;  // the pixel value before any was read
        for (int16_t i = 1; i <= l; ++i)
            for (int16_t j = 1; j <= l; ++j) {
                if (bun && citeste(in, v))
                    x = static_cast<int16_t>(v);
                else
                    bun = false;
                a[i][j] = static_cast<int8_t>(x);
            }
    }
    dos_close(in);
}

void citire() {
    citire_din("tesmara.in");
}
