"""Help screens, usage lines and error reports of `tamsel.cli`.

Only runs that show help or refuse their command line load this module.
"""

from __future__ import annotations

import shutil
import textwrap
from typing import TYPE_CHECKING, Any

from tamsel.cli import (
    _COMPLETION,
    _EMPTY,
    _HELP,
    _LIST,
    _VALUE,
    _VERSION,
    UsageError,
)

if TYPE_CHECKING:
    from tamsel.cli import _Level, _Param, _Plan

INDENT = 2
GAP = 2
# The notation column never takes more than this share of the width; a
# longer entry puts its help text on the next line.
WIDEST_COLUMN = 0.4


def width() -> int:
    """The terminal's width (COLUMNS wins when set), never below 40."""
    return max(40, shutil.get_terminal_size().columns)


def wrap(text: str, columns: int, indent: str = "", first: str = "") -> list[str]:
    lines: list[str] = []
    for paragraph in text.splitlines() or [""]:
        lines += textwrap.wrap(paragraph, max(10, columns), initial_indent=first or indent,
                               subsequent_indent=indent, break_on_hyphens=False,
                               break_long_words=True) or [first.rstrip() or ""]
        first = ""
    return lines


def _sorted(notations: Any) -> list[str]:
    # Short notations first, as users scan for them.
    return sorted(notations, key=lambda n: not (len(n) == 2 and n[1] != "-"))


def _values_usage(level: _Level) -> list[str]:
    pieces = []
    for param in level.arguments:
        name = param.metavar + ("..." if param.kind == _LIST else "")
        pieces.append(name if param.required else f"[{name}]")
    return pieces


def usage(plan: _Plan, level: _Level) -> str:
    """One line: the words that run this level, [OPTIONS], its values."""
    pieces = [level.path, "[OPTIONS]", *_values_usage(level)]
    if level is plan.root and level.commands:
        pieces.append("COMMAND [ARGS]..." if level.function is None else "[COMMAND [ARGS]...]")
    return " ".join(pieces)


def usage_lines(plan: _Plan, level: _Level, columns: int) -> list[str]:
    text = usage(plan, level)
    head = f"usage: {level.path} "
    return textwrap.wrap(text[len(level.path) + 1:], max(20, columns - len(head)) + len(head),
                         initial_indent=head, subsequent_indent=" " * min(len(head), columns // 2),
                         break_on_hyphens=False, break_long_words=False)


def _shown(param: _Param, value: Any) -> str:
    choices = param.choices
    if choices is not None:
        for attribute in ("value", "name"):
            found = getattr(value, attribute, None)
            if isinstance(found, str) and found in choices:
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
    if param.required:
        parts.append("required")
    return f"[{'; '.join(parts)}]" if parts else ""


def _row_text(help: str, details: str) -> str:
    return f"{help}  {details}" if help and details else help or details


def _option_left(param: _Param) -> str:
    left = ", ".join(_sorted(param.notations))
    if param.negations:
        left += " / " + ", ".join(param.negations)
    if param.kind == _VALUE:
        left += " " + param.metavar
    elif param.kind == _LIST:
        left += f" {param.metavar}..."
    return left


def _builtin_rows(level: _Level, plan: _Plan) -> list[tuple[str, str]]:
    rows = []
    kinds = (_VERSION, _COMPLETION, _HELP) if level is plan.root else (_HELP,)
    for kind in kinds:
        notations = [n for n, (param, _) in level.lookup.items() if param.kind == kind]
        if notations:
            param = level.lookup[notations[0]][0]
            left = ", ".join(_sorted(notations)) + (f" {param.metavar}" if param.metavar else "")
            rows.append((left, param.help))
    return rows


def table(rows: list[tuple[str, str]], columns: int) -> list[str]:
    if not rows:
        return []
    widest = max(len(left) for left, _ in rows)
    column = min(widest, max(8, int(columns * WIDEST_COLUMN)))
    start = INDENT + column + GAP
    room = columns - start
    lines = []
    for left, text in rows:
        head = " " * INDENT + left
        if not text:
            lines.append(head)
            continue
        if len(left) > column or room < 20:
            lines.append(head)
            indent = " " * (start if room >= 20 else INDENT + 4)
            lines += wrap(text, columns, indent)
        else:
            lines += wrap(text, columns, " " * start, head.ljust(start))
    return lines


def help_screen(plan: _Plan, level: _Level) -> str:
    columns = width()
    root = plan.root
    lines = usage_lines(plan, level, columns)
    if level.help:
        lines += ["", *wrap(level.help, columns)]
    if level.arguments:
        lines += ["", "arguments:"]
        lines += table([(param.metavar, _row_text(param.help, _details(param)))
                        for param in level.arguments], columns)
    if level is root and root.commands:
        lines += ["", "commands:"]
        lines += table([(word, command.help) for word, command in root.commands.items()], columns)
    rows = [(_option_left(param), _row_text(param.help, _details(param)))
            for param in level.options]
    rows += _builtin_rows(level, plan)
    lines += ["", "options:", *table(rows, columns)]
    return "\n".join(lines) + "\n"


def _help_notation(level: _Level) -> str | None:
    found = [n for n, (param, _) in level.lookup.items() if param.kind == _HELP]
    return max(found, key=len) if found else None


def error_report(plan: _Plan, problem: UsageError) -> str:
    level = problem.level or plan.root
    lines = [f"{plan.app.name}: error: {problem.message}", *usage_lines(plan, level, width())]
    notation = _help_notation(level)
    if notation is not None:
        lines.append(f"Try '{level.path} {notation}' for help.")
    return "\n".join(lines) + "\n"


def _suggest(token: str, words: list[str]) -> list[str]:
    import difflib

    return difflib.get_close_matches(token, words)


def _hint(suggestions: list[str]) -> str:
    return f" (did you mean {suggestions[0]!r}?)" if suggestions else ""


def unknown_option(plan: _Plan, level: _Level, token: str, within: str | None) -> str:
    message = f"unknown option {token!r}" + (f" in {within!r}" if within else "")
    commands = plan.root.commands or {}
    owners = [word for word, command in commands.items() if command is not level
              and token in command.lookup and command.lookup[token][0].owner is command]
    if owners:
        return message + f" (only valid with {' or '.join(map(repr, owners))})"
    return message + _hint(_suggest(token, list(level.lookup)))


def unknown_command(plan: _Plan, token: str) -> str:
    commands = list(plan.root.commands or ())
    return f"unknown command {token!r}" + _hint(_suggest(token, commands))


def missing_command(plan: _Plan) -> str:
    commands = ", ".join(map(repr, plan.root.commands or ()))
    return f"missing command (choose from {commands})"
