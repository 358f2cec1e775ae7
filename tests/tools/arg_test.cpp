// The tools' command-line numbers: the whole argument is the number.
#include "arg.h"

#include <gtest/gtest.h>

namespace {

struct millis_case {
    const char* text;
    bool ok;
    // Compared just when ok is true; the refused rows carry 0 as a filler.
    long ms;
};

TEST(arg, seconds_with_up_to_three_decimals) {
    // Refusals come from the range as well as the form: "0" is under the minimum of 1 ms and
    // "3601" over the maximum of 3600000, while "0.0001" has a fourth decimal.
    const millis_case cases[] = {
        {"2", true, 2000},
        {"0.5", true, 500},
        {"0.25", true, 250},
        {"1.001", true, 1001},
        {"3600", true, 3600000},
        {"0.001", true, 1},
        {"0", false, 0},
        {"0.0001", false, 0},
        {"1.", false, 0},
        {".5", false, 0},
        {"+1", false, 0},
        {"-1", false, 0},
        {"1.5s", false, 0},
        {"", false, 0},
        {"3601", false, 0},
        {"1,5", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const millis_case& c : cases) {
        SCOPED_TRACE(c.text);
        // -7 lies outside the accepted range, so it can't be mistaken for a parsed value.
        long ms = -7;
        EXPECT_EQ(arg_millis(c.text, 1, 3600 * 1000, ms), c.ok);
        EXPECT_EQ(ms, c.ok ? c.ms : -7) << "a failed parse leaves the value alone";
    }
}

TEST(arg, integers_in_a_range) {
    long v = -7;
    EXPECT_TRUE(arg_int("239", 1, 239, v));
    EXPECT_EQ(v, 239);
    for (const char* bad : {"240", "0", "+5", "-1", "5 ", " 5", "5x", "", "0x10"}) {
        SCOPED_TRACE(bad);
        // Set anew for each string, so one bad write can't make the later strings fail too.
        long w = -7;
        EXPECT_FALSE(arg_int(bad, 1, 239, w));
        EXPECT_EQ(w, -7);
    }
}

TEST(arg, sixty_four_bit_seeds) {
    uint64_t v = 0;
    EXPECT_TRUE(arg_u64("18446744073709551615", v));
    // This is 2^64 - 1, the largest value that fits; the next number up would wrap to 0 if
    // overflow went unnoticed.
    EXPECT_EQ(v, 18446744073709551615ull);
    EXPECT_FALSE(arg_u64("18446744073709551616", v));
    EXPECT_FALSE(arg_u64("-1", v));
    EXPECT_FALSE(arg_u64("+1", v));
    EXPECT_FALSE(arg_u64("", v));
}

}  // namespace
