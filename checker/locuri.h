#pragma once

// The checked steps of a run. A stop message names the step that failed by
// its location, fixed for every run and every build.
enum pas {
    pas_nrtest,            // the line "nr test"
    pas_deschide_ok,       // opening "tesmara.ok"
    pas_citeste_ok,        // reading the value of "tesmara.ok"
    pas_linie_ok,          // skipping the rest of its line
    pas_citeste_out,       // reading the value of "tesmara.out"
    pas_linie_out,         // skipping the rest of its line
    pas_ecran,             // the verdict line on the console
    pas_scrie_borderou,    // the verdict line in "borderou.rez"
    pas_scrie_punctaj,     // the points line in "PUNCTAJ.TXT"
    pas_inchide_punctaj,   // closing "PUNCTAJ.TXT"
    pas_inchide_borderou,  // closing "borderou.rez"
    pasi
};

// The main flow's steps are in 0001, the verdict's in 0002.
constexpr const char* locuri[pasi] = {
    "0001:0010", "0001:0020", "0001:0030", "0001:0038", "0001:0040", "0001:0048",
    "0002:0010", "0002:0020", "0002:0030", "0002:0040", "0002:0048",
};
