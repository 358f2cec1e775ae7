#pragma once
// The task's worked example as examples/1 holds it: a 4 x 4 image of two
// colours (0 0 1 1 / 0 0 1 1 / 0 1 1 1 / 1 1 1 1) whose code takes 16 bits.
#include <string>

// examples/1/tesmara.in
const std::string& worked_input();
// examples/1/tesmara.ok: 16 and its line end
const std::string& worked_answer();
