#pragma once
#include "dosread.h"

#include <cstdint>

// Reads one value of the test input: an optional sign, then a decimal,
// octal (after a leading 0) or hexadecimal (after 0x) number, accumulated
// modulo 2^32 with the sign applied last. Stops at the first byte that cannot
// continue the number and leaves it unread. False on a failed read (no
// number here, or the data has ended); `v` is then unchanged.
bool citeste(dos_reader& in, uint32_t& v);
