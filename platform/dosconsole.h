#pragma once
#include <string_view>

// The console of a DOS program: standard output written line by line, and a
// keyboard break.

// Sets the run up for the console, before anything else: a keyboard break
// (SIGINT) ends the run at once with status 255 and no message; a closed pipe
// on standard output is a failed write, not a signal; and a standard
// descriptor that is closed is held by a read-only /dev/null, so that no file
// the program opens takes its place and a write to it fails with EBADF as a
// closed handle's would.
void dos_console_start();

// Writes `text` and a line end (CR LF) to standard output at once. Returns 0,
// or the DOS code of the failed write.
int dos_console_line(std::string_view text);
