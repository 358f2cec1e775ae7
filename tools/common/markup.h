#pragma once
#include <string>

// Text inside markup that the tools write (grade's page, the pictures' SVG).

// `s` as the text of an element or a quoted attribute: & < > and " as
// their entities.
std::string escaped(const std::string& s);
