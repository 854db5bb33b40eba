"""Subclasses that log every attribute access, to hold the extension's reads
and writes against the pure-Python rendering's, in order and in number."""

from collections.abc import Callable
from types import ModuleType
from typing import Any

import pyref.parsers
import tamsel.parsers

BOTH = (tamsel.parsers, pyref.parsers)
_OURS = (tamsel.parsers.singlet, tamsel.parsers.singlets, pyref.parsers.singlet, pyref.parsers.singlets)


def plain(value: Any) -> Any:
    """``value`` with every argument or group in it replaced by its class and
    name, read without going through the logging, so that results of the two
    implementations compare."""
    # Type tests by the type alone: isinstance would read `__class__`.
    if issubclass(type(value), _OURS):
        argument = issubclass(type(value), (tamsel.parsers.singlet, pyref.parsers.singlet))
        return ("singlet" if argument else "singlets", object.__getattribute__(value, "__dict__").get("name"))
    if type(value) in (list, tuple):
        return type(value)(plain(item) for item in value)
    if type(value) is dict:
        return {key: plain(item) for key, item in value.items()}
    return value


def record_of(obj: Any) -> list:
    """The instance attributes of ``obj`` in order, without logging."""
    return plain(list(object.__getattribute__(obj, "__dict__").items()))


class Fresh:
    """A one-shot iterator over ``items``, made anew for each run."""

    def __init__(self, *items: str) -> None:
        self.items = items

    def __call__(self) -> Any:
        return iter(self.items)

    def __repr__(self) -> str:
        return f"iter({list(self.items)!r})"


def fresh(value: Any) -> Any:
    return value() if isinstance(value, Fresh) else value


def recording(cls: type, log: list, reads: bool = True) -> type:
    """A subclass of ``cls`` that appends ("get"|"set"|"del", name) to ``log``.

    With ``reads`` False only writes are logged: reads then stay those of a
    class that overrides nothing the library reads.
    """
    namespace: dict[str, Any] = {}

    def __setattr__(self, name, value):
        log.append(("set", name))
        super(subclass, self).__setattr__(name, value)

    def __delattr__(self, name):
        log.append(("del", name))
        super(subclass, self).__delattr__(name)

    namespace["__setattr__"] = __setattr__
    namespace["__delattr__"] = __delattr__
    if reads:

        def __getattribute__(self, name):
            log.append(("get", name))
            return super(subclass, self).__getattribute__(name)

        namespace["__getattribute__"] = __getattribute__
    subclass = type("Recorded" + cls.__name__, (cls,), namespace)
    return subclass


def accesses(module: ModuleType, scenario: Callable, reads: bool = True) -> tuple[list, Any]:
    """Run ``scenario(module, singlet_class, singlets_class, log)`` and return the
    log with the scenario's result, or with the exception it ended in."""
    log: list = []
    singlet = recording(module.singlet, log, reads)
    singlets = recording(module.singlets, log, reads)
    try:
        outcome = plain(scenario(module, singlet, singlets, log))
    except BaseException as exc:  # noqa: BLE001 - SystemExit is an outcome too
        outcome = (type(exc).__name__, str(exc))
    return log, outcome


def outcome_of(call: Callable, *args: Any, **kwargs: Any) -> Any:
    """What ``call`` returns, or the type and text of what it raises."""
    try:
        return call(*args, **kwargs)
    except Exception as exc:  # noqa: BLE001 - the error is the outcome
        return (type(exc).__name__, str(exc))
