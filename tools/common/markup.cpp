/*
 * Escapes in a single pass over the source, so the & of an entity just written is not escaped
 * again.
 */
#include "markup.h"

std::string escaped(const std::string& s) {
    std::string e;
    for (const char c : s) {
        switch (c) {
        case '<':
            e += "&lt;";
            break;
        case '>':
            e += "&gt;";
            break;
        case '&':
            e += "&amp;";
            break;
        case '"':
            e += "&quot;";
            break;
        default:
            e += c;
        }
    }
    return e;
}
