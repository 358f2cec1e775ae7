// The checker: grades one test. Started in the test's directory with the
// test's number as its second parameter, it compares the solver's answer in
// "tesmara.out" with the expected one in "tesmara.ok", writes the verdict
// line to the console and to "borderou.rez" and the points to "PUNCTAJ.TXT",
// and exits with status 0; or it stops at a failed checked step with the DOS
// error code as its status.
#include "checker_main.h"

int main(int argc, char** argv) {
    return checker_main(argc, argv);
}
