#pragma once
// A plain model of one checker run: from what the directory holds and the
// command line, the console text, the exit status and what the report files
// hold afterwards. A stop keeps the report files as they were when the
// verdict began (each completed verdict adds exactly one line to each).
#include "value_model.h"

#include <cstdio>
#include <string>
#include <vector>

enum class what { absent, file, dir };

struct item {
    what k = what::absent;
    std::string bytes;
};

struct grade_input {
    std::vector<std::string> args;  // after the program's name
    item ok, out, punctaj, borderou;
};

struct grade_expect {
    std::string console;  // a stop's location shown as "????:????"
    int status = 0;
    bool verdict = false;
    int nrtest = 0;
    double points = 0;
    item punctaj, borderou;  // afterwards
};

// A report file opened for appending loses the first byte 26 among its last
// 128 bytes and all that follows it.
inline std::string model_cut(std::string s) {
    const std::size_t m = s.find('\x1a', s.size() > 128 ? s.size() - 128 : 0);
    if (m != std::string::npos)
        s.resize(m);
    return s;
}

inline std::string model_param(const std::vector<std::string>& args, int k) {
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i)
        line += (i > 0 ? " " : "") + args[i];
    std::size_t p = 0;
    for (int n = 1;; ++n) {
        while (p < line.size() && static_cast<unsigned char>(line[p]) <= 32)
            ++p;
        std::size_t q = p;
        while (q < line.size() && static_cast<unsigned char>(line[q]) > 32)
            ++q;
        if (p == q || n == k)
            return line.substr(p, q - p);
        p = q;
    }
}

inline grade_expect model_grade(const grade_input& in) {
    grade_expect e;
    auto stop = [&e](int code) {
        char t[64];
        std::snprintf(t, sizeof t, "Runtime error %03d at ????:????.\r\n", code);
        e.console += t;
        e.status = code;
        return e;
    };
    const std::string p2 = model_param(in.args, 2);
    if (!p2.empty() && p2[0] >= '0' && p2[0] <= '9')
        e.nrtest = p2[0] - '0';
    else
        e.console += "nr test\r\n";
    e.punctaj = in.punctaj;
    e.borderou = in.borderou;
    if (in.ok.k != what::file)
        return stop(in.ok.k == what::absent ? 2 : 5);
    if (e.punctaj.k == what::absent)
        e.punctaj.k = what::file;
    e.punctaj.bytes = model_cut(e.punctaj.bytes);
    if (e.borderou.k == what::absent)
        e.borderou = {what::file, "Problema TESMARA\r\n"};
    else
        e.borderou.bytes = model_cut(e.borderou.bytes);
    std::string mesaj = "Fisier de iesire absent";
    if (in.out.k == what::file) {
        const model_result ok = model_read(in.ok.bytes);
        if (ok.code != 0)
            return stop(ok.code);
        const model_result out = model_read(in.out.bytes);
        if (out.code != 0)
            return stop(out.code);
        mesaj = ok.v == out.v ? "Corect" : "Numar de biti incorect";
        e.points = ok.v == out.v ? 4.5 : 0;
    }
    const std::string n = std::to_string(e.nrtest);
    const std::string p = e.points == 0 ? "0.00" : "4.50";
    const std::string line = "Test " + n + " " + mesaj + " " + p + " puncte\r\n";
    e.console += line;
    if (e.borderou.k != what::file)
        return stop(105);
    if (e.punctaj.k != what::file)
        return stop(105);
    e.borderou.bytes += line;
    e.punctaj.bytes += p + " " + n + "\r\n";
    e.verdict = true;
    return e;
}

// True when `got` is `want` with each "?" of a stop's location matched by an
// upper-case hexadecimal digit.
inline bool model_console_matches(const std::string& got, const std::string& want) {
    if (got.size() != want.size())
        return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const char c = got[i];
        if (want[i] == '?' ? !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) : c != want[i])
            return false;
    }
    return true;
}
