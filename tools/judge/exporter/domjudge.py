"""The package as a zip archive, the form DOMjudge imports."""

import os
import stat
import zipfile


def write_zip(folder, path):
    """The package as DOMjudge imports it: its files at the archive's top, in order, modes kept,
    and an entry of its own for every folder before what it holds, as `zip -r` writes. DOMjudge
    takes a submission of several files only from such an entry, submissions/RESULT/NAME/, with
    the files directly under it; without one each file is at the wrong level and skipped."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for top, dirs, files in os.walk(folder):
            dirs.sort()
            if top != folder:
                info = zip_entry(folder, top)
                info.filename += "/"
                # The MS-DOS directory bit beside the Unix mode, as zip sets both.
                info.external_attr |= 0x10
                z.writestr(info, b"")
            for name in sorted(files):
                full = os.path.join(top, name)
                info = zip_entry(folder, full)
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(full, "rb") as f:
                    z.writestr(info, f.read())


def zip_entry(folder, full):
    """The entry for `full`: its path under `folder`, a fixed date, its type and mode bits."""
    info = zipfile.ZipInfo(os.path.relpath(full, folder), date_time=(1980, 1, 1, 0, 0, 0))
    mode = os.stat(full).st_mode
    info.external_attr = (stat.S_IFMT(mode) | stat.S_IMODE(mode) & 0o777) << 16
    return info
