#include "checker.h"

#include "doscmd.h"
#include "dosconsole.h"
#include "doserror.h"
#include "dosline.h"
#include "dosstop.h"
#include "locuri.h"
#include "numar.h"
#include "valoare.h"

#include <string>

int16_t nrtest;
dos_reader fok, fout;
int32_t corect;
int32_t raspuns;

void ia_nrtest(int argc, char** argv) {
    const std::string param = dos_param(argc, argv, 2);
    const char c = param.empty() ? '\0' : param[0];
    int32_t v = 0;
    if (numar(&c, &c + 1, v)) {
        nrtest = static_cast<int16_t>(v);
        return;
    }
    nrtest = 0;
    if (const int e = dos_console_line("nr test"))
        dos_stop(e, locuri[pas_nrtest]);
}

void deschide_ok() {
    if (!dos_open_read(fok, "tesmara.ok"))
        dos_stop(dos_code_open(fok.err), locuri[pas_deschide_ok]);
}

bool deschide_out() {
    return dos_open_read(fout, "tesmara.out");
}

// The value of a file and the rest of its line; a failure stops the run at
// the step of the value or at that of the line.
static void valoare_si_linie(dos_reader& f, int32_t& v, pas la_valoare, pas la_linie) {
    if (const int e = citeste_valoare(f, v))
        dos_stop(e, locuri[la_valoare]);
    dos_skip_line(f);
    if (f.err != 0)
        dos_stop(dos_code_read(f.err), locuri[la_linie]);
}

void citeste_ok() {
    valoare_si_linie(fok, corect, pas_citeste_ok, pas_linie_ok);
}

void citeste_out() {
    valoare_si_linie(fout, raspuns, pas_citeste_out, pas_linie_out);
}
