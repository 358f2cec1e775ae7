#pragma once
#include "grid.h"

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
