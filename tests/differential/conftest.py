"""Shared pieces of the differential suite: both implementations and a pinned terminal."""

import pytest

import pyref.parsers
import tamsel.parsers


@pytest.fixture(scope="session")
def implementations():
    """(extension module, pure-Python reference), always in this order."""
    return tamsel.parsers, pyref.parsers


@pytest.fixture(autouse=True, scope="module")
def pinned_terminal():
    """Help screens wrap to the terminal; both sides must see the same width."""
    with pytest.MonkeyPatch.context() as mp:
        mp.setenv("COLUMNS", "80")
        mp.setenv("LINES", "24")
        yield mp
