"""Fixtures for the argument-group tests."""

import textwrap

import pytest


@pytest.fixture
def make_group(parsers):
    """Build a group on an explicit command line, never on pytest's own argv.

    ``argv`` is taken as already cut (skip 0), so positions in the tests are
    positions in ``argv``.
    """

    def make(name="g", argv=(), **settings):
        settings.setdefault("application_name", "app")
        return parsers.singlets(name, reference=list(argv), skip=0, **settings)

    return make


@pytest.fixture
def screen(capsys):
    """Return what was printed since the last call, one entry per line."""

    def read():
        out = capsys.readouterr().out
        if not out:
            return []
        assert out.endswith("\n")
        return out[:-1].split("\n")

    return read


@pytest.fixture
def isolated(run_python):
    """Run ``call`` after ``setup`` in a fresh interpreter.

    Returns the name of the exception ``call`` ended with, or "returned".
    A separate process keeps a fault in the extension from taking the whole
    test run down with it; output of ``call`` is swallowed.
    """

    def run(setup, call):
        code = "\n".join(
            [
                "import contextlib, io, sys",
                "import tamsel.parsers as p",
                textwrap.dedent(setup).strip(),
                "try:",
                "    with contextlib.redirect_stdout(io.StringIO()):",
                f"        {call}",
                "except BaseException as e:",
                "    print(type(e).__name__)",
                "else:",
                "    print('returned')",
            ]
        )
        proc = run_python(code)
        assert proc.returncode == 0, proc.stderr
        return proc.stdout.strip()

    return run


@pytest.fixture
def looped_group():
    """Setup code: group ``g`` (with a base) holding itself as a member."""
    return """
        g = p.singlets('g', reference=['-x'], skip=0, application_name='a')
        g.__singlet__('b', '-x', base=True, capture='boolean')
        g['collection']['self'] = g
        """


@pytest.fixture
def deep_chain():
    """Setup code: group ``g`` at the top of a chain of nested groups that is
    deeper than the recursion limit; every group has a base argument."""
    return """
        def group(name):
            grp = p.singlets(name, reference=['-x'], skip=0, application_name='a')
            return grp.__singlet__('b', '-x', base=True, capture='boolean')
        g = cur = group('g')
        for i in range(sys.getrecursionlimit() + 100):
            cur.collection['n'] = nxt = group('n%d' % i)
            cur = nxt
        """
