#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Writing, copying and fresh folders for the kit's programs. A call that a
// signal cuts short is made again.

// Writes all of `text` to `fd`. False on a failed or short write, with errno
// set (ENOSPC for a write that stopped short without one).
bool write_all(int fd, std::string_view text);

// Creates (or empties) the file `path` and writes `text` into it. False with
// *err: "cannot create PATH: why" or "cannot write PATH: why".
bool write_file(const std::string& path, std::string_view text, std::string* err);

// How a copy ended.
enum class copy_end {
    all,           // every byte up to the end of `from`
    over_limit,    // more than the limit was readable; the read that went past it is not written
    read_failed,   // errno says why
    write_failed,  // errno says why
};

constexpr std::uint64_t no_limit = UINT64_MAX;

// Copies what `from` holds, up to its end, to `to` through one buffer, but
// no more than `limit` bytes. With `blank`, *blank says whether every byte
// copied is a space, a tab, a CR or an LF (none at all included).
copy_end copy_fd(int from, int to, std::uint64_t limit, bool* blank = nullptr);

// Copies the file `from` into `to`, created or emptied. False with *err.
bool copy_file(const std::string& from, const std::string& to, std::string* err);

// $TMPDIR, or /tmp when it is unset or empty.
std::string temp_root();

// Makes a new folder from `pattern`, a path ending in XXXXXX that is filled
// in to a name no entry has yet; `pattern` becomes the new folder's path.
// False with errno set.
bool make_fresh_folder(std::string& pattern);

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that
// no file or pipe of ours can take their place. Call before anything else
// opens a file.
void fill_std_fds();
