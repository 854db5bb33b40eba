"""One set of argument definitions and command lines, built in every library.

A *case* is a list of N arguments, a third of them flags, a third
single-valued and a third multi-valued, each with a long and a short
notation (``--flag3``/``-f3``, ``--single4``/``-s4``, ``--multi5``/``-m5``),
and a command line that gives about half of them (every other argument, long
and short notations alternating, two values for each multi-valued one).

Two shapes:

- flat: all N arguments in one group; the first argument (a flag) is the
  group's base argument.
- groups: a root flag ``--verbose``/``-v`` plus 5 child groups ``cmd0`` to
  ``cmd4`` (subcommands) of 6 arguments each; the command line selects one
  child group and gives half of its arguments.

Each library gets the same definitions through a small adapter:

- ``tamsel``: ``tamsel.parsers`` (the library under test);
- ``pyref``: the pure-Python rendering in the top-level ``pyref`` package (same calls);
- ``argparse``: ``ArgumentParser`` and ``add_argument`` (``store_true``, one
  value, ``nargs='+'``), subparsers for the groups shape;
- ``click``: ``click.Option`` objects on a ``click.Command`` (a
  ``click.Group`` with subcommands for the groups shape).

Click has no option that takes a variable number of tokens after one
notation (``nargs=-1`` is for positional arguments only, ``nargs=2`` fixes
the count), so multi-valued arguments are ``multiple=True`` options: that
keeps the meaning "any number of values" and the same parsed values, at the
price of repeating the notation before each value on click's command line
(``--multi2 a2 --multi2 b2``). The adapter builds that command line itself.

Every adapter offers ``build(case) -> obj``, ``parse(obj) -> result``,
``help(obj) -> str`` and ``normalize(case, result) -> dict``; the normal form
maps every argument name to True/False (flags), a str or None (single), a
tuple of str or None (multi), plus ``"command"`` (the selected child group,
or None) for the groups shape. ``tests/benchmarks/test_cases.py`` checks
that all adapters agree, so that the timings compare the same work.
"""

from __future__ import annotations

import argparse
import contextlib
import io
import os
import sys
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
if ROOT not in sys.path:
    # The pure-Python rendering is the top-level package ``pyref``, shared
    # with the test suite.
    sys.path.insert(0, ROOT)

KINDS = ("flag", "single", "multi")
CAPTURE = {"flag": "boolean", "single": "single", "multi": "auto"}
HELP_NOTATIONS = ("--help", "-h")
PROG = "prog"


@dataclass(frozen=True)
class Arg:
    index: int
    kind: str
    name: str
    long: str
    short: str
    help: str


@dataclass(frozen=True)
class Child:
    name: str
    help: str
    args: tuple


@dataclass
class Case:
    """The definitions and the command line of one benchmark case."""

    key: str
    n: int
    args: tuple                     # flat shape: every argument; groups shape: ()
    children: tuple = ()            # groups shape: the child groups
    given: dict = field(default_factory=dict)   # name -> (notation, values)
    command: str | None = None      # groups shape: the selected child group
    root_flag_given: bool = False   # groups shape: whether -v is on the line

    @property
    def shape(self) -> str:
        return "groups" if self.children else "flat"

    def all_args(self):
        if self.children:
            return [a for child in self.children for a in child.args]
        return list(self.args)

    def argv(self, repeat_multi: bool = False) -> list:
        """The command line; with ``repeat_multi`` each value of a
        multi-valued argument gets its own notation (click's spelling)."""
        out = []
        if self.children:
            if self.root_flag_given:
                out.append("-v")
            out.append(self.command)
        for arg in self.all_args():
            if arg.name not in self.given:
                continue
            notation, values = self.given[arg.name]
            if arg.kind == "multi" and repeat_multi:
                for value in values:
                    out += [notation, value]
            else:
                out.append(notation)
                out += list(values)
        return out

    def expected(self) -> dict:
        """The normal form of a correct parse of ``argv()``."""
        out = {}
        for arg in self.all_args():
            if arg.name in self.given:
                values = self.given[arg.name][1]
                out[arg.name] = {"flag": True, "single": values[0] if values else None,
                                 "multi": tuple(values)}[arg.kind]
            else:
                out[arg.name] = False if arg.kind == "flag" else None
        if self.children:
            out["verbose"] = self.root_flag_given
            out["command"] = self.command
        return out


