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
// over it; then a square over the whole picture and <path>s in the order
// given, each of a colour or a pattern: filled under the non-zero rule,
// its path data squares "Mx yhWvHh-Wz" (clockwise) and "Mx yvHhWv-Hz" (the
// other way); or lines (fill="none", a stroke of a whole width), its path
// data lines along a row "Mx yhW" (butt ends) and closed squares
// "Mx yhAvAh-Az" (mitred corners), x and y whole or a half. A pixel is
// painted where its middle lies within what a line paints.
svg_picture svg_pixels(const std::string& svg);
