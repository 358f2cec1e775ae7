// The fast PNG of pictures drawn while someone waits (grade's page): the
// same pixels as the small one, its image data compressed here, the chunks
// before and after it written by libpng. A picture is made of runs of one colour,
// rows that repeat and hatching in diagonal stripes, yet zlib's fastest
// level (and libdeflate's) still spends 15 to 20 ms on the 6.6 MB of a
// 239-side picture, mostly coding literals. Here each pixel is matched
// only against the pixel to its left, the one above and the one above to
// the right, whole pixels at a time (a pixel none of them holds is three
// literals written at once), and coded in deflate's fixed codes, which
// need no table built per picture: about 4.5 ms, the file about 1.5 times
// zlib's fastest (1.8 MB for 256 colours at side 239). Rows that do not
// compress (a thumbnail of noise) are stored as they are. The rows are not
// filtered (filter 0), so a match reads the pixels as they are; the
// stream's checksum is libdeflate's.
#include "png_fast.h"

#include <libdeflate.h>

#include <algorithm>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// A deflate code: its bits in the order they are written (the lowest
// first), and how many.
struct code {
    std::uint32_t bits = 0;
    int length = 0;
};

std::uint32_t reversed(std::uint32_t c, int length) {
    std::uint32_t r = 0;
    for (int k = 0; k < length; ++k, c >>= 1)
        r = (r << 1) | (c & 1);
    return r;
}

// A symbol of the fixed literal/length code (0-255 literals, 256 the end
// of the block, 257-285 lengths).
code fixed_symbol(int s) {
    if (s < 144)
        return {reversed(0x30 + s, 8), 8};
    if (s < 256)
        return {reversed(0x190 + s - 144, 9), 9};
    if (s < 280)
        return {reversed(s - 256, 7), 7};
    return {reversed(0xc0 + s - 280, 8), 8};
}

constexpr std::array<int, 29> length_base = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                             15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> distance_base = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> distance_extra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int longest_match = 258;
constexpr std::size_t window = 32768;

// Every literal and every match length with its extra bits, as one code.
struct fixed_codes {
    std::array<code, 256> literal;
    std::array<code, longest_match + 1> length;
};

const fixed_codes& codes() {
    static const fixed_codes c = [] {
        fixed_codes f;
        for (int v = 0; v < 256; ++v)
            f.literal[static_cast<std::size_t>(v)] = fixed_symbol(v);
        for (int n = 3; n <= longest_match; ++n) {
            int k = n == longest_match ? 28 : 27;
            while (length_base[static_cast<std::size_t>(k)] > n)
                --k;
            const code s = fixed_symbol(257 + k);
            f.length[static_cast<std::size_t>(n)] = {
                s.bits | static_cast<std::uint32_t>(n - length_base[static_cast<std::size_t>(k)])
                             << s.length,
                s.length + length_extra[static_cast<std::size_t>(k)]};
        }
        return f;
    }();
    return c;
}

code distance_code(std::size_t d) {
    std::size_t k = distance_base.size() - 1;
    while (static_cast<std::size_t>(distance_base[k]) > d)
        --k;
    return {reversed(static_cast<std::uint32_t>(k), 5) |
                static_cast<std::uint32_t>(d - static_cast<std::size_t>(distance_base[k])) << 5,
            5 + distance_extra[k]};
}

// Bits written lowest first into whole bytes, `used` of them in `bytes`,
// which the caller sizes and empties.
struct bit_writer {
    unsigned char* bytes;
    std::size_t used = 0;
    std::uint64_t pending = 0;
    int count = 0;

    // A code of at most 32 bits; four whole bytes go out at a time.
    void put(code c) {
        pending |= static_cast<std::uint64_t>(c.bits) << count;
        count += c.length;
        if (count >= 32) {
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(bytes + used, &pending, 4);
                used += 4;
                pending >>= 32;
            } else {
                for (int k = 0; k < 4; ++k, pending >>= 8)
                    bytes[used++] = static_cast<unsigned char>(pending);
            }
            count -= 32;
        }
    }
    // The bits so far out to a whole byte, the last one padded with zeros.
    void finish() {
        for (; count > 0; count -= 8, pending >>= 8)
            bytes[used++] = static_cast<unsigned char>(pending);
        count = 0;
    }
    std::size_t bits() const { return used * 8 + static_cast<std::size_t>(count); }
};

