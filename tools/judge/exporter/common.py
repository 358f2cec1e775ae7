"""What every module of the exporter shares: the project's top folder, the exit statuses and the
error that carries one, the shortname, and how a text file is written."""

import os

# tools/judge/exporter/common.py: three folders below the top.
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__)))))

DEFAULT_SHORTNAME = "tesmara"

EXIT_INVALID = 1  # a test is invalid, its expected answer is not the solver's, or a submission
                  # is not what its folder promises
EXIT_USAGE = 2  # a usage error, or a file, program or folder that cannot be used


class Unusable(Exception):
    def __init__(self, message, status=EXIT_USAGE):
        super().__init__(message)
        self.status = status


def write_text(path, text, executable=False):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    if executable:
        os.chmod(path, 0o755)


def with_lf(data):
    """The text with LF line ends: judges compare and validate it byte for byte."""
    return data.replace(b"\r\n", b"\n")
