#pragma once

// DOS error numbers, the codes a DOS program reports for a failed input or
// output step, and how the operating system's errors map onto them.
constexpr int dos_file_not_found = 2;      // ENOENT
constexpr int dos_path_not_found = 3;      // ENOTDIR, ENAMETOOLONG, ELOOP
constexpr int dos_too_many_open = 4;       // EMFILE, ENFILE
constexpr int dos_access_denied = 5;       // EACCES, EPERM, EISDIR, EBUSY, ETXTBSY; other openings
constexpr int dos_invalid_handle = 6;      // EBADF
constexpr int dos_disk_read_error = 100;   // any other failed read
constexpr int dos_disk_write_error = 101;  // ENOSPC, EDQUOT, EFBIG, EPIPE, short; other writes
constexpr int dos_file_not_open = 103;     // closing a file that is not open
constexpr int dos_not_open_output = 105;   // writing to a file that is not open
constexpr int dos_invalid_number = 106;    // a value whose text is no number
constexpr int dos_write_protected = 150;   // EROFS
constexpr int dos_drive_not_ready = 152;   // ENXIO, ENODEV, ENOMEDIUM
constexpr int dos_general_failure = 162;   // EIO

// The DOS code for the errno `e` of a failed opening, read or write. An errno
// the table does not name gives the operation's own default.
int dos_code_open(int e);
int dos_code_read(int e);
int dos_code_write(int e);