// A row as it is, in a stored block of its own (not the last): its header,
// the bits out to a whole byte, its length and that length's complement.
void store_row(const unsigned char* row, std::size_t size, bit_writer& out) {
    out.put({0x0, 3});
    out.finish();
    const auto n = static_cast<std::uint16_t>(size);
    for (const std::uint16_t v : {n, static_cast<std::uint16_t>(~n)}) {
        out.bytes[out.used++] = static_cast<unsigned char>(v);
        out.bytes[out.used++] = static_cast<unsigned char>(v >> 8);
    }
    std::memcpy(out.bytes + out.used, row, size);
    out.used += size;
}

// How many of the first `most` bytes of a and b agree: eight at a time
// where the first byte in memory is the lowest of a word.
std::size_t common(const unsigned char* a, const unsigned char* b, std::size_t most) {
    std::size_t n = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (std::uint64_t x = 0, y = 0; n + 8 <= most; n += 8) {
            std::memcpy(&x, a + n, 8);
            std::memcpy(&y, b + n, 8);
            if (x != y)
                return n + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
        }
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

// The length of a match of `here` with `from`: 0 where the first byte
// differs, the usual miss, found without counting.
std::size_t match_length(const unsigned char* here, const unsigned char* from, std::size_t most) {
    return *here != *from ? 0 : common(here, from, most);
}

// A match of whole pixels: `n` bytes cut to a multiple of 3.
std::size_t whole(std::size_t n) {
    return n - n % 3;
}

// One row of the image data (its filter byte first), matched a pixel at a
// time against itself a pixel back and against the row before it (null
// for the first) straight above and a pixel to the right; a pixel that
// none of them holds is written as three literals at once.
void compress_row(const unsigned char* row, const unsigned char* above, std::size_t size,
                  bit_writer& out) {
    const fixed_codes& c = codes();
    const bool near = above != nullptr && size <= window;  // the row above within reach
    const code up = distance_code(size), up_right = distance_code(size - 3),
               left = distance_code(3);
    // The filter byte, alone or with the pixels after it as far as they
    // are the row above's.
    std::size_t at = 1;
    const std::size_t first =
        near ? match_length(row, above, std::min<std::size_t>(longest_match, size)) : 0;
    if (first >= 4) {
        at = 1 + whole(first - 1);
        const code n = c.length[at];
        out.put({n.bits | up.bits << n.length, n.length + up.length});
    } else {
        out.put(c.literal[row[0]]);
    }
    while (at < size) {
        const std::size_t most = std::min<std::size_t>(longest_match, size - at);
        std::size_t best = 0;
        code how = left;
        if (near) {
            best = whole(match_length(row + at, above + at, most));
            how = up;
            if (best < most && at + 3 < size) {
                const std::size_t n =
                    whole(match_length(row + at, above + at + 3, std::min(most, size - at - 3)));
                if (n > best) {
                    best = n;
                    how = up_right;
                }
            }
        }
        if (best < most && at > 3) {
            const std::size_t n = whole(match_length(row + at, row + at - 3, most));
            if (n > best) {
                best = n;
                how = left;
            }
        }
        if (best != 0) {
            const code n = c.length[best];  // at most 13 bits, the distance 18
            out.put({n.bits | how.bits << n.length, n.length + how.length});
            at += best;
        } else {
            const code r = c.literal[row[at]], g = c.literal[row[at + 1]],
                       b = c.literal[row[at + 2]];
            out.put({r.bits | g.bits << r.length | b.bits << (r.length + g.length),
                     r.length + g.length + b.length});
            at += 3;
        }
    }
}

// The image data as IDAT chunks of about this many bytes.
constexpr std::size_t chunk_bytes = 256 * 1024;

// After a row whose codes came out longer than the row (cells of a pixel
// that nothing repeats, as in a thumbnail of noise), this many rows are
// stored as they are, with no time spent matching, and the next is tried
// again.
constexpr int rows_stored = 16;

// Block headers of fixed codes: 1 then 01 for the last block, 0 then 01
// for another.
constexpr code fixed_block = {0x2, 3};
constexpr code last_fixed_block = {0x3, 3};

// An IDAT chunk of the image data: its length, its type, the data and the
// CRC of type and data, which is libdeflate's (libpng's own, zlib's, took
// 4 % of a picture's time; libdeflate's is ten times as fast). False with
// errno when the file takes less.
bool write_idat(std::FILE* f, const unsigned char* data, std::size_t n) {
    const auto length = static_cast<std::uint32_t>(n);
    const unsigned char head[8] = {static_cast<unsigned char>(length >> 24),
                                   static_cast<unsigned char>(length >> 16),
                                   static_cast<unsigned char>(length >> 8),
                                   static_cast<unsigned char>(length),
                                   'I',
                                   'D',
                                   'A',
                                   'T'};
    const std::uint32_t crc = libdeflate_crc32(libdeflate_crc32(0, head + 4, 4), data, n);
    const unsigned char tail[4] = {
        static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
        static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    return std::fwrite(head, 1, sizeof head, f) == sizeof head && std::fwrite(data, 1, n, f) == n &&
           std::fwrite(tail, 1, sizeof tail, f) == sizeof tail;
}

}  // namespace

void png_write_header(png_structp png, png_infop info, std::FILE* f, int width, int height,
                      png_text* text, int n_text) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_text(png, info, text, n_text);
    png_write_info(png, info);
}

