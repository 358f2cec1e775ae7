/*
 * Turns an errno into a DOS error code through one shared table; the opening, read and write
 * entries differ only in the default they pass for an errno outside it.
 */
#include "doserror.h"

#include <cerrno>

// The code of an errno named in the table, or `other` when it is not there.
static int dos_code(int e, int other) {
    switch (e) {
    case ENOENT:
        return dos_file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return dos_path_not_found;
    case EMFILE:
    case ENFILE:
        return dos_too_many_open;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
        return dos_access_denied;
    case EBADF:
        return dos_invalid_handle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EPIPE:
        return dos_disk_write_error;
    case EROFS:
        return dos_write_protected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return dos_drive_not_ready;
    case EIO:
        return dos_general_failure;
    default:
        return other;
    }
}

int dos_code_open(int e) {
    return dos_code(e, dos_access_denied);
}

int dos_code_read(int e) {
    // EIO is in the table and gives 162 here, while EINVAL is not and gives the default, 100.
    return dos_code(e, dos_disk_read_error);
}

int dos_code_write(int e) {
    return dos_code(e, dos_disk_write_error);
}
