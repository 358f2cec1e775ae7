#pragma once
#include "locuri.h"

// Where the checker stops, from its own table of locations: only a stop with
// code 106 at the reading of the contestant's "tesmara.out" is the
// contestant's doing; the same code at the reading of the expected
// "tesmara.ok" is the jury's.
constexpr const char* stop_at_reading_out = locuri[pas_citeste_out];
constexpr int code_not_a_number = 106;
