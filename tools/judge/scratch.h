#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>

// The checker's working directory: made fresh for each answer, under
// $TMPDIR (or /tmp), and removed with everything in it afterwards.
bool make_scratch(std::string& dir, std::string* err);
void remove_scratch(const std::string& dir);

// The names a scratch directory can hold: the two files the adapter places
// there, and the two reports the checker adds (it makes no other file).
constexpr const char* scratch_expected = "tesmara.ok";
constexpr const char* scratch_output = "tesmara.out";
constexpr const char* scratch_names[] = {scratch_expected, scratch_output, "borderou.rez",
                                         "PUNCTAJ.TXT"};

// When the judge ends an adapter with SIGTERM, SIGINT or SIGHUP, the adapter
// first kills and waits for the checker it runs, empties and removes its
// scratch directory, and then dies of that same signal. Call at the start of
// main. A signal the adapter was started with ignored stays ignored.
void clean_up_on_signals();

// Those signals held back while the checker is started or waited for, and
// let through again (one that came meanwhile is then handled).
void hold_signals();
void release_signals();

// The checker's process id for the handler to kill, or 0; with signals held.
void note_checker(pid_t pid);

// In the checker's process between fork and exec: those signals back to
// their default action and let through.
void default_signals();

// What copying came to.
enum class copied {
    all,         // every byte, within the limit
    over_limit,  // more than `limit` bytes were readable; the copy is cut short
    failed,      // see *err
};

constexpr std::uint64_t no_limit = UINT64_MAX;

// Copies every byte readable from `from` into the new file `to` through a
// fixed-size buffer, but no more than `limit` bytes. *err names the side
// that failed. With `blank`, *blank says whether every byte copied was a
// space, a tab, a CR or an LF (none at all included).
copied copy_into(int from, const std::string& from_name, const std::string& to, std::uint64_t limit,
                 std::string* err, bool* blank = nullptr);

// Writes all of `text` to `fd`; false on a failed or short write.
bool write_all(int fd, const std::string& text);

// Creates (or empties) the file `path` and writes `text` into it.
bool write_whole_file(const std::string& path, const std::string& text, std::string* err);
