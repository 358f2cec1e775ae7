// Stop locations: one per checked step, each "SSSS:OOOO" in upper-case
// hexadecimal, no two alike, so a stop message names its step.
#include "locuri.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

bool hex_upper(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

TEST(locuri, each_step_has_a_location_of_its_own) {
    std::set<std::string> seen;
    for (int p = 0; p < pasi; ++p) {
        SCOPED_TRACE(p);
        const std::string loc = locuri[p];
        ASSERT_EQ(loc.size(), 9u);
        for (std::size_t i = 0; i < loc.size(); ++i)
            if (i == 4)
                EXPECT_EQ(loc[i], ':');
            else
                EXPECT_TRUE(hex_upper(loc[i])) << loc;
        EXPECT_TRUE(seen.insert(loc).second) << loc << " names two steps";
    }
}

}  // namespace
