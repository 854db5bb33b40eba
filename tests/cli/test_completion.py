"""--completion: the script of a program on tamsel.cli, loaded into real
shells that complete command lines (the drivers of tests/completion).

The script is written by tamsel.completion, from a tree of the program's
declarations and what each value takes; the tests need the `values=`
parameter of `completion.script`.
"""

import importlib.util
import inspect
import pathlib
import subprocess

import pytest

from tamsel import completion
from tests.cli import apps

_DRIVERS = pathlib.Path(__file__).resolve().parents[1] / "completion" / "conftest.py"
_spec = importlib.util.spec_from_file_location("tests_cli_completion_drivers", _DRIVERS)
drivers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(drivers)
shells = drivers.shells
complete = drivers.complete

pytestmark = pytest.mark.skipif(
    "values" not in inspect.signature(completion.script).parameters,
    reason="tamsel.completion.script takes no values= yet: what follows an option (choices, "
           "file names, nothing) cannot be said")

SHELLS = ["bash", "zsh", "fish"]
FILES = ["alpha.txt", "beta.txt"]
ROOT_OPTIONS = ["--completion", "--help", "--level", "--name", "--verbose", "--version", "-h",
                "-l", "-q", "-v"]
CREATE_OPTIONS = ["--dry-run", "--mode", "--output", "--tag", "-o", "-t"]

TOOL = [
    ("tool ", sorted(ROOT_OPTIONS + ["create", "extract", "move"])),
    ("tool cr", ["create"]),
    ("tool --completion ", ["bash", "fish", "zsh"]),
    # choices after their option, file names after a path, nothing after a number
    ("tool create --mode ", ["best", "fast"]),
    ("tool create -o ", FILES),
    ("tool extract ", FILES),
    ("tool --level ", []),
    ("tool extract a.tar --jobs ", []),
    # a command's options, and the --no- form of a flag that is on by default
    ("tool create --", sorted(o for o in ROOT_OPTIONS + CREATE_OPTIONS if o.startswith("--"))),
    ("tool extract a.tar --no", ["--no-color"]),
]

SEARCH = [
    ("search --colour ", ["green", "red"]),
    ("search --speed ", ["FAST", "SLOW"]),
    ("search -c ", []),
]


@pytest.fixture(scope="module")
def workdir(tmp_path_factory):
    where = tmp_path_factory.mktemp("work")
    for name in FILES:
        (where / name).write_text("")
    return where


def script(make, shell):
    result = make([]).invoke(["--completion", shell])
    assert (result.exit_code, result.error) == (0, "")
    return result.output


@pytest.mark.slow
@pytest.mark.parametrize("shell", SHELLS)
@pytest.mark.parametrize("make, table", [(apps.tool, TOOL), (apps.search, SEARCH)],
                         ids=["tool", "search"])
def test_shells_complete_the_program(complete, workdir, shell, make, table):
    lines = [line for line, _ in table]
    prog = lines[0].split()[0]
    got = complete(shell, script(make, shell), prog, lines, workdir)
    assert got == dict(table)


@pytest.mark.slow
def test_fish_shows_the_help_texts(shells, tmp_path):
    path = tmp_path / "tool.fish"
    path.write_text(script(apps.tool, "fish"), encoding="utf-8")
    done = subprocess.run(
        [shells.path("fish"), "--no-config", "-c",
         "source $argv[1]; complete -C 'tool --verb'; complete -C 'tool ex'", str(path)],
        capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL,
        env={"HOME": str(tmp_path), "PATH": "/usr/bin:/bin"})
    assert "--verbose\treport each file" in done.stdout.splitlines()
    assert "extract\tUnpack an archive." in done.stdout.splitlines()


@pytest.mark.parametrize("shell", SHELLS)
def test_the_script_is_the_same_from_any_level(shell):
    assert apps.tool([]).invoke(["create", "--completion", shell]).output == script(apps.tool, shell)
