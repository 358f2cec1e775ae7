#pragma once
#include <png.h>

#include <cstdio>
#include <functional>
#include <vector>

// Starts the file of `png` on `f`: its header, width x height RGB pixels of
// 8 bits, and `text`. Called after the caller's setjmp, which libpng's
// errors jump back to.
void png_write_header(png_structp png, png_infop info, std::FILE* f, int width, int height,
                      png_text* text, int n_text);

// Writes to `f` a PNG of width x height RGB pixels, asking `row` for each
// row in turn, with `text`, its image data compressed for speed
// (png_fast.cpp). `rows` and `bytes` are its buffers, made by the caller so
// that libpng's long jump on an error skips no destructor. False when
// libpng fails.
bool write_fast_png(std::FILE* f, int width, int height,
                    const std::function<void(int, unsigned char*)>& row, png_text* text, int n_text,
                    std::vector<unsigned char>& rows, std::vector<unsigned char>& bytes);
