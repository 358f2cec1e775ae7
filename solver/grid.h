#pragma once
#include <cstdint>

// The image, held in one static grid used from index 1: rows and columns
// 1 to l. Row 0, column 0 and anything past 239 are never touched.
constexpr int latime = 240;          // rows and columns the grid holds
constexpr int16_t latura_max = 239;  // the largest side that fits

extern int8_t a[latime][latime];
extern int16_t l;

// Reads "tesmara.in" into l and a. A side above latura_max is kept in l, but
// no pixel value is read for it.
void citire();

// The same reading from the file `nume` (a path, or a name in the current
// directory found whatever its letter case), for the tools that show or
// check a test with the solver's own reading.
void citire_din(const char* nume);

// The same reading from a reader already open (standard input, for the
// solver as judges run it); the reader is left open.
struct dos_reader;
void citire_reader(dos_reader& in);
