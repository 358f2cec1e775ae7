// SHA-256 as FIPS 180-4 gives it: the test numbers of a package are found
// by the digest of each test's input.
#include "sha256.h"

#include "os.h"

#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One constant for each of the 64 rounds in compress, indexed by the round number.
constexpr uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The running state of one message. Between calls to add, `used` stays within 0 to 63, because a
// full block is compressed at once. finish pads through the same state, so a state serves one
// message only.
struct digest_state {
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    unsigned char block[64] = {};
    std::size_t used = 0;  // bytes in `block`
    uint64_t length = 0;   // bytes hashed in all
};

// n must be from 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value. rotr(1, 7) gives 0x02000000.
uint32_t rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Folds the full 64-byte block into h. All sums are on uint32_t and rely on wrapping modulo 2^32.
void compress(digest_state& s) {
    uint32_t w[64];
    // Big-endian whatever the host: bytes 61 62 63 80 (hex) become 0x61626380. The casts come
    // before the shifts because a byte promotes to int, where a high byte shifted by 24 would not
    // fit.
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<uint32_t>(s.block[4 * i]) << 24 |
               static_cast<uint32_t>(s.block[4 * i + 1]) << 16 |
               static_cast<uint32_t>(s.block[4 * i + 2]) << 8 | s.block[4 * i + 3];
    // Each word needs the one two places back, so they must be filled in ascending order.
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = s.h[i];
    for (int i = 0; i < 64; ++i) {
        const uint32_t e = v[4], a = v[0];
        const uint32_t t1 = v[7] + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) +
                            ((e & v[5]) ^ (~e & v[6])) + round_constants[i] + w[i];
        const uint32_t t2 =
            (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & v[1]) ^ (a & v[2]) ^ (v[1] & v[2]));
        // Moves every working variable up one place, from the top down so that none is overwritten
        // before it is copied. v[4] then holds the old v[3], to which t1 is added, and v[0] is
        // replaced. t1 and t2 must be computed before this.
        for (int k = 7; k > 0; --k)
            v[k] = v[k - 1];
        v[4] += t1;
        v[0] = t1 + t2;
    }
    // Added to the earlier state, not put in its place, so each block's result depends on all the
    // blocks before it.
    for (int i = 0; i < 8; ++i)
        s.h[i] += v[i];
}

// Takes input in pieces of any size; how the bytes are split between calls does not change the
// digest.
void add(digest_state& s, const unsigned char* p, std::size_t n) {
    s.length += n;
    for (; n > 0; --n) {
        s.block[s.used++] = *p++;
        if (s.used == 64) {
            compress(s);
            s.used = 0;
        }
    }
}

std::string finish(digest_state& s) {
    // Taken before the padding, since add counts the padding bytes in `length` too.
    const uint64_t bits = s.length * 8;
    const unsigned char one = 0x80, zero = 0;
    add(s, &one, 1);
    // Leaves exactly 8 bytes for the length. A 3-byte message has 4 bytes after the 0x80 and gets
    // 52 zeros. With 60 bytes the marker makes 61, so 3 zeros complete that block and 56 more go
    // into a second one.
    while (s.used != 56)
        add(s, &zero, 1);
    // The bit count, high byte first: for 3 bytes it is 24, so the last byte is 0x18 and the rest
    // 0. These 8 bytes fill the block, which makes add run the last compress.
    unsigned char tail[8];
    for (int i = 0; i < 8; ++i)
        tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    add(s, tail, 8);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // High nibble first and leading zeros kept, so the result has 64 digits for any state.
    for (const uint32_t word : s.h)
        for (int shift = 28; shift >= 0; shift -= 4)
            out += hex[word >> shift & 15];
    return out;
}

}  // namespace

std::string sha256_of(const std::string& bytes) {
    digest_state s;
    add(s, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return finish(s);
}

// A read error midway gives the empty string too, never the digest of a part. An empty file is no
// failure: it yields 64 digits like any other.
std::string sha256_of_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    digest_state s;
    unsigned char buf[65536];
    for (;;) {
        const ssize_t n = retry_eintr([&] { return read(fd, buf, sizeof buf); });
        if (n < 0) {
            close(fd);
            return "";
        }
        if (n == 0)
            break;
        add(s, buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return finish(s);
}
