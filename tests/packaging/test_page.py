"""The package page: its first program prints what the page shows.

The program is the page's ```python block; each ```console block below it
starts with the command line that runs it, `$ python archive.py ...`,
followed by what it prints on an 80-column terminal (standard output, then
standard error). A run that prints to standard error must fail, any other
must succeed.
"""

import os
import pathlib
import re
import shlex
import subprocess
import sys

import pytest

PAGE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "package.md"
TEXT = PAGE.read_text(encoding="utf-8")

PROGRAM = re.search(r"^```python\n(.*?)^```", TEXT, re.MULTILINE | re.DOTALL).group(1)
RUNS = re.findall(r"^```console\n\$ python archive\.py(.*?)\n(.*?)^```", TEXT,
                  re.MULTILINE | re.DOTALL)


def test_every_console_block_runs_the_program():
    assert len(RUNS) == TEXT.count("```console") > 0


@pytest.mark.parametrize("arguments, shown", RUNS, ids=[a.strip() for a, _ in RUNS])
def test_first_program(tmp_path, arguments, shown):
    program = tmp_path / "archive.py"
    program.write_text(PROGRAM, encoding="utf-8")
    got = subprocess.run(
        [sys.executable, program.name, *shlex.split(arguments)], cwd=tmp_path,
        capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60,
        env=dict(os.environ, COLUMNS="80", LINES="24"))
    assert got.stdout + got.stderr == shown
    assert (got.returncode != 0) == bool(got.stderr)
