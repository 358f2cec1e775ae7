#pragma once
#include "dosread.h"

#include <cstdint>
#include <string_view>

constexpr double puncte_corect = 4.5;  // points for a correct answer; 0 otherwise

// The checker's state for one run, all zero at start.
extern int16_t nrtest;        // the test number
extern dos_reader fok, fout;  // "tesmara.ok" and "tesmara.out", never closed
extern int32_t corect;        // the expected value
extern int32_t raspuns;       // the solver's value

// The steps of a run, in the order main takes them. A failed checked step
// stops the run with its code at its location.
void ia_nrtest(int argc, char** argv);  // from the second parameter's first character
void deschide_ok();
void deschide_rapoarte();  // "PUNCTAJ.TXT", then "borderou.rez"
bool deschide_out();       // false when "tesmara.out" cannot be opened
void citeste_ok();         // its value, then the rest of its line
void citeste_out();

// Writes the verdict line to the console and to "borderou.rez", the points
// line to "PUNCTAJ.TXT", closes both and ends the run with status 0. A failed
// step stops the run, and no line is then left in either report file.
[[noreturn]] void verdict(std::string_view mesaj, double puncte);
