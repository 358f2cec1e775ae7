// The DOS code for each operating-system error, on an opening, a read and a
// write.
#include "doserror.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Checks the three mappings from errno to a DOS code, for opening, reading and writing, against
// one table. Each row goes through all three functions, so a code that wrongly depends on the
// operation shows up. The last rows are the ones where the operation matters: they want 5, 100 and
// 101.
struct error_row {
    int e;
    const char* name;
    int open, read, write;
};

const error_row error_rows[] = {
    {ENOENT, "ENOENT", 2, 2, 2},
    {ENOTDIR, "ENOTDIR", 3, 3, 3},
    {ENAMETOOLONG, "ENAMETOOLONG", 3, 3, 3},
    {ELOOP, "ELOOP", 3, 3, 3},
    {EMFILE, "EMFILE", 4, 4, 4},
    {ENFILE, "ENFILE", 4, 4, 4},
    {EACCES, "EACCES", 5, 5, 5},
    {EPERM, "EPERM", 5, 5, 5},
    {EISDIR, "EISDIR", 5, 5, 5},
    {EBUSY, "EBUSY", 5, 5, 5},
    {ETXTBSY, "ETXTBSY", 5, 5, 5},
    {EBADF, "EBADF", 6, 6, 6},
    {ENOSPC, "ENOSPC", 101, 101, 101},
    {EDQUOT, "EDQUOT", 101, 101, 101},
    {EFBIG, "EFBIG", 101, 101, 101},
    {EPIPE, "EPIPE", 101, 101, 101},
    {EROFS, "EROFS", 150, 150, 150},
    {ENXIO, "ENXIO", 152, 152, 152},
    {ENODEV, "ENODEV", 152, 152, 152},
    {ENOMEDIUM, "ENOMEDIUM", 152, 152, 152},
    {EIO, "EIO", 162, 162, 162},
    // Errors the table does not name take the operation's default.
    {EINVAL, "EINVAL", 5, 100, 101},
    {EAGAIN, "EAGAIN", 5, 100, 101},
    {EOVERFLOW, "EOVERFLOW", 5, 100, 101},
};

TEST(dos_error, maps_each_errno_for_each_operation) {
    for (const error_row& r : error_rows) {
        // The checks compare bare numbers, and many rows share a code, so the name is what tells a
        // failing row apart.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(dos_code_open(r.e), r.open);
        EXPECT_EQ(dos_code_read(r.e), r.read);
        EXPECT_EQ(dos_code_write(r.e), r.write);
    }
}

}  // namespace
