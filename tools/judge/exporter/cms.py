"""CMS's forms: judge-cms as the lone checker manager with the tests' table within, and the task
folder of CMS's italy_yaml loader."""

import os
import re

from exporter.common import DEFAULT_SHORTNAME, TOP, Unusable, write_text
from exporter.data import tests_table
from exporter.statement import STATEMENT_TITLE, statement_pdf

# The line that starts the table carried at the end of a lone manager; the
# adapters' args.h has the same.
TESTS_TABLE_MARK = "\n#tesmara tests by sha256\n"


def write_cms_manager(adapter, tests, path):
    """judge-cms with the table carried at its end: CMS runs the manager alone."""
    with open(adapter, "rb") as f:
        program = f.read()
    with open(path, "wb") as f:
        f.write(program + TESTS_TABLE_MARK.encode() + tests_table(tests).encode())
    os.chmod(path, 0o755)


# CMS's task folder, as its italy_yaml loader (cmsImportTask) reads it: a Batch task with the
# task's own file names, a testcase per test in the order of the numbers (inputN.txt,
# outputN.txt from 0), the samples public, the checker as the manager "checker" (judge-cms,
# which prints 1.0 or 0.0), and a Sum score giving each right testcase the checker's points.
CMS_TASK_YAML = """name: {name}
title: {title}
primary_language: en
time_limit: {time}
memory_limit: {memory}
infile: tesmara.in
outfile: tesmara.out
n_input: {count}
public_testcases: "{public}"
score_type: Sum
score_type_parameters: {points}
score_precision: 2
token_mode: disabled
"""
# The checker's points for a right answer, where the checker keeps them.
CHECKER_POINTS = ("checker/checker.h", r"constexpr double puncte_corect = ([0-9.]+);")


def checker_points():
    path, pattern = CHECKER_POINTS
    with open(os.path.join(TOP, path), encoding="utf-8") as f:
        m = re.search(pattern, f.read())
    if not m:
        raise Unusable(f"{os.path.join(TOP, path)}: no points for a right answer")
    return float(m.group(1))



def write_cms_task(folder, samples, secret, limits, adapter):
    """The task in the folder form of CMS's italy_yaml loader."""
    tests = sorted(samples + secret)
    sample_numbers = {t[0] for t in samples}
    os.makedirs(folder, exist_ok=True)
    for sub in ("input", "output", "check", "statement", "att"):
        os.makedirs(os.path.join(folder, sub))
    for k, (_, data, answer, _) in enumerate(tests):
        with open(os.path.join(folder, "input", f"input{k}.txt"), "wb") as f:
            f.write(data)
        write_text(os.path.join(folder, "output", f"output{k}.txt"), answer + "\n")
    for k, (_, data, answer, _) in enumerate(samples, 1):
        with open(os.path.join(folder, "att", f"sample{k}.in"), "wb") as f:
            f.write(data)
        write_text(os.path.join(folder, "att", f"sample{k}.out"), answer + "\n")
    write_cms_manager(adapter, tests, os.path.join(folder, "check", "checker"))
    with open(os.path.join(folder, "statement", "statement.pdf"), "wb") as f:
        f.write(statement_pdf(samples))
    public = ",".join(str(k) for k, t in enumerate(tests) if t[0] in sample_numbers)
    write_text(os.path.join(folder, "task.yaml"), CMS_TASK_YAML.format(
        name=DEFAULT_SHORTNAME, title=STATEMENT_TITLE, time=f"{limits[0]:g}", memory=limits[1],
        count=len(tests), public=public, points=f"{checker_points():g}"))
