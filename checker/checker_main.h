#pragma once

// The checker's whole run, as its own program's main makes it, for a
// program that carries the checker within itself. It ends the process; it
// never returns.
int checker_main(int argc, char** argv);
