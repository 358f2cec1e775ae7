#pragma once
#include "dosread.h"

// Skips the rest of a DOS text line in `r` (read with drop_cr off): up to and
// including the next carriage return, and a line feed directly after it. A
// carriage return followed by any other byte ends the line too; that byte
// stays unread. The skip also ends at the end of the data (end of the file,
// the end-of-file mark, which stays unread, or a failed read: see r.err).
void dos_skip_line(dos_reader& r);
