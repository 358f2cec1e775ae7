#pragma once
#include <cctype>
#include <string>

// A table row's name as a test name: anything but letters and digits becomes _.
inline std::string case_name(const char* name) {
    std::string n = name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

// For INSTANTIATE_TEST_SUITE_P over rows that have a `name`.
struct row_name {
    template <class Info>
    std::string operator()(const Info& info) const {
        return case_name(info.param.name);
    }
};
