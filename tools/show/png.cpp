/*
 * Writes an RGB picture to a file as a PNG with three text entries, asking a callback for the
 * pixels of each row. write_png_rows opens and closes the file, chooses between the plain libpng
 * writer and the fast one, and turns a failure into a message in err. write_png serves callers
 * that already hold the whole square picture in memory, by wrapping it in such a callback.
 */
#include "show.h"

#include "png_fast.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace {

// Asks for each row in turn: one row's memory, whatever the picture's size.
// libpng reports its errors by a long jump back here; it holds no object
// with a destructor, so nothing is skipped by the jump.
bool write_each_row(std::FILE* f, int width, int height,
                    const std::function<void(int, unsigned char*)>& row, png_text* text, int n_text,
                    std::vector<unsigned char>& line) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // The jump target has to be set before the first call that writes, as libpng's default error
    // handler jumps to it. A null info skips setjmp and shares the same cleanup.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_write_header(png, info, f, width, height, text, n_text);
    for (int r = 0; r < height; ++r) {
        row(r, line.data());
        png_write_row(png, line.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The entry borrows both pointers and copies nothing, so key and value must outlive the writing; a
// temporary string passed as value would leave t.text dangling.
png_text text_entry(const char* key, const std::string& value) {
    png_text t;
    std::memset(&t, 0, sizeof t);
    t.compression = PNG_TEXT_COMPRESSION_NONE;
    t.key = const_cast<char*>(key);
    t.text = const_cast<char*>(value.c_str());
    t.text_length = value.size();
    return t;
}

}  // namespace

bool write_png_rows(const char* path, int width, int height,
                    const std::function<void(int row, unsigned char* out)>& row,
                    const std::string& title, int l, int32_t answer, std::string* err,
                    png_speed speed) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        *err = std::strerror(errno);
        return false;
    }
    // Owned here and not in write_each_row, where a jump out of libpng could skip its destructor.
    // The fast writer takes the same vector as its output buffer and resizes it.
    std::vector<unsigned char> line(static_cast<std::size_t>(width) * 3);
    const std::string side = std::to_string(l);
    const std::string bits = std::to_string(answer);
    png_text text[] = {text_entry("Title", title), text_entry("Side", side),
                       text_entry("Answer", bits)};
    std::vector<unsigned char> rows;
    const bool written = speed == png_speed::fast
                             ? write_fast_png(f, width, height, row, text, 3, rows, line)
                             : write_each_row(f, width, height, row, text, 3, line);
    // Kept before fclose, which may change errno.
    const int saved = errno;
    // fclose stands first so that the file is closed even when writing failed. Its own result
    // counts too, since buffered bytes may reach the disk only now.
    if (std::fclose(f) != 0 || !written) {
        *err =
            written ? std::strerror(errno) : (saved != 0 ? std::strerror(saved) : "libpng failed");
        return false;
    }
    return true;
}

bool write_png(const char* path, int side_px, const std::vector<unsigned char>& pixels,
               const std::string& title, int l, int32_t answer, std::string* err) {
    const std::size_t row_bytes = static_cast<std::size_t>(side_px) * 3;
    return write_png_rows(
        path, side_px, side_px,
        [&pixels, row_bytes](int r, unsigned char* out) {
            // Rows lie one after another without padding: with side_px 4 a row is 12 bytes and row
            // 2 starts at byte 24.
            std::memcpy(out, &pixels[static_cast<std::size_t>(r) * row_bytes], row_bytes);
        },
        title, l, answer, err);
}
