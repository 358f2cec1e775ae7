#pragma once
#include "args.h"
#include "judge.h"
#include "opening.h"

#include <string>

// The start every adapter makes, before anything else opens a file: notes
// in a.stdin_closed whether standard input was closed (a contestant's
// program that left no output, for an adapter that reads the output there),
// opens /dev/null on the closed standard descriptors, cleans up on the
// ending signals (scratch.h), and reads the command line (parse_args):
// parse_help for --help, parse_error with *err on a usage error.
parse_end start_adapter(int argc, char** argv, adapter_args& a, std::string* err,
                        const arg_rules& rules);

// The job that `a` asks for, the judge's input being its first argument:
// the checker, the test number (test_number), the output limit and the
// form check. The adapter adds the expected answer and the output. False
// with *err when the test number cannot be found.
bool job_of(const adapter_args& a, judge_job& job, std::string* err);
