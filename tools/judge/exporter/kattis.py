"""The problem package's folder, in the legacy problem format that the Kattis problem tools
check, DOMjudge imports and BAPCtools upgrades."""

import os

from exporter.common import DEFAULT_SHORTNAME, write_text
from exporter.data import tests_table, write_data
from exporter.statement import STATEMENT_TITLE, statement_html, statement_tex
from exporter.validators import (INPUT_VALIDATOR, INPUT_VALIDATOR_HEADERS, INPUT_VALIDATOR_RUN,
                                 OUTPUT_VALIDATOR, OUTPUT_VALIDATOR_BUILT, OUTPUT_VALIDATOR_HEADERS,
                                 OUTPUT_VALIDATOR_RUN, SOLUTION_SOURCES, copy_flat, sources,
                                 write_validator)

# Legacy format: problemtools at the pinned commit checks no other, and
# BAPCtools converts it with its own "bt upgrade". That format has no fixed
# time limit, so the limit goes to .timelimit, which DOMjudge reads and
# "bt upgrade" turns into limits.time_limit (it refuses a package holding both).
PROBLEM_YAML = """name: {name}
validation: custom
limits:
  memory: {memory}
"""


def write_package(out, samples, secret, limits, output_options, kattis_adapter):
    write_text(os.path.join(out, "problem.yaml"), PROBLEM_YAML.format(name=STATEMENT_TITLE, memory=limits[1]))
    write_text(os.path.join(out, ".timelimit"), f"{limits[0]:g}\n")
    os.makedirs(os.path.join(out, "problem_statement"))
    write_text(os.path.join(out, "problem_statement", "problem.en.tex"), statement_tex())
    write_text(os.path.join(out, "problem.html"), statement_html(samples))
    width = len(str(max(t[0] for t in samples + secret)))
    write_data(samples, os.path.join(out, "data", "sample"), width)
    write_data(secret, os.path.join(out, "data", "secret"), width)
    output_validator = os.path.join(out, "output_validators", DEFAULT_SHORTNAME)
    write_validator(output_validator, OUTPUT_VALIDATOR,
                    OUTPUT_VALIDATOR_HEADERS, "the checker and its adapter, run, for the output-validator convention",
                    OUTPUT_VALIDATOR_RUN.format(options=output_options),
                    {"judge-kattis": (OUTPUT_VALIDATOR_BUILT["judge-kattis"], kattis_adapter)})
    write_text(os.path.join(output_validator, "tests.sha256"), tests_table(samples + secret))
    write_validator(os.path.join(out, "input_validators", "validate"), INPUT_VALIDATOR,
                    INPUT_VALIDATOR_HEADERS, "the strict input validator; run calls it", INPUT_VALIDATOR_RUN)
    copy_flat(sources(SOLUTION_SOURCES), os.path.join(out, "submissions", "accepted", DEFAULT_SHORTNAME))
