/*
 * Reads the worked example's files on first use and keeps their bytes for the rest of the run.
 */
#include "examples.h"

#include "files.h"

#ifndef EXAMPLES_DIR
#error EXAMPLES_DIR must name the examples folder
#endif

const std::string& worked_input() {
    static const std::string bytes = read_file(EXAMPLES_DIR "/1/tesmara.in");
    return bytes;
}

const std::string& worked_answer() {
    static const std::string bytes = read_file(EXAMPLES_DIR "/1/tesmara.ok");
    return bytes;
}
