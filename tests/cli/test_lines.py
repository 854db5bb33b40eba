"""What users type, in every form, reaches the functions as the same values."""

from pathlib import Path

import pytest

from tests.cli.apps import Colour, Speed

MAIN = {"verbose": False, "quiet": False, "level": 6, "name": None}
CREATE = {"output": Path("out"), "files": [], "mode": "fast", "tags": [], "dry_run": False}
EXTRACT = {"archive": Path("a.tar"), "into": Path("."), "overwrite": False, "color": True,
           "jobs": None}


def main(**changed):
    return ("main", {**MAIN, **changed})


def create(**changed):
    return ("create", {**CREATE, **changed})


def extract(**changed):
    return ("extract", {**EXTRACT, **changed})


@pytest.mark.parametrize("line, calls", [
    # values of the command stand before, between and after its options
    ("create -o out a b", [main(), create(files=[Path("a"), Path("b")])]),
    ("create a b -o out", [main(), create(files=[Path("a"), Path("b")])]),
    ("create a -o out b", [main(), create(files=[Path("a"), Path("b")])]),
    # the forms of a value
    ("create --output=out", [main(), create()]),
    ("create -oout", [main(), create()]),
    ("create -o=out", [main(), create()]),
    # grouped short flags, and a short option with its value at the end
    ("-vq create -o out", [main(verbose=True, quiet=True), create()]),
    ("-vl 3 create -o out", [main(verbose=True, level=3), create()]),
    ("-vl3 create -o out", [main(verbose=True, level=3), create()]),
    # repeated: the last single value wins, a list gathers
    ("create -o x -o out", [main(), create()]),
    ("-l 1 -l 2 create -o out", [main(level=2), create()]),
    ("create -o out -t a -t b", [main(), create(tags=["a", "b"])]),
    ("create -o out -t a b --tag=c", [main(), create(tags=["a", "b", "c"])]),
    ("create -o out --dry-run", [main(), create(dry_run=True)]),
    ("create -o out -vt a b", [main(verbose=True), create(tags=["a", "b"])]),
    ("create -o out -vta b", [main(verbose=True), create(tags=["a"], files=[Path("b")])]),
    # the program's options stand after the command word too
    ("create -o out -l 4 -v", [main(level=4, verbose=True), create()]),
    # a flag that is on by default, and its --no- form; the last one wins
    ("extract a.tar --no-color", [main(), extract(color=False)]),
    ("extract a.tar --no-color --color", [main(), extract()]),
    ("extract --into=d a.tar --overwrite --jobs 3",
     [main(), extract(into=Path("d"), overwrite=True, jobs=3)]),
    # after --, everything is a value, and so is a lone -
    ("create -o out -- -v --tag create", [main(), create(files=[Path("-v"), Path("--tag"),
                                                                Path("create")])]),
    ("create -o out - a", [main(), create(files=[Path("-"), Path("a")])]),
    ("extract -- -a.tar", [main(), extract(archive=Path("-a.tar"))]),
    # negative numbers are values
    ("-l -3 extract -5", [main(level=-3), extract(archive=Path("-5"))]),
    ("extract a.tar --jobs=-2", [main(), extract(jobs=-2)]),
    # values that are notations or command words reach the function as given
    ("--name=--verbose create -o out", [main(name="--verbose"), create()]),
    ("--name=create create -o create create", [main(name="create"),
                                                create(output=Path("create"),
                                                       files=[Path("create")])]),
    ("--name -5 create -o=-o -- extract", [main(name="-5"),
                                           create(output=Path("-o"), files=[Path("extract")])]),
    ("--name=\0x create -o out \0 \0\0", [main(name="\0x"), create(files=[Path("\0"),
                                                                          Path("\0\0")])]),
    ("--name= create -o out", [main(name=""), create()]),
    # a list of values before a last one
    ("move a b c dst", [main(), ("move", {"sources": ["a", "b", "c"], "target": "dst"})]),
    ("move a dst", [main(), ("move", {"sources": ["a"], "target": "dst"})]),
    # the program alone, when no command is given
    ("-v", [main(verbose=True)]),
    ("--level 0", [main(level=0)]),
], ids=str)
def test_tool_lines(tool, line, calls):
    result, got = tool(line)
    assert (result.exit_code, result.error, result.exception) == (0, "", None)
    assert got == calls


def test_the_environment_gives_what_the_line_leaves_out(tool):
    _, calls = tool("create -o out", env={"TOOL_LEVEL": "9"})
    assert calls == [main(level=9), create()]
    _, calls = tool("-l 2 create -o out", env={"TOOL_LEVEL": "9"})
    assert calls == [main(level=2), create()]


SEARCH = {"word": "w", "files": [Path("a")], "ignore_case": False, "count": 0,
          "colour": Colour.RED, "speed": None, "ratio": 0.5}


@pytest.mark.parametrize("line, changed", [
    ("w a", {}),
    ("-i w a b", {"ignore_case": True, "files": [Path("a"), Path("b")]}),
    ("w --count 3 a", {"count": 3}),
    ("w a -c3 --ratio 2.5", {"count": 3, "ratio": 2.5}),
    ("w a --ratio=-1e-3", {"ratio": -0.001}),
    # choices: an Enum of texts by value, any other Enum by name
    ("w a --colour green", {"colour": Colour.GREEN}),
    ("w a --speed FAST", {"speed": Speed.FAST}),
    ("-- -w -a", {"word": "-w", "files": [Path("-a")]}),
    ("--ignore-case --ignore-case w a", {"ignore_case": True}),
], ids=str)
def test_search_lines(search, line, changed):
    result, calls = search(line)
    assert (result.exit_code, result.error) == (0, "")
    assert calls == [("main", {**SEARCH, **changed})]
    assert result.value == 0


def test_list_defaults_are_fresh_for_each_run(tool):
    _, first = tool("create -o out")
    first[1][1]["tags"].append("changed")
    _, second = tool("create -o out")
    assert second[1][1]["tags"] == []
