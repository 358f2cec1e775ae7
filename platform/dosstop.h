#pragma once

// Ends the run at a failed checked step: writes "Runtime error ", `code` as
// three digits, " at ", `where` (a location "SSSS:OOOO"), "." and CR LF to
// standard output, after everything already written there, and exits with
// `code` as the status. The exit happens even when that write fails.
[[noreturn]] void dos_stop(int code, const char* where);
