#include "checker.h"

#include "dosconsole.h"
#include "dosstop.h"
#include "dostext.h"
#include "locuri.h"

#include <charconv>
#include <cstdlib>
#include <string>

constexpr std::size_t mesaj_max = 255;  // characters of a verdict message that count

static dos_text punctaj, borderou;
// Each report file's length when verdict began. A stop inside verdict gives
// it back, so that such a run adds no line to either report: PUNCTAJ.TXT is
// closed with its line before the close of borderou.rez can still fail.
static dos_mark urma_punctaj, urma_borderou;

// Opens a report file for appending; creates it only when it does not exist,
// since creating would empty a report that holds earlier tests' lines. One
// that exists but cannot be opened stays closed. True when it was created.
static bool deschide(dos_text& f, const char* nume) {
    if (dos_text_append(f, nume) || dos_exists(nume))
        return false;
    return dos_text_create(f, nume);
}

void deschide_rapoarte() {
    deschide(punctaj, "PUNCTAJ.TXT");
    if (deschide(borderou, "borderou.rez")) {
        // Written out at once, so that a later stop cannot leave the report
        // without its header; whether that worked is not asked.
        dos_text_line(borderou, "Problema TESMARA");
        dos_text_flush(borderou);
    }
}

static std::string scrie_puncte(double puncte) {
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, puncte, std::chars_format::fixed, 2);
    return std::string(text, r.ptr);
}

[[noreturn]] static void opreste(int cod, pas p) {
    dos_mark_restore(urma_punctaj);
    dos_mark_restore(urma_borderou);
    dos_stop(cod, locuri[p]);
}

[[noreturn]] void verdict(std::string_view mesaj, double puncte) {
    urma_punctaj = dos_text_mark(punctaj);
    urma_borderou = dos_text_mark(borderou);
    const std::string test = std::to_string(nrtest);
    const std::string p = scrie_puncte(puncte);
    const std::string linie =
        "Test " + test + " " + std::string(mesaj.substr(0, mesaj_max)) + " " + p + " puncte";
    if (const int e = dos_console_line(linie))
        opreste(e, pas_ecran);
    if (const int e = dos_text_line(borderou, linie))
        opreste(e, pas_scrie_borderou);
    if (const int e = dos_text_line(punctaj, p + " " + test))
        opreste(e, pas_scrie_punctaj);
    if (const int e = dos_text_close(punctaj))
        opreste(e, pas_inchide_punctaj);
    if (const int e = dos_text_close(borderou))
        opreste(e, pas_inchide_borderou);
    std::exit(0);
}
