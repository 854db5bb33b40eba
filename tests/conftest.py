"""Fixtures shared by the whole suite."""

import importlib.util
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
def fresh_parsers():
    """A module object of its own for the extension, whose classes are as the
    import made them. A class attribute assigned once, even put back as it
    was, makes the shared module read its objects the generic way for good:
    tests of the direct reads take this one."""
    spec = tamsel.parsers.__spec__
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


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


class _GenericKey(str):
    """An instance-dict key that is no exact str."""


def _force_generic(*objects):
    """Give every object of the trees an instance-dict key that is no exact str.

    A lookup in such a dict may run Python code, so the extension reads these
    objects through the generic protocol instead of straight from their
    dicts: the same operations, the other way.
    """
    seen = set()
    stack = list(objects)
    while stack:
        obj = stack.pop()
        if id(obj) in seen or not hasattr(obj, "__dict__"):
            continue
        seen.add(id(obj))
        vars(obj)[_GenericKey("~generic")] = None
        collection = vars(obj).get("collection")
        if isinstance(collection, dict):
            stack.extend(collection.values())
    return objects


@pytest.fixture(scope="session")
def force_generic():
    return _force_generic