bool write_fast_png(std::FILE* f, int width, int height,
                    const std::function<void(int, unsigned char*)>& row, png_text* text, int n_text,
                    std::vector<unsigned char>& rows, std::vector<unsigned char>& bytes) {
    const std::size_t size = static_cast<std::size_t>(width) * 3 + 1;
    rows.assign(2 * size, 0);  // this row and the one above
    // A chunk's bytes and a row's more: a row's codes take at most 4 bytes
    // a byte of the row.
    bytes.assign(chunk_bytes + 4 * size + 16, 0);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports its errors by a long jump back here; nothing below
    // holds an object with a destructor, so nothing is skipped by the jump.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_write_header(png, info, f, width, height, text, n_text);
    static const png_byte iend[] = "IEND";
    bit_writer out{bytes.data()};
    out.bytes[out.used++] = 0x78;  // deflate with a 32 KB window,
    out.bytes[out.used++] = 0x01;  // at its fastest
    out.put(fixed_block);
    bool coding = true;     // within a block of fixed codes
    int to_store = 0;       // rows still to be stored as they are
    std::uint32_t sum = 1;  // the checksum of no bytes
    for (int r = 0; r < height; ++r) {
        unsigned char* now = &rows[static_cast<std::size_t>(r % 2) * size];
        const unsigned char* before =
            r == 0 ? nullptr : &rows[static_cast<std::size_t>(1 - r % 2) * size];
        now[0] = 0;  // no filter
        row(r, now + 1);
        sum = libdeflate_adler32(sum, now, size);
        if (to_store > 0) {
            if (coding)
                out.put(fixed_symbol(256));  // the end of the block
            coding = false;
            store_row(now, size, out);
            --to_store;
        } else {
            if (!coding)
                out.put(fixed_block);
            coding = true;
            const std::size_t start = out.bits();
            compress_row(now, before, size, out);
            if (out.bits() - start > 8 * size)
                to_store = rows_stored;
        }
        if (out.used >= chunk_bytes) {
            if (!write_idat(f, out.bytes, out.used)) {
                png_destroy_write_struct(&png, &info);
                return false;
            }
            out.used = 0;
        }
    }
    if (coding)
        out.put(fixed_symbol(256));
    out.put(last_fixed_block);  // an empty last block
    out.put(fixed_symbol(256));
    out.finish();
    for (int shift = 24; shift >= 0; shift -= 8)
        out.bytes[out.used++] = static_cast<unsigned char>(sum >> shift);
    if (!write_idat(f, out.bytes, out.used)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_write_chunk(png, iend, nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return true;
}
