"""Fixtures of the reliability suite: record checks, quiet output, trees."""

import contextlib
import importlib.util
import pathlib
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
INVARIANTS_PATH = HERE / "invariants.py"


def _load_invariants():
    # Loaded by path: the suite runs with --import-mode=importlib, and child
    # interpreters load the same file the same way.
    module = sys.modules.get("tamsel_reliability_invariants")
    if module is None:
        spec = importlib.util.spec_from_file_location("tamsel_reliability_invariants", INVARIANTS_PATH)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        sys.modules["tamsel_reliability_invariants"] = module
    return module


@pytest.fixture(scope="session")
def invariants():
    return _load_invariants()


@pytest.fixture
def sound(parsers, invariants):
    """Assert that every given argument and group has intact records."""

    def check(*objects):
        problems = []
        for obj in objects:
            problems.extend(invariants.problems_of(obj, parsers))
        assert not problems, "\n".join(problems)

    return check


class NullOutput:
    """A standard output that keeps nothing, so repeated help costs no memory."""

    def write(self, text):
        return len(text)

    def flush(self):
        pass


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
