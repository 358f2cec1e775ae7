// The checker: grades one test. Started in the test's directory with the
// test's number as its second parameter, it compares the solver's answer in
// "tesmara.out" with the expected one in "tesmara.ok", writes the verdict
// line to the console and to "borderou.rez" and the points to "PUNCTAJ.TXT",
// and exits with status 0; or it stops at a failed checked step with the DOS
// error code as its status.
#include "checker.h"
#include "dosconsole.h"

int main(int argc, char** argv) {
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
