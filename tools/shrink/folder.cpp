/*
 * Writes one test as a folder: the input, its reference answer, a name and, if asked, a picture,
 * stopping at the first step that fails. The input must come first, because the answer and the
 * picture are both computed from that file.
 */
#include "shrink.h"

#include "citire.h"
#include "gen.h"
#include "io.h"
#include "show.h"

namespace {

// The picture show draws, from the test as the solver reads it.
bool write_picture(const std::string& in, const std::string& png, std::string* err) {
    citire_din(in.c_str());
    show_drawn d;
    return show_draw(png.c_str(), 0, in, d, err);
}

}  // namespace

bool write_test_folder(const std::string& dir, const image& img, const std::string& name,
                       bool picture, std::string* err) {
    const std::string in = dir + "/tesmara.in";
    return write_file(in, gen_text(img.side, img.cells), err) &&
           write_file(dir + "/tesmara.ok", std::to_string(reference_answer(in)) + "\r\n", err) &&
           write_file(dir + "/NAME", name, err) &&
           (!picture || write_picture(in, dir + "/tesmara.png", err));
}
