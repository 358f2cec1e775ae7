#pragma once
#include <cstddef>
#include <cstdint>

// The image, held in one static grid used from index 1: rows and columns
// 1 to l. Row 0, column 0 and anything past 239 are never touched.
constexpr int latime = 240;           // rows and columns the grid holds
constexpr int16_t latura_max = 239;   // the largest side that fits

extern int8_t a[latime][latime];
extern int16_t l;

// Reads the file named by citire_nume, "tesmara.in", into l and a. A side
// above latura_max is kept in l, but no pixel value is read for it.
void citire();

// The name of the input file that citire reads. The solver never changes
// it; the tools that read a test with the solver's own reading put the
// test's path there. A fixed array rather than a pointer, so that the
// solver's start needs no relocation for it.
constexpr std::size_t citire_nume_max = 4096;
extern char citire_nume[citire_nume_max];

// citire from the file `nume` (a path, or a name in the current directory
// found whatever its letter case), which is left in citire_nume.
void citire_din(const char* nume);
