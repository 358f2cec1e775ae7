#pragma once

// Where the checker stops at its checked steps, as written in its stop line
// "Runtime error NNN at SSSS:OOOO.". Only a stop with code 106 at the reading
// of the contestant's "tesmara.out" is the contestant's doing; the same code
// at the reading of the expected "tesmara.ok" is the jury's.
constexpr char stop_at_reading_out[] = "0000:0000";
constexpr int code_not_a_number = 106;
