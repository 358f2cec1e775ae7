#pragma once
// The pixels of the full-size pictures grade's page holds (show_svg's
// SVG), read as a browser draws them at one pixel a unit: the test's own
// reading of the few forms show_svg writes, so that a test compares them
// with show's PNG pixel by pixel where no browser is at hand.
#include <string>
#include <vector>

struct svg_picture {
    bool ok = false;  // false: the text holds a form this reading does not know
    std::string why;  // what it did not know
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel, row after row
};

// Reads: the <svg> element's width and height; <pattern>s of 6 x 6 units
// fixed to the picture's corner, each a square of one colour and a path
// over it; then a square over the whole picture and <path>s, each filled
// with a colour or a pattern under the non-zero rule, whose path data are
// squares "Mx yhWvHh-Wz" (clockwise) and "Mx yvHhWv-Hz" (the other way),
// in the order given.
svg_picture svg_pixels(const std::string& svg);
