#pragma once
// The one piece of the test support that reports through GoogleTest.
#include "tree.h"

#include <string>

// Checks that `dir` holds exactly the entries of `t` (names in any order),
// every file byte for byte; reports each difference as a test failure.
void expect_tree(const std::string& dir, const tree& t);
