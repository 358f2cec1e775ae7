#pragma once
#include <cstdint>

// Command-line numbers for the tools: the whole argument must be the number,
// with no blanks, sign or other text around it.

// A decimal integer from `lo` to `hi`.
bool arg_int(const char* text, long lo, long hi, long& v);

// A decimal integer from 0 to 2^64 - 1.
bool arg_u64(const char* text, uint64_t& v);

// A decimal number of seconds with at most three decimals ("2", "0.5"),
// as milliseconds from `lo` to `hi`.
bool arg_millis(const char* text, long lo, long hi, long& ms);
