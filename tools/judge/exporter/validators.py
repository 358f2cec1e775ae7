"""The validator folders and the accepted solution: which sources each carries, flat, and the
"build" and "run" scripts beside them."""

import glob
import os
import shutil

from exporter.common import TOP, Unusable, write_text

# The programs of each validator folder: each is built from the sources
# named (relative to the project's top folder), and the folder holds those
# sources flat, beside its "build" and "run" scripts: judges flatten a
# validator folder (DOMjudge) or build only the files directly in it
# (BAPCtools). Headers are listed with the sources that include them.
OUTPUT_VALIDATOR = {
    "checker": ["checker/*.cpp", "platform/*.cpp"],
}
OUTPUT_VALIDATOR_HEADERS = ["checker/*.h", "platform/*.h"]
# The adapter comes built, as the kit's build links it: statically (the
# command refuses another, elf.py), with nettle's SHA-256 within, which a
# judge's machine need not have (nor a copy of its own of the hash), and
# stripped. Its file in the folder, and the lines of
# "build" that make it runnable: DOMjudge's import leaves only "build" and
# "run" executable.
OUTPUT_VALIDATOR_BUILT = {"judge-kattis": "judge-kattis.static"}
BUILT_LINES = """# {program} comes built, linked statically; a runnable copy of it:
cp {file} {program}
chmod 755 {program}
"""
INPUT_VALIDATOR = {
    "validator": ["tools/validate/*.cpp", "solver/citire.cpp", "solver/dimensiune.cpp",
                  "platform/*.cpp", "tools/common/arg.cpp", "tools/common/opening.cpp",
                  "tools/common/options.cpp", "tools/common/shown.cpp"],
}
INPUT_VALIDATOR_HEADERS = ["tools/validate/*.h", "solver/*.h", "platform/*.h",
                           "tools/common/arg.h", "tools/common/opening.h", "tools/common/options.h",
                           "tools/common/shown.h"]
# One flat folder: judges compile every source file of a submission together.
SOLUTION_SOURCES = ["solver/citire.cpp", "solver/dimensiune.cpp", "solver/*.h", "platform/*.cpp",
                    "platform/*.h", "tools/judge/solver_stdio.cpp"]

# A build script needs only a POSIX sh, g++, cp and chmod. Static linking: a judge may
# build a validator on one host and run it on another, or in a chroot.
BUILD = """#!/bin/sh
# Builds {what}.
set -eu
cd "$(dirname "$0")"
CXX=${{CXX:-g++}}
{lines}"""
BUILD_LINE = "$CXX -std=c++20 -O2 -static -o {program} {sources}\n"

# Judges expect 42 for a valid input and 43 for an invalid one; the
# validator answers 0 and 1. The judge's flags are not used.
INPUT_VALIDATOR_RUN = """#!/bin/sh
"$(dirname "$0")/validator" --strict
case $? in
    0) exit 42 ;;
    1) exit 43 ;;
    *) exit 1 ;;
esac
"""

# The adapter finds the checker beside itself, and the tests' numbers in the
# table beside it.
OUTPUT_VALIDATOR_RUN = """#!/bin/sh
exec "$(dirname "$0")/judge-kattis" {options}--tests "$(dirname "$0")/tests.sha256" "$@"
"""


def sources(patterns):
    """The files the patterns name, in order, each once."""
    found = []
    for pattern in patterns:
        matches = sorted(glob.glob(os.path.join(TOP, pattern)))
        if not matches:
            raise Unusable(f"no source matches {pattern} in {TOP}")
        found += [m for m in matches if m not in found]
    return found


def copy_flat(paths, into):
    """Copies `paths` into the one folder `into`; two files of one name would overwrite each other."""
    os.makedirs(into, exist_ok=True)
    seen = {}
    for path in paths:
        name = os.path.basename(path)
        if name in seen and seen[name] != path:
            raise Unusable(f"{seen[name]} and {path} would both be {into}/{name}")
        seen[name] = path
        shutil.copyfile(path, os.path.join(into, name))


def write_validator(folder, programs, headers, what, run, built=None):
    """The folder of a validator: the sources of `programs` flat, and each program of `built`
    (its name: the file it is in the folder, and the built one copied there)."""
    lines = "".join(BUILD_LINE.format(program=program,
                                      sources=" ".join(os.path.basename(f) for f in sources(patterns)))
                    for program, patterns in programs.items())
    copy_flat([f for patterns in programs.values() for f in sources(patterns)] + sources(headers), folder)
    for program, (file, exe) in (built or {}).items():
        shutil.copyfile(exe, os.path.join(folder, file))
        lines += BUILT_LINES.format(program=program, file=file)
    write_text(os.path.join(folder, "build"), BUILD.format(what=what, lines=lines), executable=True)
    write_text(os.path.join(folder, "run"), run, executable=True)
