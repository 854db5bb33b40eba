"""Fixtures for the single-argument tests."""

import contextlib
import io

import pytest


@pytest.fixture
def make(parsers):
    """Build a ``singlet`` on an explicit argument list.

    The list is used as given (``skip`` 0) unless the caller says otherwise,
    so tests never see pytest's own command line.
    """

    def build(*notations, name="name", reference=(), skip=0, **settings):
        if isinstance(reference, (list, tuple)):
            reference = list(reference)
        return parsers.singlet(name, *notations, reference=reference, skip=skip, **settings)

    return build


@pytest.fixture
def stdout_of():
    """Call ``func`` with stdout redirected; return (result or exception, text).

    Help goes through the host's ``print``, so swapping ``sys.stdout`` is
    enough to see it.  ``SystemExit`` is caught and handed back so that the
    text printed before the exit can be checked too.
    """

    def call(func, *args, **kwargs):
        buffer = io.StringIO()
        with contextlib.redirect_stdout(buffer):
            try:
                outcome = func(*args, **kwargs)
            except SystemExit as exc:
                outcome = exc
        return outcome, buffer.getvalue()

    return call
