/*
 * Runs the steps in order; the reports are opened before the solver's output, so that its absence
 * can still be recorded there.
 */
#include "checker_main.h"

#include "checker.h"
#include "dosconsole.h"

int checker_main(int argc, char** argv) {
    dos_console_start();
    ia_nrtest(argc, argv);
    deschide_ok();
    deschide_rapoarte();
    if (!deschide_out())
        verdict("Fisier de iesire absent", 0);
    citeste_ok();
    citeste_out();
    if (corect != raspuns)
        verdict("Numar de biti incorect", 0);
    verdict("Corect", puncte_corect);
}
