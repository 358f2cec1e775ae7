"""The tests: read from the test set, each input validated and each expected answer checked
against the solver, written to the package's data folders, and numbered by their digests."""

import hashlib
import os
import re
import shutil
import string
import subprocess
import sys
import tempfile

from exporter.common import EXIT_INVALID, EXIT_USAGE, Unusable, with_lf, write_text

ASCII_FOLD = str.maketrans(string.ascii_uppercase, string.ascii_lowercase)


def find_name(folder, name):
    """The entry of `folder` named `name` whatever its letter case, by the programs' own rule:
    the exact name when an entry has it (a link too, whatever it points at), else the smallest
    name by its bytes among those equal to it when ASCII letters are folded (and no others)."""
    exact = os.path.join(folder, name)
    if os.path.lexists(exact):
        return exact
    folded = name.translate(ASCII_FOLD)
    matches = sorted((e for e in os.listdir(folder) if e.translate(ASCII_FOLD) == folded), key=os.fsencode)
    if not matches:
        raise Unusable(f"{folder}: no {name}")
    return os.path.join(folder, matches[0])


def read_tests(folder):
    """(number, tesmara.in path, tesmara.ok path, name or None) for each numbered folder, in order."""
    if not os.path.isdir(folder):
        raise Unusable(f"{folder}: not a folder")
    tests = []
    for entry in os.listdir(folder):
        path = os.path.join(folder, entry)
        if re.fullmatch(r"[0-9]+", entry) and os.path.isdir(path):
            name = None
            if os.path.isfile(os.path.join(path, "NAME")):
                with open(os.path.join(path, "NAME"), encoding="utf-8", errors="replace") as f:
                    name = f.read().strip()
            tests.append((int(entry), find_name(path, "tesmara.in"), find_name(path, "tesmara.ok"), name))
    if not tests:
        raise Unusable(f"{folder}: no test folders (named by their number)")
    tests.sort()
    for before, after in zip(tests, tests[1:]):
        if before[0] == after[0]:
            raise Unusable(f"{folder}: two folders for test {after[0]}")
    return tests


def solver_answer(solver, test_in):
    """What the solver writes to "tesmara.out" for `test_in`."""
    with tempfile.TemporaryDirectory(prefix="tesmara-package-") as work:
        shutil.copyfile(test_in, os.path.join(work, "tesmara.in"))
        subprocess.run([solver], cwd=work, stdin=subprocess.DEVNULL, check=False)
        try:
            with open(os.path.join(work, "tesmara.out"), "rb") as f:
                return f.read()
        except OSError:
            return None


def check_answer(solver, number, test_in, test_ok):
    with open(test_ok, "rb") as f:
        expected = f.read()
    got = solver_answer(solver, test_in)
    if got is None or not re.fullmatch(rb"[0-9]+", got):
        raise Unusable(f"{test_in}: the solver gave no answer", EXIT_INVALID)
    plain = expected.strip(b" \t\r\n")
    if not re.fullmatch(rb"[0-9]+", plain) or int(plain) != int(got):
        raise Unusable(f"{test_ok}: holds {plain.decode('ascii', 'replace')!r}, "
                       f"but the solver answers {got.decode('ascii')} for test {number}", EXIT_INVALID)
    return got.decode("ascii")


def validate_input(validator, test_in):
    """Runs the validator on `test_in`: its warnings are passed on, its rejection (which names
    the file) is raised. Then the input as the package holds it (LF line ends) must have the
    statement's layout exactly; it is returned."""
    r = subprocess.run([validator, "--", test_in], stdin=subprocess.DEVNULL, capture_output=True,
                       check=False)
    lines = r.stderr.decode("utf-8", "replace").strip().splitlines()
    if r.returncode != 0:
        raise Unusable(lines[-1] if lines else f"{test_in}: not a valid input",
                       EXIT_INVALID if r.returncode == 1 else EXIT_USAGE)
    for line in lines[:-1]:
        print(f"package: {line}", file=sys.stderr)
    with open(test_in, "rb") as f:
        data = with_lf(f.read())
    r = subprocess.run([validator, "--strict"], input=data, capture_output=True, check=False)
    if r.returncode != 0:
        said = r.stderr.decode("utf-8", "replace").strip().splitlines()
        why = said[-1].removeprefix("standard input: ") if said else "not a valid input"
        raise Unusable(f"{test_in} (with LF line ends): {why}; a package holds only inputs of the "
                       "statement's layout", EXIT_INVALID if r.returncode == 1 else EXIT_USAGE)
    return data


def write_data(tests, into, width):
    os.makedirs(into)
    for number, data, answer, name in tests:
        base = os.path.join(into, str(number).zfill(width))
        with open(base + ".in", "wb") as f:
            f.write(data)
        write_text(base + ".ans", answer + "\n")
        if name:
            write_text(base + ".desc", name + "\n")


def tests_table(tests):
    """The table of test numbers by the SHA-256 of each input as the package holds it: an
    adapter shown a renamed input (DOMjudge's testdata.in, CMS's input.txt) finds its number."""
    return "".join(f"{hashlib.sha256(data).hexdigest()} {number}\n"
                   for number, data, _, _ in sorted(tests))
