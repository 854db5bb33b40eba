"""Fixtures shared by the whole suite."""

import os
import subprocess
import sys
import textwrap

import pytest

import tamsel.parsers


@pytest.fixture
def parsers():
    """The module under test."""
    return tamsel.parsers


@pytest.fixture
def run_python():
    """Run a snippet in a fresh interpreter; returns the CompletedProcess.

    ``argv`` becomes ``sys.argv[1:]`` of the child; ``env`` entries are added
    to the current environment.
    """

    def run(code, argv=(), env=None, timeout=120):
        full_env = dict(os.environ)
        if env:
            full_env.update(env)
        return subprocess.run(
            [sys.executable, "-c", textwrap.dedent(code), *argv],
            capture_output=True,
            text=True,
            env=full_env,
            timeout=timeout,
            stdin=subprocess.DEVNULL,
        )

    return run


@pytest.fixture
def columns(monkeypatch):
    """Pin the terminal width that help screens read."""

    def set_columns(n):
        monkeypatch.setenv("COLUMNS", str(n))
        monkeypatch.setenv("LINES", "24")

    set_columns(80)
    return set_columns
