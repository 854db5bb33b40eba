"""Every command line goes through the core: the tree is built on the
normalised line (skip 0) and read with __parse__, and the functions get what
that parse gives."""

from pathlib import Path

import pytest

from tamsel import cli
from tamsel.parsers import singlets


class Recording(singlets):
    """Records the line each tree is built on, and can change what it parses to."""

    lines: list = []
    change = None

    def __init__(self, *args, **kwargs):
        assert kwargs["skip"] == 0
        Recording.lines.append(list(kwargs["reference"]))
        super().__init__(*args, **kwargs)

    def __parse__(self, reference, order=None):
        parsed = super().__parse__(reference, order)
        return Recording.change(parsed) if Recording.change else parsed


@pytest.fixture
def recording(monkeypatch):
    Recording.lines = []
    Recording.change = None
    monkeypatch.setattr(cli, "singlets", Recording)
    return Recording


@pytest.mark.parametrize("line, normalised", [
    # one notation per option (the first), its values after it; the program's
    # options first, then the command word with its values, then its options
    ("create a -ob -vq -t x -t=y b", ["--verbose", "-q", "create", "a", "b", "--output", "b",
                                      "--tag", "x", "y"]),
    ("-l 1 -l 2 create --output=o", ["--level", "2", "create", "--output", "o"]),
    ("extract a.tar --no-color --color --no-color", ["extract", "a.tar", "--no-color"]),
    # values that are notations, or start with the escape, are written behind it
    ("--name=-v create -o create -- --tag \0x", ["--name", "\0-v", "create", "\0--tag", "\0\0x",
                                                  "--output", "\0create"]),
    ("--name extract create -o x", ["--name", "extract", "create", "--output", "x"]),
    ("-v", ["--verbose"]),
])
def test_the_normalised_line(tool, recording, line, normalised):
    result, _ = tool(line)
    assert result.exit_code == 0, result.error
    assert recording.lines == [normalised]


def test_the_values_come_from_the_parse(tool, recording):
    def change(parsed):
        parsed["level"] = "42"
        parsed["<command>"] = ("x", "\0--y")
        return parsed

    recording.change = change
    _, calls = tool("-l 1 create -o out a b")
    assert calls[0][1]["level"] == 42
    assert calls[1][1]["files"] == [Path("x"), Path("--y")]


def test_the_programs_own_values(recording):
    app = cli.App("prog")
    got = []

    @app.main
    def main(first: cli_argument(), second: cli_argument() = "two", flag: bool = False) -> None:
        got.append((first, second, flag))

    app.invoke(["a", "--flag", "\0"])
    assert got == [("a", "\0", True)]
    assert recording.lines == [["\0", "a", "\0\0", "--flag"]]


def cli_argument():
    from typing import Annotated

    return Annotated[str, cli.Argument()]


def test_help_builds_no_tree(tool, recording):
    tool("create --help")
    tool("-h")
    assert recording.lines == []
