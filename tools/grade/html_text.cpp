// The page's small words: the ids its links open, the items of a details
// list.
#include "html.h"

std::string verdict_class(verdict_kind v) {
    return std::string("v-") + verdict_code(v);
}

std::string run_id(std::size_t sub, long test) {
    return "r" + std::to_string(sub) + "-" + std::to_string(test);
}

std::string sub_id(std::size_t sub) {
    return "s" + std::to_string(sub);
}

std::string item(const char* term, const std::string& value) {
    return std::string("<dt>") + term + "</dt><dd>" + value + "</dd>";
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

const test_row* deciding_row(const submission& s) {
    for (const test_row& r : s.rows)
        if (verdict_of(r) != verdict_correct)
            return &r;
    return nullptr;
}
