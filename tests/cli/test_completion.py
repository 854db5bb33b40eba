"""--completion: the script of a program on tamsel.cli, loaded into real
shells that complete command lines (the drivers of tests/completion).

The script is written by tamsel.completion, from a tree of the program's
declarations and what each value takes.
"""

import importlib.util
import pathlib
import subprocess

import pytest

from tests.cli import apps

_DRIVERS = pathlib.Path(__file__).resolve().parents[1] / "completion" / "conftest.py"
_spec = importlib.util.spec_from_file_location("tests_cli_completion_drivers", _DRIVERS)
drivers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(drivers)
shells = drivers.shells
complete = drivers.complete

SHELLS = ["bash", "zsh", "fish"]
FILES = ["alpha.txt", "beta.txt"]
ROOT_OPTIONS = ["--help", "--level", "--name", "--verbose", "-h", "-l", "-q", "-v"]
CREATE_OPTIONS = ["--dry-run", "--mode", "--output", "--tag", "-o", "-t"]

TOOL = [
    ("tool ", sorted(ROOT_OPTIONS + ["create", "extract", "move"])),
    ("tool cr", ["create"]),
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


@pytest.mark.parametrize("line, status, output, error", [
    ("--completion", 2, "", "tool: error: --completion expects the name of a shell: bash, zsh, fish\n"),
    ("--completion tcsh", 2, "",
     "tool: error: unknown shell 'tcsh' for --completion; choose one of bash, zsh, fish\n"),
    ("--completion bash", 0, "# bash completion for tool, written by tamsel.completion", ""),
])
def test_the_first_word_asks_for_the_script(line, status, output, error):
    result = apps.tool([]).invoke(line.split())
    assert (result.exit_code, result.error) == (status, error)
    assert result.output.splitlines()[:1] == ([output] if output else [])


def test_a_program_option_named_completion_is_the_programs():
    from typing import Annotated

    from tamsel import cli

    app = cli.App("own")
    got = []

    @app.main
    def main(completion: Annotated[str, cli.Option("--completion")] = "") -> None:
        got.append(completion)

    assert app.invoke(["--completion", "bash"]).output == ""
    assert got == ["bash"]
