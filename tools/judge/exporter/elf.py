"""Whether a built program runs alone: an ELF executable that the kernel starts without a
dynamic loader and that names no shared library, as a judge's sandbox needs."""

import struct

from exporter.common import Unusable

ET_EXEC = 2
ET_DYN = 3
PT_DYNAMIC = 2
PT_INTERP = 3
DT_NULL = 0
DT_NEEDED = 1


def needs(path):
    """What `path` needs beyond itself to run: [] for a static ELF executable, else the reasons
    (its loader, the count of shared libraries it names). Not an ELF executable: Unusable."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 64 or data[:4] != b"\x7fELF" or data[4] not in (1, 2) or data[5] not in (1, 2):
        raise Unusable(f"{path}: not an ELF executable")
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    # e_type, e_phoff, e_phentsize and e_phnum of the ELF header.
    e_type, phoff, phentsize, phnum = struct.unpack_from(
        order + ("16xH14xQ14xHH" if wide else "16xH10xI10xHH"), data, 0)
    if e_type not in (ET_EXEC, ET_DYN) or phnum == 0:
        raise Unusable(f"{path}: not an ELF executable")
    header = order + ("IIQQQQ" if wide else "IIIII")
    said = []
    for k in range(phnum):
        at = phoff + k * phentsize
        if at + struct.calcsize(header) > len(data):
            raise Unusable(f"{path}: an ELF program whose program headers are cut short")
        if wide:
            p_type, _, p_offset, _, _, p_filesz = struct.unpack_from(header, data, at)
        else:
            p_type, p_offset, _, _, p_filesz = struct.unpack_from(header, data, at)
        if p_type == PT_INTERP:
            loader = data[p_offset:p_offset + p_filesz].split(b"\0")[0].decode("utf-8", "replace")
            said.append(f"the loader {loader}")
        elif p_type == PT_DYNAMIC:
            entry = order + ("qQ" if wide else "iI")
            libraries = 0
            for at in range(p_offset, min(p_offset + p_filesz, len(data)) - struct.calcsize(entry) + 1,
                            struct.calcsize(entry)):
                tag, _ = struct.unpack_from(entry, data, at)
                if tag == DT_NULL:
                    break
                libraries += tag == DT_NEEDED
            if libraries:
                said.append(f"{libraries} shared librar{'ies' if libraries > 1 else 'y'}")
    return said


def check_static(path, option):
    """Refuses a program that is not linked statically: a package carries it to judges' machines
    and sandboxes, whose libraries are not the ones it was linked with (a sanitizer build's,
    say)."""
    said = needs(path)
    if said:
        raise Unusable(f"{path}: not linked statically (it needs {' and '.join(said)}); a package "
                       f"carries it to the judges' sandboxes, so {option} must be a static build "
                       "(make build's, not make build-asan's)")
