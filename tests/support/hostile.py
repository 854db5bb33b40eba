"""Objects that misbehave on purpose: whatever they raise must reach the
caller unchanged, and nothing they do may crash the extension."""

from collections.abc import Iterable, Iterator
from typing import NoReturn


class NullOutput:
    """A standard output that keeps nothing, so repeated help costs no memory."""

    def write(self, text: str) -> int:
        return len(text)

    def flush(self) -> None:
        pass


class Unprintable:
    """Refuses every conversion to text: ValueError("str"), ("format") or ("repr")."""

    def __str__(self) -> NoReturn:
        raise ValueError("str")

    def __format__(self, fmt: str) -> NoReturn:
        raise ValueError("format")

    def __repr__(self) -> NoReturn:
        raise ValueError("repr")


class UnprintableStr(Unprintable, str):
    """A str that refuses every conversion to text, as ``Unprintable`` does."""


class Hostile:
    """Raises ZeroDivisionError from every operation the extension may try on a value."""

    def __bool__(self) -> NoReturn:
        raise ZeroDivisionError("bool")

    def __eq__(self, other: object) -> NoReturn:
        raise ZeroDivisionError("eq")

    def __lt__(self, other: object) -> NoReturn:
        raise ZeroDivisionError("lt")

    def __gt__(self, other: object) -> NoReturn:
        raise ZeroDivisionError("gt")

    def __add__(self, other: object) -> NoReturn:
        raise ZeroDivisionError("add")

    __radd__ = __add__
    __hash__ = None  # type: ignore[assignment]


class Halfway:
    """Re-iterable: yields ``items``; at position ``at`` raises ``exc`` or yields ``late`` first."""

    def __init__(self, items: Iterable[object], at: int, exc: BaseException | None = None,
                 late: object = None) -> None:
        self.items, self.at, self.exc, self.late = list(items), at, exc, late

    def __iter__(self) -> Iterator[object]:
        for i, item in enumerate(self.items):
            if i == self.at:
                if self.exc is not None:
                    raise self.exc
                yield self.late
            yield item


def broken_generator(first: str, exc: BaseException) -> Iterator[str]:
    """A one-shot iterator that yields ``first`` and then raises ``exc``."""
    yield first
    raise exc


class RaisingIter:
    def __iter__(self) -> NoReturn:
        raise LookupError("iter")


class RaisingNext:
    def __iter__(self) -> "RaisingNext":
        return self

    def __next__(self) -> NoReturn:
        raise LookupError("next")
