"""The submissions of a grade submissions folder: graded with the package's limits, placed in
the problem format's verdict folders, and copied into the package."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

from exporter.common import DEFAULT_SHORTNAME, EXIT_INVALID, Unusable, write_text

# The verdict folders of grade's submissions, and the problem format's folder each goes to: the
# legacy format has none for a memory limit, which the judges report as a run-time error, and
# none for a compile error (grade's compile_error/), whose submissions are left out.
SUBMISSION_FOLDERS = {
    "accepted": "accepted",
    "wrong_answer": "wrong_answer",
    "time_limit_exceeded": "time_limit_exceeded",
    "run_time_error": "run_time_error",
    "memory_limit_exceeded": "run_time_error",
}


def grade_submissions(grade, subdir, tests, limits):
    """Grades every submission of `subdir` with grade on the package's own tests (inputs with LF
    line ends), on standard input and output as the judges run them, with the package's limits.
    Each submission as grade's JSON gives it (name, folder, final, as_promised, language)."""
    with tempfile.TemporaryDirectory(prefix="tesmara-package-") as work:
        testdir = os.path.join(work, "tests")
        for number, data, answer, _ in tests:
            folder = os.path.join(testdir, str(number))
            os.makedirs(folder)
            with open(os.path.join(folder, "tesmara.in"), "wb") as f:
                f.write(data)
            write_text(os.path.join(folder, "tesmara.ok"), answer + "\n")
        results = os.path.join(work, "grade.json")
        r = subprocess.run([grade, "--submissions", subdir, testdir, "--io", "stdio",
                            "--time-limit", f"{limits[0]:.3f}", "--memory-limit", str(limits[1]),
                            "--json", results, "--reports", os.path.join(work, "reports")],
                           stdin=subprocess.DEVNULL, capture_output=True, check=False)
        if r.returncode not in (0, 1) or not os.path.exists(results):
            said = [line for line in r.stderr.decode("utf-8", "replace").splitlines()
                    if line.startswith("grade: ")]
            raise Unusable(f"grade cannot grade {subdir}: "
                           + (said[-1].removeprefix("grade: ") if said else f"exit status {r.returncode}"))
        with open(results, encoding="utf-8") as f:
            return json.load(f)["submissions"]


def place_submissions(subdir, graded):
    """(source in `subdir`, path in the package) for each graded submission. An executable has no
    place (the judges compile sources), nor has a name that two submissions, or the package's own
    solution, would share."""
    places = {os.path.join("submissions", "accepted", DEFAULT_SHORTNAME): "the package's own solution"}
    placed = []
    for s in graded:
        folder, name = s["name"].split("/", 1)
        source = os.path.join(subdir, folder, name)
        if folder not in SUBMISSION_FOLDERS:
            print(f"package: note: submission {s['name']} left out: the problem format has no "
                  f"folder for {folder}/", file=sys.stderr)
            continue
        if not s["language"]:
            raise Unusable(f"{source}: an executable; a package carries sources, which the judges "
                           "compile")
        place = os.path.join("submissions", SUBMISSION_FOLDERS[folder], name)
        if place in places:
            raise Unusable(f"{source}: would be {place}, as {places[place]} is")
        places[place] = source
        placed.append((source, place))
    return placed


def check_promises(graded, keep_going):
    """Says what grade gave each submission; one that is not what its folder promises stops the
    package, unless `keep_going`."""
    broken = 0
    for s in graded:
        said = f"{s['name']} ({s['language']}): grade gives {s['final']}"
        if s["as_promised"]:
            print(f"package: submission {said}, as {s['folder']}/ promises", file=sys.stderr)
            continue
        broken += 1
        if keep_going:
            print(f"package: warning: submission {said}, not what {s['folder']}/ promises; "
                  "written anyway (--keep-going)", file=sys.stderr)
        else:
            print(f"package: submission {said}, not what {s['folder']}/ promises", file=sys.stderr)
    if broken and not keep_going:
        raise Unusable(f"{broken} submission{'s are' if broken > 1 else ' is'} not what "
                       f"{'their folders promise' if broken > 1 else 'its folder promises'}; nothing "
                       "written (--keep-going writes them anyway)", EXIT_INVALID)


def write_submissions(out, placed):
    """Each submission as it is: a source file, or a folder of one program's regular files."""
    for source, place in placed:
        target = os.path.join(out, place)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.isdir(source):
            os.makedirs(target)
            for name in sorted(os.listdir(source)):
                if os.path.isfile(os.path.join(source, name)):
                    shutil.copy(os.path.join(source, name), os.path.join(target, name))
        else:
            shutil.copy(source, target)
