"""Help screens, usage lines and error reports of `tamsel.cli`.

Only runs that show help or refuse their command line load this module.
"""

from __future__ import annotations

import shutil
import textwrap
from typing import TYPE_CHECKING, Any

from tamsel.cli import _COMPLETION, _EMPTY, _HELP, _LIST, _VALUE, _VERSION, _levels, _q

if TYPE_CHECKING:
    from tamsel.cli import UsageError, _Level, _Param

INDENT = 2
NBSP = ":\xa0"   # ": " that textwrap does not break
GAP = 2
# The notation column takes at most this share of the width; a longer entry
# puts its help text on the next line.
WIDEST_COLUMN = 0.4


def width() -> int:
    """The terminal's width (COLUMNS wins when it is set), at least 40."""
    return max(40, shutil.get_terminal_size().columns)


def wrap(text: str, columns: int, indent: str = "", first: str | None = None) -> list[str]:
    """`text` wrapped paragraph by paragraph; the first line starts with
    `first` (by default `indent`), the others with `indent`."""
    lines: list[str] = []
    start = indent if first is None else first
    for paragraph in text.splitlines() or [""]:
        lines += textwrap.wrap(paragraph, max(len(start) + 10, columns), initial_indent=start,
                               subsequent_indent=indent, break_on_hyphens=False) or [start.rstrip()]
        start = indent
    return [line.replace(NBSP, ": ") for line in lines]


def _short_first(notations: Any) -> list[str]:
    return sorted(notations, key=lambda n: not (len(n) == 2 and n[1] != "-"))


def usage(level: _Level) -> str:
    """The words that run the level, [OPTIONS] and its values."""
    pieces = [level.path, "[OPTIONS]"]
    for param in level.arguments:
        name = param.metavar + ("..." if param.kind == _LIST else "")
        pieces.append(name if param.required else f"[{name}]")
    if level.commands:
        pieces.append("COMMAND [ARGS]..." if level.function is None else "[COMMAND [ARGS]...]")
    return " ".join(pieces)


def usage_lines(level: _Level, columns: int) -> list[str]:
    head = f"usage: {level.path} "
    rest = usage(level)[len(level.path) + 1:]
    indent = " " * min(len(head), columns // 2)
    return textwrap.wrap(rest, max(columns, len(head) + 20), initial_indent=head,
                         subsequent_indent=indent, break_on_hyphens=False,
                         break_long_words=False)


def _shown(param: _Param, value: Any) -> str:
    if param.choices is not None:
        for attribute in ("value", "name"):
            found = getattr(value, attribute, None)
            if isinstance(found, str) and found in param.choices:
                return found
    return str(value)


def _details(param: _Param) -> str:
    parts = []
    if param.choices is not None:
        parts.append("choices: " + ", ".join(param.choices))
    default = param.default
    if param.kind == _VALUE and default is not _EMPTY and default is not None:
        parts.append("default: " + _shown(param, default))
    elif param.kind == _LIST and isinstance(default, (list, tuple)) and default:
        parts.append("default: " + " ".join(_shown(param, item) for item in default))
    if param.env is not None:
        parts.append("env: " + param.env)
    if param.required and not param.argument:   # values: the usage line shows it
        parts.append("required")
    # Lines break after a "," or a ";" of the details, not inside an item.
    return f"[{'; '.join(part.replace(': ', NBSP) for part in parts)}]" if parts else ""


def _described(param: _Param) -> str:
    details = _details(param)
    return f"{param.help}  {details}" if param.help and details else param.help or details


def _option(param: _Param) -> str:
    left = ", ".join(_short_first(param.notations))
    if param.negations:
        left += " / " + ", ".join(param.negations)
    if param.kind == _VALUE:
        left += " " + param.metavar
    elif param.kind == _LIST:
        left += f" {param.metavar}..."
    return left


_BUILTIN_HELP = {
    _VERSION: "show the version and exit",
    _HELP: "show this help and exit",
}


def _builtins(level: _Level) -> list[tuple[str, str]]:
    # Version and completion are the program's; each level has its help.
    root = level is level.app._plan()
    rows = []
    for kind in (_VERSION, _HELP) if root else (_HELP,):
        notations = [n for n, (param, _) in level.lookup.items() if param.kind == kind]
        if notations:
            rows.append((", ".join(_short_first(notations)), _BUILTIN_HELP[kind]))
    if root and _COMPLETION not in level.lookup:
        rows.insert(len(rows) - 1, (f"{_COMPLETION} SHELL", "print a completion script for "
                                    "SHELL (bash, zsh or fish) and exit"))
    return rows


def table(rows: list[tuple[str, str]], columns: int) -> list[str]:
    """Two columns: the left one as wide as its longest entry allows."""
    if not rows:
        return []
    column = min(max(len(left) for left, _ in rows), max(8, int(columns * WIDEST_COLUMN)))
    start = INDENT + column + GAP
    if columns - start < 30:   # too narrow for two columns: help below
        start = INDENT + 4
        column = -1
    lines = []
    for left, text in rows:
        head = " " * INDENT + left
        if not text:
            lines.append(head)
        elif len(left) > column:
            lines.append(head)
            lines += wrap(text, columns, " " * start)
        else:
            lines += wrap(text, columns, " " * start, head.ljust(start))
    return lines


def help_screen(level: _Level) -> str:
    columns = width()
    lines = usage_lines(level, columns)
    if level.help:
        lines += ["", *wrap(level.help, columns)]
    if level.arguments:
        lines += ["", "arguments:"]
        lines += table([(p.metavar, _described(p)) for p in level.arguments], columns)
    if level.commands:
        lines += ["", "commands:"]
        lines += table([(word, help) for word, (_, help) in level.commands.items()], columns)
    rows = [(_option(p), _described(p)) for p in level.options] + _builtins(level)
    lines += ["", "options:", *table(rows, columns)]
    return "\n".join(lines) + "\n"


def report(problem: UsageError) -> str:
    """The error line, the usage line and where to find help."""
    level = problem.level
    lines = [f"{level.app.name}: error: {problem.message}", *usage_lines(level, width())]
    helps = [n for n, (param, _) in level.lookup.items() if param.kind == _HELP]
    if helps:
        lines.append(f"Try '{level.path} {max(helps, key=len)}' for help.")
    return "\n".join(lines) + "\n"


def _hint(token: str, words: list[str]) -> str:
    from tamsel.strict import suggest

    # No notation is long; comparing a long token with each would take long.
    found = suggest(token, words) if len(token) <= 100 else []
    return f" (did you mean {found[0]!r}?)" if found else ""


def unknown_option(level: _Level, token: str, within: str | None = None) -> str:
    message = f"unknown option {_q(token)}" + (f" in {_q(within)}" if within else "")
    owners = [command.word for command in _levels(level.app._plan())[1:] if command is not level
              and token in command.lookup and command.lookup[token][0].owner is command]
    if owners:
        return message + f" (only valid with {' or '.join(map(repr, owners))})"
    if token == _COMPLETION and _COMPLETION not in level.app._plan().lookup:
        return message + f" (it comes first: '{level.app.name} {_COMPLETION} SHELL')"
    return message + _hint(token, list(level.lookup))


def unknown_command(root: _Level, token: str) -> str:
    return f"unknown command {_q(token)}" + _hint(token, list(root.commands or ()))


def missing_command(root: _Level) -> str:
    return f"missing command (choose from {', '.join(map(repr, root.commands or ()))})"
