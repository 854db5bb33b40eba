"""Shared pieces of the differential suite: both implementations and a pinned terminal."""

import importlib.util
import pathlib
import sys

import pytest

import tamsel.parsers

_REFERENCE_PATH = pathlib.Path(__file__).resolve().parents[2] / "benchmarks" / "pyref" / "parsers.py"


def _load_reference():
    # The pure-Python twin lives outside the test tree and is no installed
    # package, so it is imported by path under a fixed name.
    module = sys.modules.get("pyref_parsers")
    if module is None:
        spec = importlib.util.spec_from_file_location("pyref_parsers", _REFERENCE_PATH)
        module = importlib.util.module_from_spec(spec)
        sys.modules["pyref_parsers"] = module
        spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="session")
def implementations():
    """(extension module, pure-Python reference), always in this order."""
    return tamsel.parsers, _load_reference()


@pytest.fixture(autouse=True, scope="module")
def pinned_terminal():
    """Help screens wrap to the terminal; both sides must see the same width."""
    with pytest.MonkeyPatch.context() as mp:
        mp.setenv("COLUMNS", "80")
        mp.setenv("LINES", "24")
        yield mp
