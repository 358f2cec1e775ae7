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

static void citeste(dos_reader& f, int32_t& v, pas citire, pas rand) {
    if (const int e = citeste_valoare(f, v))
        dos_stop(e, locuri[citire]);
    dos_skip_line(f);
    if (f.err != 0)
        dos_stop(dos_code_read(f.err), locuri[rand]);
}

void citeste_ok() {
    citeste(fok, corect, pas_citeste_ok, pas_rand_ok);
}

void citeste_out() {
    citeste(fout, raspuns, pas_citeste_out, pas_rand_out);
}
