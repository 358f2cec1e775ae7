#include "citire.h"
#include "citeste.h"

int8_t a[latime][latime];
int16_t l;

void citire_reader(dos_reader& in) {
    // Once a read has failed, every later one fails, and the cells not yet
    // read take the last value read. A reader that could not be opened has
    // ended, so its first read fails.
    citeste_parti::loc p = citeste_ia(in);
    uint32_t v = 0;
    if (citeste(p, v))
        l = static_cast<int16_t>(v);
    // The side in a local: a cell's store (a char type) might otherwise be
    // taken to change l, and l reloaded for every cell.
    const int16_t n = l;
    if (n <= latura_max) {
        int16_t x = 0;  // the pixel value before any was read
        for (int16_t i = 1; i <= n; ++i)
            for (int16_t j = 1; j <= n; ++j) {
                if (citeste(p, v))
                    x = static_cast<int16_t>(v);
                a[i][j] = static_cast<int8_t>(x);
            }
    }
    citeste_preda(p);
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
