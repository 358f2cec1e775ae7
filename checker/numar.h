#pragma once
#include <cstdint>

// Converts the text [p, end) by the checker's number rules: an optional sign,
// then decimal digits within the signed 32-bit range, or "$" and hexadecimal
// digits whose value fits in 32 bits, taken as a two's-complement pattern
// before the sign applies ($FFFFFFFF is -1, -$FFFFFFFF is 1). The whole text
// must be used. False when it is no number by these rules; `v` is then 0.
bool numar(const char* p, const char* end, int32_t& v);
