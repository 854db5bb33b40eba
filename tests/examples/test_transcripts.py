"""Example programs against the transcripts that show them.

A transcript is a fenced block whose first line is a shell command running
one of the programs in examples/, such as

    $ python examples/count.py --files examples/data/poem.txt
    ...what the program prints...
    (exit status 2)

Standard output comes first, then standard error; the last line gives the
exit status when it is not 0. Words of the form NAME=value before `python`
set environment variables. Transcripts are collected from the guide, the
README and the golden files beside this test, and each one is run from the
repository root on an 80-column terminal and compared line for line.
"""

import os
import pathlib
import re
import shlex
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCES = [
    ROOT / "docs" / "guide.md",
    ROOT / "README.md",
    *sorted((pathlib.Path(__file__).parent / "golden").glob("*.md")),
]

FENCE = re.compile(r"^```[^\n]*\n(.*?)^```[ \t]*$", re.MULTILINE | re.DOTALL)
COMMAND = re.compile(r"^\$ ((?:\w+=\S*\s+)*)python (examples/\S+\.py)(.*)$")
STATUS = re.compile(r"^\(exit status (\d+)\)$")


def transcripts():
    cases = []
    for source in SOURCES:
        if not source.exists():
            continue
        text = source.read_text(encoding="utf-8")
        for match in FENCE.finditer(text):
            first, _, rest = match.group(1).partition("\n")
            if not COMMAND.match(first):
                continue
            line = text.count("\n", 0, match.start()) + 1
            cases.append(pytest.param(first, rest, id=f"{source.name}:{line}"))
    return cases


def run(command):
    settings, program, arguments = COMMAND.match(command).groups()
    env = dict(os.environ, COLUMNS="80", LINES="24")
    env.update(item.split("=", 1) for item in settings.split())
    return subprocess.run(
        [sys.executable, program, *shlex.split(arguments)],
        cwd=ROOT, env=env, capture_output=True, text=True,
        stdin=subprocess.DEVNULL, timeout=60,
    )


def expected(block):
    lines = block.splitlines()
    status = 0
    if lines and (found := STATUS.match(lines[-1])):
        status = int(found.group(1))
        lines.pop()
    return "".join(line + "\n" for line in lines), status


@pytest.mark.parametrize("command, block", transcripts())
def test_transcript(command, block):
    output, status = expected(block)
    got = run(command)
    assert got.stdout + got.stderr == output
    assert got.returncode == status
    if got.returncode == 0:
        assert got.stderr == ""


@pytest.mark.parametrize("source", SOURCES, ids=lambda path: path.name)
def test_every_shell_block_is_checked(source):
    # A block that runs an example in a way the pattern does not recognise
    # would be skipped without a word; refuse it instead.
    if not source.exists():
        pytest.skip(f"{source.name} is absent")
    for match in FENCE.finditer(source.read_text(encoding="utf-8")):
        first = match.group(1).partition("\n")[0]
        if first.startswith("$") and "examples/" in first:
            assert COMMAND.match(first), first