def make_arg(i: int) -> Arg:
    kind = KINDS[i % 3]
    return Arg(i, kind, f"{kind}{i}", f"--{kind}{i}", f"-{kind[0]}{i}",
               f"help text of the {kind} argument number {i}")


def _give(arg: Arg, long: bool, n_values: int = 2) -> tuple:
    notation = arg.long if long else arg.short
    if arg.kind == "flag":
        return notation, ()
    if arg.kind == "single":
        return notation, (f"v{arg.index}",)
    if n_values == 2:
        return notation, (f"a{arg.index}", f"b{arg.index}")
    return notation, tuple(f"x{arg.index}_{k}" for k in range(n_values))


def flat_case(n: int, given=None, n_values: int = 2, key: str | None = None) -> Case:
    """N arguments in one group; ``given`` is the list of argument indices on
    the command line (default: every other one, starting with the base)."""
    args = tuple(make_arg(i) for i in range(n))
    if given is None:
        given = range(0, n, 2)
    case = Case(key or f"flat-{n}", n, args)
    for rank, i in enumerate(given):
        case.given[args[i].name] = _give(args[i], rank % 2 == 0, n_values)
    return case


def groups_case(children: int = 5, per_child: int = 6, selected: int = 2) -> Case:
    """A root flag and child groups (subcommands); the command line selects
    child ``selected`` and gives every other one of its arguments."""
    kids = []
    for c in range(children):
        args = tuple(make_arg(c * per_child + j) for j in range(per_child))
        kids.append(Child(f"cmd{c}", f"the subcommand number {c}", args))
    case = Case(f"groups-{children}x{per_child}", children * per_child, (),
                tuple(kids), command=f"cmd{selected}", root_flag_given=True)
    for rank, arg in enumerate(kids[selected].args[::2]):
        case.given[arg.name] = _give(arg, rank % 2 == 0)
    return case


