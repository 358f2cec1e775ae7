// SHA-256 through nettle: the adapters find a test's number by the digest
// of its input, and grade names the tests' pictures by it. nettle's static
// library is linked in, so a judge needs no library of it (docs/judges.md).
#include "sha256.h"

#include "os.h"

#include <cstdint>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <unistd.h>

namespace {

std::string hex_digest(sha256_ctx& ctx) {
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (const uint8_t b : digest) {
        h += digits[b >> 4];
        h += digits[b & 15];
    }
    return h;
}

}  // namespace

std::string sha256_of(const std::string& bytes) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    return hex_digest(ctx);
}

std::string sha256_of_file(const std::string& path) {
    const owned_fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return "";
    sha256_ctx ctx;
    sha256_init(&ctx);
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = retry_eintr([&] { return read(fd.get(), buf, sizeof buf); });
        if (n < 0)
            return "";
        if (n == 0)
            break;
        sha256_update(&ctx, static_cast<std::size_t>(n), buf);
    }
    return hex_digest(ctx);
}
