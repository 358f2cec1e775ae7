#pragma once
#include "io.h"

#include <cstdint>
#include <string>

// The checker's working directory: made fresh for each answer, and removed
// with everything in it afterwards. It goes in $TMPDIR when that is set and
// takes one, else in /tmp, else in the working folder; when none does, *err
// names each place tried and why it failed.
bool make_scratch(std::string& dir, std::string* err);
void remove_scratch(const std::string& dir);

// The names a scratch directory can hold: the two files the adapter places
// there, and the two reports the checker adds (it makes no other file).
constexpr const char* scratch_expected = "tesmara.ok";
constexpr const char* scratch_output = "tesmara.out";
constexpr const char* scratch_names[] = {scratch_expected, scratch_output, "borderou.rez",
                                         "PUNCTAJ.TXT"};

// When the judge ends an adapter with one of the ending signals (signals.h),
// the adapter first kills and waits for the checker it runs, empties and
// removes its scratch directory, and then dies of that same signal. Call at
// the start of main. A signal the adapter was started with ignored stays
// ignored.
void clean_up_on_signals();

// Copies every byte readable from `from` into the new file `to`, but no more
// than `limit` bytes (io.h). On a failure *err names the side that failed.
// With `blank`, *blank says whether every byte copied was a space, a tab, a
// CR or an LF (none at all included).
copy_end copy_into(int from, const std::string& from_name, const std::string& to,
                   std::uint64_t limit, std::string* err, bool* blank = nullptr);