def long_line_case(n: int, tokens: int) -> Case:
    """N arguments, half of them given, with the multi-valued ones sharing
    enough values for a command line of about ``tokens`` tokens."""
    given = list(range(0, n, 2))
    multis = sum(1 for i in given if KINDS[i % 3] == "multi")
    fixed = sum({"flag": 1, "single": 2, "multi": 1}[KINDS[i % 3]] for i in given)
    n_values = max(2, (tokens - fixed) // max(1, multis))
    return flat_case(n, given, n_values, key=f"flat-{n}-T{tokens}")


def spread_case(n: int, count: int = 16) -> Case:
    """N arguments of which about ``count``, spread over the list and of all
    three kinds, are given: a short command line for a large definition."""
    step = max(1, n // count)
    while step > 1 and step % 3 == 0:
        step += 1
    return flat_case(n, range(0, n, step), key=f"flat-{n}-spread")


def standard_cases(sizes=(10, 30, 100, 1000)) -> list:
    return [flat_case(n) for n in sizes] + [groups_case()]


# --------------------------------------------------------------------------
# Adapters


def _capture_help(group) -> str:
    buffer = io.StringIO()
    with contextlib.redirect_stdout(buffer):
        group.__helptext__(False)
    return buffer.getvalue()


class SingletsAdapter:
    """tamsel.parsers and its pure-Python rendering: the same calls."""

    def __init__(self, label: str, module):
        self.label = label
        self.module = module

    def argv(self, case: Case) -> list:
        return case.argv()

    def build(self, case: Case, argv: list):
        singlets = self.module.singlets
        group = singlets(PROG, helptext="the benchmark program", reference=argv, skip=0,
                         auto_help=True, help_notations=HELP_NOTATIONS,
                         application_name=PROG, application_version="1.0",
                         application_description="A program with many arguments.")
        if not case.children:
            register = group.__singlet__
            for arg in case.args:
                register(arg.name, arg.long, arg.short, base=arg.index == 0,
                         capture=CAPTURE[arg.kind], helptext=arg.help)
            return group
        group.__singlet__("verbose", "--verbose", "-v", base=True, capture="boolean",
                          helptext="say more")
        register = group.__register_singlet_for_this_singlets_object__
        for child in case.children:
            group.__singlets__(child.name, helptext=child.help)
            register(child.name, child.name, child.name, base=True, capture="boolean",
                     helptext=child.help)
            for arg in child.args:
                register(child.name, arg.name, arg.long, arg.short,
                         capture=CAPTURE[arg.kind], helptext=arg.help)
        return group

    @staticmethod
    def parse(group):
        return group.__parse__([group])

    @staticmethod
    def help(group) -> str:
        return _capture_help(group)

    @staticmethod
    def normalize(case: Case, result) -> dict:
        out = {}
        if case.children:
            out["verbose"] = result["verbose"]
            out["command"] = None
            for child in case.children:
                values = result[child.name]
                if values[child.name]:
                    out["command"] = child.name
                for arg in child.args:
                    out[arg.name] = values[arg.name]
        else:
            out.update(result)
        return out


class ArgparseAdapter:
    label = "argparse"

    @staticmethod
    def argv(case: Case) -> list:
        return case.argv()

    @staticmethod
    def _add(parser, arg: Arg):
        if arg.kind == "flag":
            parser.add_argument(arg.long, arg.short, dest=arg.name, action="store_true",
                                help=arg.help)
        elif arg.kind == "single":
            parser.add_argument(arg.long, arg.short, dest=arg.name, help=arg.help)
        else:
            parser.add_argument(arg.long, arg.short, dest=arg.name, nargs="+", help=arg.help)

    def build(self, case: Case, argv: list):
        parser = argparse.ArgumentParser(prog=PROG, description="A program with many arguments.")
        if not case.children:
            for arg in case.args:
                self._add(parser, arg)
            return parser, argv, ()
        parser.add_argument("--verbose", "-v", action="store_true", help="say more")
        commands = parser.add_subparsers(dest="command", title="subcommands")
        subs = []
        for child in case.children:
            sub = commands.add_parser(child.name, help=child.help, description=child.help)
            for arg in child.args:
                self._add(sub, arg)
            subs.append(sub)
        return parser, argv, tuple(subs)

    @staticmethod
    def parse(built):
        parser, argv, _ = built
        return parser.parse_args(argv)

    @staticmethod
    def help(built) -> str:
        # The groups shape shows every subcommand's screen as well: that is
        # what the other libraries' group screens contain.
        parser, _, subs = built
        text = parser.format_help()
        for sub in subs:
            text += sub.format_help()
        return text

    @staticmethod
    def normalize(case: Case, namespace) -> dict:
        values = vars(namespace)
        out = {arg.name: values.get(arg.name, False if arg.kind == "flag" else None)
               for arg in case.all_args()}
        for name, value in out.items():
            if isinstance(value, list):
                out[name] = tuple(value)
        if case.children:
            out["verbose"] = values["verbose"]
            out["command"] = values["command"]
        return out


def _kwargs(**values):
    return values


class ClickAdapter:
    label = "click"

    def __init__(self):
        import click

        self.click = click

    @staticmethod
    def argv(case: Case) -> list:
        return case.argv(repeat_multi=True)

    def _option(self, arg: Arg):
        Option = self.click.Option
        decls = [arg.long, arg.short, arg.name]
        if arg.kind == "flag":
            return Option(decls, is_flag=True, help=arg.help)
        if arg.kind == "single":
            return Option(decls, help=arg.help)
        return Option(decls, multiple=True, help=arg.help)

    def build(self, case: Case, argv: list):
        click = self.click
        if not case.children:
            command = click.Command(PROG, params=[self._option(a) for a in case.args],
                                    callback=_kwargs, help="A program with many arguments.")
            return command, argv
        group = click.Group(PROG, params=[click.Option(["--verbose", "-v", "verbose"],
                                                       is_flag=True, help="say more")],
                            callback=_kwargs, help="A program with many arguments.")
        for child in case.children:
            params = [self._option(a) for a in child.args]
            group.add_command(click.Command(child.name, params=params, callback=_kwargs,
                                            help=child.help))
        return group, argv

    def parse(self, built):
        command, argv = built
        # The parser consumes the list it is given, hence the copy.
        context = command.make_context(PROG, list(argv))
        result = command.invoke(context)
        if isinstance(command, self.click.Group):
            return context.params, context.invoked_subcommand, result
        return result

    def help(self, built) -> str:
        command, _ = built
        Context = self.click.Context
        context = Context(command, info_name=PROG)
        text = command.get_help(context)
        if isinstance(command, self.click.Group):
            for name, sub in command.commands.items():
                text += sub.get_help(Context(sub, info_name=name, parent=context))
        return text

    @staticmethod
    def normalize(case: Case, result) -> dict:
        if case.children:
            root, command, values = result
            values = dict(values)
        else:
            root, command, values = None, None, dict(result)
        out = {}
        for arg in case.all_args():
            value = values.get(arg.name, False if arg.kind == "flag" else None)
            if arg.kind == "multi" and value == ():
                value = None
            out[arg.name] = value
        if case.children:
            out["verbose"] = root["verbose"]
            out["command"] = command
        return out


def adapters(names=("tamsel", "argparse", "click", "pyref")) -> dict:
    """The adapters by label; a library that cannot be imported is left out
    (``missing`` lists it with the reason)."""
    out = {}
    for name in names:
        try:
            if name == "tamsel":
                import tamsel.parsers

                out[name] = SingletsAdapter("tamsel", tamsel.parsers)
            elif name == "pyref":
                from pyref import parsers as pyref_parsers

                out[name] = SingletsAdapter("pyref", pyref_parsers)
            elif name == "argparse":
                out[name] = ArgparseAdapter()
            elif name == "click":
                out[name] = ClickAdapter()
            else:
                raise ValueError(f"unknown library {name!r}")
        except ImportError as error:
            missing[name] = str(error)
    return out


missing: dict = {}


# --------------------------------------------------------------------------
# Whole-process programs (benchmarks/programs): import, 30 arguments in 3
# groups, a 20-token command line parsed, the result printed.

PROGRAMS_DIR = os.path.join(HERE, "programs")
APP_ARGV = ("-v --config app.toml --include src lib --log-level info serve --host 0.0.0.0"
            " --port 8080 --reload --watch src tests --workers 4 -d").split()
# click and typer repeat the notation before each value of a multi-valued option.
APP_ARGV_REPEATED = ("-v --config app.toml --include src --include lib --log-level info serve"
                     " --host 0.0.0.0 --port 8080 --reload --watch src --watch tests"
                     " --workers 4 -d").split()
IMPORT_FLOOR = "import typing, shutil, sys"


def app_commands(python: str, compiled: str | None = None) -> dict:
    """The command of each whole-process program, by label; with
    ``compiled`` (a folder) each program runs from its byte code, compiled
    there, as an installed program's modules do."""
    def program(name):
        source = os.path.join(PROGRAMS_DIR, f"app_{name}.py")
        if compiled is None:
            return source
        import py_compile

        return py_compile.compile(source, cfile=os.path.join(compiled, f"app_{name}.pyc"),
                                  doraise=True)

    return {
        "floor": [python, "-c", IMPORT_FLOOR],
        "tamsel": [python, program("tamsel"), *APP_ARGV],
        "companions": [python, program("companions"), *APP_ARGV],
        "argparse": [python, program("argparse"), *APP_ARGV],
        "click": [python, program("click"), *APP_ARGV_REPEATED],
        "typer": [python, program("typer"), *APP_ARGV_REPEATED],
        "cli": [python, program("cli"), *APP_ARGV],
    }


# --------------------------------------------------------------------------
# The front end: the whole-process program in-process, in tamsel.cli,
# argparse and click. Each timed call, ``run(argv)``, takes the command line
# as a program does: parse it, convert the values and call the program's
# functions, which record what they were given; ``normal(run(argv))`` puts
# that in one form for the comparison.

APP_OPTIONS = {   # group (None: the program) -> (name, long, short, kind, help)
    None: [("verbose", "--verbose", "-v", "flag", "say more"),
           ("quiet", "--quiet", "-q", "flag", "say less"),
           ("color", "--color", "-c", "flag", "colour the output"),
           ("dry_run", "--dry-run", "-n", "flag", "change nothing"),
           ("config", "--config", "-C", "single", "configuration file"),
           ("log_level", "--log-level", "-l", "single", "logging level"),
           ("profile", "--profile", "-p", "single", "settings profile"),
           ("include", "--include", "-I", "multi", "folders to include"),
           ("exclude", "--exclude", "-E", "multi", "folders to leave out"),
           ("define", "--define", "-D", "multi", "NAME=VALUE settings")],
    "serve": [("host", "--host", "-H", "single", "address to bind"),
              ("port", "--port", "-P", "single", "port to bind"),
              ("workers", "--workers", "-w", "single", "worker processes"),
              ("reload", "--reload", "-r", "flag", "reload on change"),
              ("debug", "--debug", "-d", "flag", "debug pages"),
              ("tls", "--tls", "-t", "flag", "serve over TLS"),
              ("watch", "--watch", "-W", "multi", "folders to watch"),
              ("env", "--env", "-e", "multi", "NAME=VALUE environment"),
              ("origins", "--origins", "-o", "multi", "allowed origins")],
    "build": [("target", "--target", "-T", "single", "target name"),
              ("jobs", "--jobs", "-j", "single", "parallel jobs"),
              ("out", "--out", "-O", "single", "output folder"),
              ("release", "--release", "-R", "flag", "optimised build"),
              ("clean", "--clean", "-x", "flag", "start from scratch"),
              ("strip", "--strip", "-s", "flag", "strip symbols"),
              ("features", "--features", "-F", "multi", "features to enable"),
              ("paths", "--paths", "-L", "multi", "library paths"),
              ("tags", "--tags", "-g", "multi", "build tags")],
}
APP_HELP = {None: "Serve or build a site.", "serve": "Serve the site.", "build": "Build the site."}


def app_normal(values: dict, command) -> dict:
    """Every option of the program and of the command run, with absent lists
    as None, plus "command"."""
    out = {"command": command}
    for group in (None, command):
        for name, _, _, kind, _ in APP_OPTIONS[group]:
            value = values.get(name)
            if kind == "multi":
                value = tuple(value) if value else None
            elif kind == "flag":
                value = bool(value)
            out[name] = value
    return out


def _cli_source() -> str:
    """The program's definitions on tamsel.cli, written out as a program
    writes them: a function per group, each parameter an annotated option."""
    kinds = {"flag": ("bool", "False"), "single": ("str | None", "None"),
             "multi": ("list[str] | None", "None")}
    lines = ["from typing import Annotated", "from tamsel import cli",
             f"app = cli.App('app', help={APP_HELP[None]!r}, version='2.0')"]
    for group, options in APP_OPTIONS.items():
        lines.append("@app.main" if group is None else f"@app.command(help={APP_HELP[group]!r})")
        lines.append(f"def {group or 'main'}(")
        for name, long, short, kind, help in options:
            annotation, default = kinds[kind]
            lines.append(f"    {name}: Annotated[{annotation}, cli.Option({long!r}, {short!r}, "
                         f"help={help!r})] = {default},")
        lines.append(") -> None:")
        lines.append("    received.update(locals())")
        lines.append(f"    received['command'] = {group!r}")
    return "\n".join(lines) + "\n"


class CliProgram:
    """tamsel.cli: an App with the program's function and two commands;
    ``run`` is what ``app.run(argv)`` does, less the exit. Making one runs
    the definitions' byte code, compiled once, as a program's import does."""

    label = "cli"
    argv = APP_ARGV
    code = None

    def __init__(self):
        if CliProgram.code is None:
            CliProgram.code = compile(_cli_source(), "<tamsel.cli program>", "exec",
                                      dont_inherit=True)
        self.received: dict = {}
        namespace = {"received": self.received}
        exec(CliProgram.code, namespace)
        self.app = namespace["app"]

    def run(self, argv):
        try:
            self.app.run(argv)
        except SystemExit as stop:
            assert stop.code == 0, stop.code
        return self.received

    @staticmethod
    def normal(received):
        return app_normal(received, received.get("command"))


class ArgparseProgram:
    label = "argparse"
    argv = APP_ARGV

    def __init__(self):
        self.parser = argparse.ArgumentParser(prog="app", description=APP_HELP[None])
        commands = None
        for group, options in APP_OPTIONS.items():
            if group is None:
                parser = self.parser
            else:
                if commands is None:
                    commands = self.parser.add_subparsers(dest="command")
                parser = commands.add_parser(group, help=APP_HELP[group])
            for name, long, short, kind, help in options:
                if kind == "flag":
                    parser.add_argument(long, short, dest=name, action="store_true", help=help)
                elif kind == "single":
                    parser.add_argument(long, short, dest=name, help=help)
                else:
                    parser.add_argument(long, short, dest=name, nargs="+", help=help)

    @staticmethod
    def handler(command=None, **values):
        return command, values

    def run(self, argv):
        return self.handler(**vars(self.parser.parse_args(argv)))

    @staticmethod
    def normal(received):
        command, values = received
        return app_normal(values, command)


class ClickProgram:
    """click: multi-valued options are ``multiple=True``, so its command line
    repeats their notation (APP_ARGV_REPEATED)."""

    label = "click"
    argv = APP_ARGV_REPEATED

    def __init__(self):
        import click

        received = self.received = {}

        def options(group):
            made = []
            for name, long, short, kind, help in APP_OPTIONS[group]:
                if kind == "flag":
                    made.append(click.Option([long, short, name], is_flag=True, help=help))
                elif kind == "single":
                    made.append(click.Option([long, short, name], help=help))
                else:
                    made.append(click.Option([long, short, name], multiple=True, help=help))
            return made

        def root(**values):
            received.update(values)

        def command(group):
            def callback(**values):
                received.update(values)
                received["command"] = group
            return callback

        self.group = click.Group("app", params=options(None), callback=root, help=APP_HELP[None])
        for group in ("serve", "build"):
            self.group.add_command(click.Command(group, params=options(group),
                                                 callback=command(group), help=APP_HELP[group]))

    def run(self, argv):
        self.group.main(list(argv), prog_name="app", standalone_mode=False)
        return self.received

    @staticmethod
    def normal(received):
        return app_normal(received, received.get("command"))


def cli_programs(names=("cli", "argparse", "click")) -> dict:
    """The front-end programs' classes by label; a library that cannot be
    imported is left out (``missing`` lists it)."""
    kinds = {"cli": (CliProgram, "tamsel.cli"), "argparse": (ArgparseProgram, "argparse"),
             "click": (ClickProgram, "click")}
    out = {}
    for name in names:
        if name not in kinds:
            raise ValueError(f"unknown front end {name!r}")
        kind, module = kinds[name]
        try:
            __import__(module)
        except ImportError as error:
            missing[name] = str(error)
            continue
        out[name] = kind
    return out
