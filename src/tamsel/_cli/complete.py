"""`--completion SHELL`: the program's declarations as a tree for
`tamsel.completion`, which writes the script.

The tree holds every option of the program and of its commands under its
notations, with its help text as description; the front end's own options
are members like the others. What follows an option is what its type
allows: the choices of a `Literal` or an `Enum`, file names for a path, and
nothing for other values. A command word takes the values of the command's
first argument.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Literal

from tamsel import completion
from tamsel.cli import (
    _COMPLETION,
    _FLAG,
    _HELP,
    _LIST,
    _NO,
    _SHELLS,
    _VERSION,
    _levels,
    _refused,
)
from tamsel.parsers import singlets

if TYPE_CHECKING:
    from tamsel.cli import _Level, _Param

_CAPTURE: dict[int, Literal["boolean", "single", "auto"]] = {_FLAG: "boolean", _LIST: "auto"}
_BUILTIN_HELP = {
    _HELP: "show this help and exit",
    _VERSION: "show the version and exit",
    _COMPLETION: "print a completion script and exit",
}


def _values(param: _Param) -> Any:
    if param.choices is not None:
        return list(param.choices)
    return param.completes


def _members(group: singlets, level: _Level, root: _Level, values: dict[Any, Any]) -> None:
    register = group.__singlet__
    for param in level.options:
        capture = _CAPTURE.get(param.kind, "single")
        register(param.name, *param.notations, capture=capture, helptext=param.help)
        if param.kind != _FLAG:
            values[group.collection[param.name]] = _values(param)
        if param.negations:
            register(param.name + _NO, *param.negations, capture="boolean",
                     helptext=f"turn off {param.label}")
    if level is not root:
        return
    for kind in (_VERSION, _COMPLETION, _HELP):
        notations = [n for n, (param, _) in level.lookup.items() if param.kind == kind]
        if notations:
            name = "<" + root.builtins[kind].name + ">"
            register(name, *notations, capture="single" if kind == _COMPLETION else "boolean",
                     helptext=_BUILTIN_HELP[kind])
            if kind == _COMPLETION:
                values[group.collection[name]] = list(_SHELLS)


def script(root: _Level, shell: str) -> str:
    app = root.app
    prog = app.name.rpartition("/")[2]
    if not prog or any(c.isspace() for c in prog):
        raise _refused(f"no completion script for a program whose name holds a blank: "
                       f"{app.name!r}", root)
    tree = singlets(root.word, helptext=root.help, reference=[], skip=0,
                    application_name=prog)
    values: dict[Any, Any] = {}
    _members(tree, root, root, values)
    for level in _levels(root)[1:]:
        tree.__singlets__(level.key, helptext=level.help)
        group = tree.collection[level.key]
        assert isinstance(group, singlets)
        first = level.arguments[0] if level.arguments else None
        group.__singlet__("<command>", level.word, base=True,
                          capture="boolean" if first is None else "auto", helptext=level.help)
        if first is not None:
            values[group.collection["<command>"]] = _values(first)
        _members(group, level, root, values)
    return completion.script(tree, shell, prog, values=values)  # type: ignore[call-arg,unused-ignore]
