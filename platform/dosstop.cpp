/*
 * Builds the runtime error line, sends it through the console writer and ends the process.
 */
#include "dosstop.h"

#include "dosconsole.h"

#include <cstdlib>
#include <string>

[[noreturn]] void dos_stop(int code, const char* where) {
    std::string text = "Runtime error ";
    // Leading zeros stay: code 5 is written as 005.
    text += static_cast<char>('0' + code / 100 % 10);
    text += static_cast<char>('0' + code / 10 % 10);
    text += static_cast<char>('0' + code % 10);
    text += " at ";
    text += where;
    text += ".";
    dos_console_line(text);  // nothing is left to report a failure to
    std::exit(code);
}
