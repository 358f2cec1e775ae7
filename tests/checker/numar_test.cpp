// The number rules, used for the test number and for both answers' values.
#include "numar.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// The text is a string_view so that a row can hold NUL bytes: "\0"sv is one byte long, while a
// plain "\0" literal would become an empty text.
struct number_row {
    std::string_view text;
    bool ok;
    int32_t v;  // 0 whenever the conversion fails
};

// Decimal values are checked against the signed range with their sign, so -2147483648 passes and
// 2147483648 fails. Digits after $ fill a 32-bit pattern instead: $FFFFFFFF is -1, and a minus
// sign then negates it to 1. Leading zeros do not count towards the limit, but $100000000 needs a
// 33rd bit and fails.
const number_row number_rows[] = {
    {"0", true, 0},
    {"7", true, 7},
    {"16", true, 16},
    {"+5", true, 5},
    {"-5", true, -5},
    {"-0", true, 0},
    {"0016", true, 16},
    {"00000000000000000000000000000016", true, 16},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, INT32_MIN},
    {"2147483648", false, 0},
    {"+2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999999999999999999999999", false, 0},
    {"$10", true, 16},
    {"$ff", true, 255},
    {"$FF", true, 255},
    {"$aB", true, 171},
    {"+$10", true, 16},
    {"-$10", true, -16},
    {"$7FFFFFFF", true, 2147483647},
    {"$80000000", true, INT32_MIN},
    {"$FFFFFFFF", true, -1},
    {"-$80000000", true, INT32_MIN},
    {"-$FFFFFFFF", true, 1},
    {"-$7FFFFFFF", true, -2147483647},
    {"$00000000000FFFFFFFF", true, -1},
    {"$100000000", false, 0},
    {"", false, 0},
    {"+", false, 0},
    {"-", false, 0},
    {"$", false, 0},
    {"+$", false, 0},
    {"$+1", false, 0},
    {"$-1", false, 0},
    {"--1", false, 0},
    {"+-1", false, 0},
    {"1.5", false, 0},
    {"0x10", false, 0},
    {"16abc", false, 0},
    {"1e3", false, 0},
    {"$1G", false, 0},
    {"a", false, 0},
    {"x", false, 0},
    {" 16", false, 0},
    {"16 ", false, 0},
    {"\0"sv, false, 0},
    {"1\0"sv, false, 0},
    {"\xef\xbb\xbf"
     "16",
     false, 0},
};

TEST(numar, follows_the_number_rules) {
    for (const number_row& r : number_rows) {
        SCOPED_TRACE(testing::Message() << '"' << r.text << "\" (" << r.text.size() << " bytes)");
        // No row expects 12345, so a conversion that fails without setting v to 0 is caught too.
        int32_t v = 12345;
        // The end is given by a pointer, not by a terminator, so a NUL inside the range counts as
        // a character and makes "1\0" fail.
        EXPECT_EQ(numar(r.text.data(), r.text.data() + r.text.size(), v), r.ok);
        EXPECT_EQ(v, r.v);
    }
}

}  // namespace
