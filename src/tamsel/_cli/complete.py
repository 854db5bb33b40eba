"""`--completion SHELL`: the program's declarations as a tree for
`tamsel.completion`, which writes the script and answers the line.

The tree holds every option of the program and of its commands under its
notations, with its help text as description, and the program's help
notations as the group's. What follows an option is what its type allows:
the choices of a `Literal` or an `Enum`, file names for a path, nothing for
other values. A command word takes the values of the command's arguments.
"""

from __future__ import annotations

import sys
from typing import TYPE_CHECKING, Any, Literal

from tamsel import completion
from tamsel.cli import _FLAG, _HELP, _LIST, _levels
from tamsel.parsers import singlets

if TYPE_CHECKING:
    from tamsel.cli import _Level, _Param

_CAPTURE: dict[int, Literal["boolean", "single", "auto"]] = {_FLAG: "boolean", _LIST: "auto"}


def _values(param: _Param) -> Any:
    return list(param.choices) if param.choices is not None else param.completes


def _members(group: singlets, level: _Level, values: dict[Any, Any]) -> None:
    register = group.__singlet__
    for param in level.options:
        register(param.name, *param.notations, capture=_CAPTURE.get(param.kind, "single"),
                 helptext=param.help)
        if param.kind != _FLAG:
            values[group.collection[param.name]] = _values(param)
        if param.negations:
            register(param.name + "<no>", *param.negations, capture="boolean",
                     helptext=f"turn off {param.label}")


def tree(root: _Level) -> tuple[singlets, dict[Any, Any]]:
    """The program as a tree of the core's, on an empty line, and what the
    values of its arguments complete to."""
    helps = tuple(n for n, (param, _) in root.lookup.items() if param.kind == _HELP)
    top = singlets(root.word, helptext=root.help, reference=[], skip=0, help_notations=helps,
                   application_name=root.app.name)
    values: dict[Any, Any] = {}
    _members(top, root, values)
    for level in _levels(root)[1:]:
        top.__singlets__(level.key, helptext=level.help)
        group = top.collection[level.key]
        assert isinstance(group, singlets)
        arguments = level.arguments
        capture: Literal["boolean", "single", "auto"] = "boolean"
        if arguments:
            one = len(arguments) == 1 and arguments[0].kind != _LIST
            capture = "single" if one else "auto"
        group.__singlet__("<command>", level.word, base=True, capture=capture,
                          helptext=level.help)
        if arguments:
            values[group.collection["<command>"]] = _values(arguments[0])
        _members(group, level, values)
    return top, values


def answer(root: _Level, tokens: list[str]) -> int:
    """Prints the script for `--completion SHELL`, or the error for any other
    shell; the exit status."""
    made, values = tree(root)
    name = root.app.name.rpartition("/")[2]
    try:
        completion.answer(made, tokens, prog=name, values=values)
    except SystemExit as stop:
        return stop.code if isinstance(stop.code, int) else 1
    except ValueError as error:   # a name or word no shell can complete
        sys.stderr.write(f"{root.app.name}: error: {error}\n")
        return 2
    return 0
