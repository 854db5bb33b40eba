"""Fixtures: the programs of apps.py, run on a command line through invoke."""

import shlex

import pytest

from tests.cli import apps


class Runner:
    """Runs one program; each run returns (result, calls of that run)."""

    def __init__(self, make):
        self.calls = []
        self.app = make(self.calls)

    def __call__(self, line, env=None):
        self.calls.clear()
        tokens = shlex.split(line) if isinstance(line, str) else line
        result = self.app.invoke(tokens, env=env)
        return result, list(self.calls)


@pytest.fixture
def tool(columns):
    # Help screens and reports wrap to the width; pin it.
    return Runner(apps.tool)


@pytest.fixture
def search(columns):
    return Runner(apps.search)
