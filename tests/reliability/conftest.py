"""Fixtures of the reliability suite: record checks, quiet output, trees."""

import contextlib

import pytest

from tests.support import invariants as record_checks
from tests.support.hostile import NullOutput


@pytest.fixture(scope="session")
def invariants():
    return record_checks


@pytest.fixture
def sound(parsers, invariants):
    """Assert that every given argument and group has intact records."""

    def check(*objects):
        problems = []
        for obj in objects:
            problems.extend(invariants.problems_of(obj, parsers))
        assert not problems, "\n".join(problems)

    return check


@pytest.fixture
def quiet():
    """Context manager: standard output swallowed."""
    return lambda: contextlib.redirect_stdout(NullOutput())


@pytest.fixture
def outcome(quiet):
    """Call ``func`` quietly; return ("returned", value) or ("raised", exc).

    ``SystemExit`` counts as an outcome too (help ends the process that way);
    a ``SystemError`` is always a fault of the extension and fails the test.
    """

    def call(func, *args, **kwargs):
        try:
            with quiet():
                value = func(*args, **kwargs)
        except SystemError:
            raise
        except BaseException as exc:  # noqa: BLE001 - every outcome is data here
            return "raised", exc
        return "returned", value

    return call


@pytest.fixture
def make_tree(parsers):
    """A small tree on an explicit command line: root 'g' (base '-x',
    'single'), 'f' ('auto'), child group 'c' (base '-k', 'boolean')."""

    def build(argv=("-x", "v", "-f", "a", "b", "-k"), cls=None, **settings):
        cls = cls or parsers.singlets
        settings.setdefault("application_name", "app")
        g = cls("g", reference=list(argv), skip=0, **settings)
        g.__singlet__("b", "-x", base=True, capture="single", helptext="base")
        g.__singlet__("f", "-f", "--files", capture="auto", helptext="files")
        g.__singlets__("c", helptext="child")
        g.__register_singlet_for_this_singlets_object__("c", "k", "-k", base=True, capture="boolean")
        return g

    return build
