#pragma once
#include "dosread.h"

#include <cstdint>

// Reads one value from an answer file: skips bytes with codes 32 or less,
// takes the run of bytes above 32 that follows, at most 32 of them (the rest
// of a longer run stays unread), and converts it by the number rules. The end
// of the data before any such byte gives 0. Returns 0 when the read
// succeeded, 106 when the text is no number (then `v` is 0), or the DOS code
// of a failed read.
int citeste_valoare(dos_reader& f, int32_t& v);
