// A submission's explanation on the page (grade --explain): a mark of the
// image's side beside its name, and in its details the smallest failing
// image drawn as show draws it (into the page's folder), its values to
// copy (or a link to its file), the answers, and the test it was shrunk
// from.
#include "html.h"

#include "citire.h"
#include "grid.h"
#include "io.h"
#include "show.h"

#include <filesystem>

namespace {

// The largest side whose values the page shows as text to copy; a larger
// image is linked to.
constexpr long side_shown_as_text = 16;

}  // namespace

std::string explanation_mark(std::size_t k, const submission& s) {
    const explanation& x = s.explained;
    if (!x.made)
        return "";
    const std::string side = std::to_string(x.side);
    return "<a class=\"explained\" href=\"#" + sub_id(k) + "\" title=\"explained: it fails on a " +
           side + " &times; " + side + " image\">" + side + "&times;" + side + "</a>";
}

std::string explanation_section(std::size_t k, const submission& s, const std::string& dir) {
    const explanation& x = s.explained;
    if (!x.made)
        return "";
    const std::string in = x.folder + "/tesmara.in";
    const std::string side = std::to_string(x.side);
    std::string h = "<h4 id=\"x" + std::to_string(k) + "\">Explained: it fails on a " + side +
                    " &times; " + side + " image, <span class=\"v-" + x.code + "\">" +
                    escaped(x.verdict) + "</span></h4>";
    // Drawn as the full-size pictures of the tests are, as vectors: a
    // contest's explained images cost next to nothing to draw.
    const std::string svg_name = "pictures/explained." + std::to_string(k) + ".svg";
    std::error_code made;
    std::filesystem::create_directories(dir + "/pictures", made);
    citire_din(in.c_str());
    std::string why;
    if (!made && l >= 1 && l <= latura_max) {
        std::vector<show_block> blocks;
        const int32_t bits = show_blocks(1, 1, l, blocks);
        std::string svg;
        show_svg(show_scene_for(l, legible_scale(l), blocks, bits, false), in, bits, svg);
        if (write_file(dir + "/" + svg_name, svg, &why))
            h += "<p><a href=\"" + svg_name + "\"><img class=\"shrunk\" alt=\"the " + side +
                 " &times; " + side + " image\" src=\"" + svg_name + "\"></a></p>";
    }
    h += "<dl>";
    if (x.side <= side_shown_as_text) {
        std::string text;
        for (const char c : file_bytes(in, 64 * 1024))
            if (c != '\r')
                text += c;
        h += item("the image (tesmara.in)", "<pre>" + escaped(text) + "</pre>");
    } else {
        std::error_code ec;
        const std::filesystem::path rel = std::filesystem::relative(
            in, std::filesystem::absolute(dir, ec).lexically_normal(), ec);
        h +=
            item("the image", "<a href=\"" + escaped(ec ? in : rel.string()) + "\">tesmara.in</a>");
    }
    h += item("expected", "<code>" + escaped(x.expected) + "</code>") +
         item("given", "<code>" + escaped(x.given) + "</code>");
    h += item("shrunk from", "test " + std::to_string(x.test) + " (side " +
                                 std::to_string(x.test_side) + ") in " +
                                 plural(static_cast<std::size_t>(x.trials), "trial", "trials") +
                                 (x.cut_short ? ", cut short by its budget: the smallest found "
                                                "so far"
                                              : ""));
    return h + "</dl>";
}
