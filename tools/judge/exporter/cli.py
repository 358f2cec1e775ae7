"""The exporter's command line: the limits' values, and CommandLine, which reads the command line
and lays out --help as the kit's C++ tools do theirs (tools/common/options.h)."""

import argparse
import difflib
import math
import re
import sys
import textwrap

from exporter.common import EXIT_USAGE

# Limits a judge can be given: seconds (finite, above 0) and whole megabytes.
TIME_LIMIT_MAX = 3600
MEMORY_LIMIT_MAX = 65536


def time_limit(text):
    """Seconds a judge can take; a ValueError says what the value must be."""
    what = f"seconds above 0, at most {TIME_LIMIT_MAX}"
    try:
        value = float(text)
    except ValueError:
        raise ValueError(what) from None
    if not math.isfinite(value) or value <= 0 or value > TIME_LIMIT_MAX:
        raise ValueError(what)
    return value


def memory_limit(text):
    if not re.fullmatch(r"[0-9]+", text) or not 1 <= int(text) <= MEMORY_LIMIT_MAX:
        raise ValueError(f"a whole number of megabytes from 1 to {MEMORY_LIMIT_MAX}")
    return int(text)



class UsageError(Exception):
    pass


class CommandLine:
    """The command line as the kit's C++ tools read theirs (tools/common/options.cpp): --name
    VALUE or --name=VALUE, each option at most once unless it may be repeated, "--" ends the
    options, the operands in order; the same messages for a usage error, and a --help of the
    same layout (the usage line, what it does, each option, exit statuses). Options are added
    as with argparse."""

    def __init__(self, prog, about, after):
        self.prog, self.about, self.after = prog, about, after
        self.options, self.operands = [], []

    def add_argument(self, name, metavar=None, help="", default=None, type=None, action=None,
                     what=None):
        if not name.startswith("--"):
            self.operands.append((name, metavar or name.upper()))
            return
        flag = action == "store_true"
        self.options.append({
            "name": name[2:], "dest": name[2:].replace("-", "_"), "value": None if flag else metavar or "VALUE",
            "help": help, "default": False if flag else ([] if action == "append" else default),
            "type": type, "repeated": action == "append",
            "what": what or ("a decimal integer" if type is int else None)})

    def usage_line(self):
        return f"usage: {self.prog} {' '.join(m for _, m in self.operands)} [options]\n"

    def format_help(self):
        forms = [("--" + o["name"] + (" " + o["value"] if o["value"] else ""), o) for o in self.options]
        column = max([16] + [min(len(f) + 4, 24) for f, _ in forms])
        out = self.usage_line() + self.about + "\noptions:\n"
        entries = [(f, o["help"] + (" (may be given more than once)" if o["repeated"] else ""))
                   for f, o in forms] + [("--help", "this text")]
        for f, text in entries:
            lines = textwrap.wrap(text, 78 - column, break_on_hyphens=False) or [""]
            out += "  " + f + (" " * (column - 2 - len(f)) if len(f) + 2 < column else "\n" + " " * column)
            out += ("\n" + " " * column).join(lines) + "\n"
        if any(o["repeated"] for o in self.options):
            out += ("Each option is given as --name VALUE or --name=VALUE, at most once unless\n"
                    "it says so.\n")
        else:
            out += "Each option is given at most once, as --name VALUE or --name=VALUE.\n"
        return out + "\n" + self.after

    def unknown(self, arg):
        name = arg[2:].split("=", 1)[0] if arg.startswith("--") else ""
        err = f"unknown option '{arg.split('=', 1)[0] if name else arg}'"
        names = ["help"] + [o["name"] for o in self.options]
        near = [n for n in names if name and n.startswith(name)] or difflib.get_close_matches(name, names, 1, 0.75)
        return err + (f"; did you mean --{near[0]}?" if name and near else "")

    def parse(self, argv):
        if "--help" in argv[:argv.index("--") if "--" in argv else len(argv)]:
            return None
        got = {o["dest"]: o["default"] for o in self.options}
        seen, operands, ended, i = set(), [], False, 0
        while i < len(argv):
            arg = argv[i]
            i += 1
            if ended or not arg.startswith("-") or arg == "-" or arg[1:2].isdigit():
                operands.append(arg)
                continue
            if arg == "--":
                ended = True
                continue
            name, eq, value = arg[2:].partition("=")
            o = next((o for o in self.options if arg.startswith("--") and o["name"] == name), None)
            if o is None:
                raise UsageError(self.unknown(arg))
            if o["name"] in seen and not o["repeated"]:
                raise UsageError(f"--{name} is given twice")
            seen.add(o["name"])
            if o["value"] is None:
                if eq:
                    raise UsageError(f"--{name} takes no value")
                got[o["dest"]] = True
                continue
            if not eq:
                if i == len(argv):
                    raise UsageError(f"--{name} needs a value")
                value = argv[i]
                i += 1
            try:
                taken = o["type"](value) if o["type"] else value
            except (ValueError, argparse.ArgumentTypeError) as e:
                raise UsageError(f"--{name} must be {o['what'] or e}, found '{value}'") from None
            if o["type"] is None and value == "":
                raise UsageError(f"--{name} must be a text that is not empty, found ''")
            if o["repeated"]:
                got[o["dest"]].append(taken)
            else:
                got[o["dest"]] = taken
        if len(operands) != len(self.operands):
            expected = " and ".join(m for _, m in self.operands)
            raise UsageError(f"expected {expected}" if len(operands) < len(self.operands) else
                             f"expected {expected}, found '{operands[len(self.operands)]}' as well")
        for (dest, _), value in zip(self.operands, operands):
            got[dest] = value
        return argparse.Namespace(**got)

    def parse_args(self, argv=None):
        """The options and operands; --help prints the help and exits with 0, a usage error its
        message and the hint to --help, exiting with 2."""
        try:
            a = self.parse(sys.argv[1:] if argv is None else argv)
        except UsageError as e:
            print(f"{self.prog}: {e}\n({self.prog} --help tells more)", file=sys.stderr)
            sys.exit(EXIT_USAGE)
        if a is None:
            sys.stdout.write(self.format_help())
            sys.exit(0)
        return a
