"""A command-line program from typed functions, parsed by `tamsel.parsers`.

    from pathlib import Path
    from typing import Annotated

    from tamsel import cli

    app = cli.App("archive", version="1.4")

    @app.command()
    def create(
        output: Annotated[Path, cli.Option("--output", "-o", help="the archive to write")],
        files: Annotated[list[Path], cli.Argument(help="the files to pack")],
        level: int = 6,
    ) -> None:
        "Write a new archive."

    app.run()

Each parameter is an option (`--level`, from its name, or the notations of
`cli.Option`) or, with `cli.Argument`, one of the values that follow the
command word. The annotation gives the value's type: `bool` (a flag), `str`,
`int`, `float`, `pathlib.Path`, `Literal[...]` or an `Enum` (choices),
`list[T]` (several values) and `T | None`; a parameter without a default is
required.

What users type is first normalised (`--name=value`, `-nvalue`, grouped
flags `-abc`, `--`, values among options, repeated options) into a line that
the core's rules parse exactly; the core's tree is built on that line and
parses it, and its values are converted and handed to the function.
"""

from __future__ import annotations

import io
import os
import sys
import types
import typing

from tamsel.parsers import singlets

TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable, Iterable, Mapping, Sequence
    from typing import Any, NoReturn, TypeVar

    F = TypeVar("F", bound=Callable[..., object])

__all__ = ["App", "Argument", "Option", "Result", "UsageError"]

# What a parameter takes on the command line.
_FLAG, _VALUE, _LIST = 0, 1, 2
# The front end's own options: they act at once, wherever they stand.
_HELP, _VERSION, _COMPLETION = 3, 4, 5
_CAPTURE = ("boolean", "single", "auto")

# In the normalised line, a value that equals a notation (or starts with this
# character) is written behind it, so that the core never takes a value for
# a notation; the program's own values follow this character alone.
_ESC = "\x00"
# Member names in the core's tree that no parameter name can take.
_VALUES_KEY = "<values>"
_WORD_KEY = "<command>"
_NO = "<no>"

_EMPTY = object()   # a parameter without a default
_SHELLS = ("bash", "zsh", "fish")


class Option:
    """Marks a parameter as an option: `Annotated[int, cli.Option("--level", "-l")]`.

    Without notations the parameter's name gives one (`dry_run`: `--dry-run`,
    `v`: `-v`). `env` names an environment variable read when the option is
    not on the command line.
    """

    __slots__ = ("env", "help", "notations")

    def __init__(self, *notations: str, help: str | None = None, env: str | None = None) -> None:
        for notation in notations:
            if not isinstance(notation, str):
                raise TypeError(f"a notation must be a str, not {type(notation).__name__}")
        if help is not None and not isinstance(help, str):
            raise TypeError(f"help must be a str or None, not {type(help).__name__}")
        if env is not None and (not isinstance(env, str) or not env or "=" in env or "\0" in env):
            raise ValueError(f"env must name an environment variable, not {env!r}")
        self.notations = notations
        self.help = help
        self.env = env

    def __repr__(self) -> str:
        items = [repr(n) for n in self.notations]
        items += [f"{key}={value!r}" for key, value in (("help", self.help), ("env", self.env))
                  if value is not None]
        return f"Option({', '.join(items)})"


class Argument:
    """Marks a parameter as a value that follows the command word (or the
    program name): `Annotated[Path, cli.Argument(help="the archive")]`."""

    __slots__ = ("help",)

    def __init__(self, *, help: str | None = None) -> None:
        if help is not None and not isinstance(help, str):
            raise TypeError(f"help must be a str or None, not {type(help).__name__}")
        self.help = help

    def __repr__(self) -> str:
        return "Argument()" if self.help is None else f"Argument(help={self.help!r})"


class Result:
    """What `App.invoke` gives back: the exit status, what was written to
    standard output and standard error, the function's return value, and
    the exception that ended the run (None when there was none)."""

    __slots__ = ("error", "exception", "exit_code", "output", "value")

    def __init__(self, exit_code: int, output: str, error: str, value: Any,
                 exception: BaseException | None) -> None:
        self.exit_code = exit_code
        self.output = output
        self.error = error
        self.value = value
        self.exception = exception

    def __repr__(self) -> str:
        return (f"Result(exit_code={self.exit_code!r}, output={self.output!r}, "
                f"error={self.error!r}, value={self.value!r}, exception={self.exception!r})")


class UsageError(Exception):
    """A command line that the program refuses (exit status 2). `App.invoke`
    puts it in `Result.exception`; the message is what follows "error:"."""

    def __init__(self, message: str, level: Any = None) -> None:
        super().__init__(message)
        self.message = message
        self.level = level


class _Invalid(Exception):
    """A value that does not convert; the text says why."""


class _Exit(Exception):
    """A run that ends before any function: help, version or completion."""

    def __init__(self, code: int, text: str, error: bool = False) -> None:
        super().__init__(text)
        self.code = code
        self.text = text
        self.error = error


# --------------------------------------------------------------------------
# The declarations, read once per App


class _Param:
    """One parameter: where it stands on the line and how its text converts."""

    __slots__ = ("argument", "choices", "convert", "default", "env", "help", "key", "keyword",
                 "kind", "label", "metavar", "name", "negations", "notations", "owner",
                 "required", "shown_type")

    def __init__(self, name: str, kind: int) -> None:
        self.name = name
        self.key = name
        self.kind = kind
        self.argument = False
        self.notations: tuple[str, ...] = ()
        self.negations: tuple[str, ...] = ()
        self.convert: Callable[[str], Any] | None = None
        self.choices: tuple[str, ...] | None = None
        self.default: Any = _EMPTY
        self.required = False
        self.env: str | None = None
        self.help = ""
        self.keyword = True
        self.metavar = ""
        self.label = ""
        self.shown_type = ""
        self.owner: Any = None


class _Level:
    """The program itself (the root) or one command."""

    __slots__ = ("arguments", "commands", "fixed", "function", "help", "key", "list_at",
                 "lookup", "name", "options", "params", "path", "required_values", "word")

    def __init__(self, function: Callable[..., object] | None, word: str, help: str) -> None:
        self.function = function
        self.word = word
        self.name = word
        self.key = "cmd:" + word
        self.help = help
        self.params: list[_Param] = []
        self.options: list[_Param] = []
        self.arguments: list[_Param] = []
        self.lookup: dict[str, tuple[_Param, bool]] = {}
        self.commands: dict[str, _Level] | None = None
        self.list_at = -1
        self.fixed = 0
        self.required_values = 0
        self.path = word


class _Plan:
    __slots__ = ("app", "escape", "root")

    def __init__(self, app: App, root: _Level, escape: frozenset[str]) -> None:
        self.app = app
        self.root = root
        self.escape = escape


def _builtin(name: str, kind: int, help: str, metavar: str = "") -> _Param:
    param = _Param(name, kind)
    param.help = help
    param.metavar = metavar
    return param


def _check_word(word: object, what: str) -> str:
    if not isinstance(word, str):
        raise TypeError(f"{what} must be a str, not {type(word).__name__}")
    if not word or word.startswith("-") or any(c.isspace() or c == "\0" for c in word):
        raise ValueError(f"{what} must be a word that does not start with '-', not {word!r}")
    return word


def _first_line(text: str | None) -> str:
    if not text:
        return ""
    for line in text.strip().splitlines():
        if line.strip():
            return line.strip()
    return ""


def _function_name(function: object) -> str:
    return getattr(function, "__qualname__", None) or repr(function)


def _parameters(function: Callable[..., object]) -> list[tuple[str, bool, Any, Any]]:
    """(name, keyword, default, annotation) of each parameter, in order."""
    where = _function_name(function)
    if isinstance(function, types.FunctionType) and not hasattr(function, "__wrapped__"):
        # Read straight from the function: inspect.signature costs more than
        # everything else a run does.
        code = function.__code__
        if code.co_flags & 0x04:
            raise TypeError(f"{where}(): *{code.co_varnames[code.co_argcount + code.co_kwonlyargcount]}"
                            f" cannot be a command-line parameter")
        if code.co_flags & 0x08:
            raise TypeError(f"{where}(): **keyword parameters cannot be command-line parameters")
        count = code.co_argcount
        names = code.co_varnames[:count + code.co_kwonlyargcount]
        defaults = function.__defaults__ or ()
        kwdefaults = function.__kwdefaults__ or {}
        annotations = function.__annotations__
        if any(isinstance(value, str) for value in annotations.values()):
            annotations = _resolve(function, where)
        found = []
        first_default = count - len(defaults)
        for index, name in enumerate(names):
            if index < count:
                default = defaults[index - first_default] if index >= first_default else _EMPTY
            else:
                default = kwdefaults.get(name, _EMPTY)
            found.append((name, index >= code.co_posonlyargcount, default,
                          annotations.get(name, str)))
        return found

    import inspect

    try:
        signature = inspect.signature(function)
    except (TypeError, ValueError) as error:
        raise TypeError(f"cannot read the parameters of {where}: {error}") from None
    annotations = _resolve(function, where)
    found = []
    for parameter in signature.parameters.values():
        if parameter.kind is parameter.VAR_POSITIONAL:
            raise TypeError(f"{where}(): *{parameter.name} cannot be a command-line parameter")
        if parameter.kind is parameter.VAR_KEYWORD:
            raise TypeError(f"{where}(): **keyword parameters cannot be command-line parameters")
        annotation = annotations.get(parameter.name, parameter.annotation)
        if annotation is parameter.empty:
            annotation = str
        default = _EMPTY if parameter.default is parameter.empty else parameter.default
        found.append((parameter.name, parameter.kind is not parameter.POSITIONAL_ONLY, default,
                      annotation))
    return found


def _resolve(function: object, where: str) -> dict[str, Any]:
    try:
        return typing.get_type_hints(function, include_extras=True)
    except Exception as error:
        raise TypeError(f"cannot resolve the annotations of {where}: {error}") from None


def _to_int(text: str) -> int:
    try:
        return int(text)
    except ValueError:
        raise _Invalid(f"{text!r} is not an integer") from None


def _to_float(text: str) -> float:
    try:
        return float(text)
    except ValueError:
        raise _Invalid(f"{text!r} is not a number") from None


def _choice(table: dict[str, Any]) -> Callable[[str], Any]:
    def convert(text: str) -> Any:
        try:
            return table[text]
        except KeyError:
            raise _Invalid(f"{text!r} is not one of {', '.join(map(repr, table))}") from None
    return convert


def _path(kind: Callable[[str], Any]) -> Callable[[str], Any]:
    def convert(text: str) -> Any:
        if not text:
            raise _Invalid("'' is not a path")
        try:
            return kind(text)
        except (TypeError, ValueError) as error:
            raise _Invalid(f"{text!r} is not a path ({error})") from None
    return convert


_TRUE = frozenset(("1", "true", "yes", "on", "y"))
_FALSE = frozenset(("0", "false", "no", "off", "n", ""))


def _to_bool(text: str) -> bool:
    folded = text.strip().lower()
    if folded in _TRUE:
        return True
    if folded in _FALSE:
        return False
    raise _Invalid(f"{text!r} is not a boolean (1/0, true/false, yes/no, on/off)")


_SUPPORTED = ("bool, str, int, float, pathlib.Path, Literal[...], an Enum, list[...] of those, "
              "or one of those | None")


def _scalar(annotation: Any, where: str) -> tuple[Callable[[str], Any] | None, tuple[str, ...] | None, str]:
    """How one value converts: (converter or None for str, choices, type name)."""
    if annotation is str:
        return None, None, "text"
    if annotation is int:
        return _to_int, None, "integer"
    if annotation is float:
        return _to_float, None, "number"
    if typing.get_origin(annotation) is typing.Literal:
        table: dict[str, Any] = {}
        for choice in typing.get_args(annotation):
            if isinstance(choice, bool) or not isinstance(choice, (str, int)):
                raise TypeError(f"{where}: Literal choices must be strs or ints, not {choice!r}")
            table[str(choice)] = choice
        return _choice(table), tuple(table), "choice"
    if isinstance(annotation, type):
        enum = sys.modules.get("enum")
        if enum is not None and issubclass(annotation, enum.Enum):
            members = list(annotation)
            if not members:
                raise TypeError(f"{where}: the Enum {annotation.__name__} has no members")
            # Enums of text are chosen by value, any other by member name.
            by_value = all(isinstance(member.value, str) for member in members)
            table = {(member.value if by_value else member.name): member for member in members}
            return _choice(table), tuple(table), "choice"
        pathlib = sys.modules.get("pathlib")
        if pathlib is not None and issubclass(annotation, pathlib.PurePath):
            return _path(annotation), None, "path"
    raise TypeError(f"{where}: unsupported annotation {annotation!r}; use {_SUPPORTED}")


def _unwrap(annotation: Any, where: str) -> tuple[Any, Option | Argument | None, bool]:
    """The annotation without Annotated and `| None`: (type, marker, optional)."""
    marker: Option | Argument | None = None
    optional = False
    for _ in range(3):
        origin = typing.get_origin(annotation)
        if origin is typing.Annotated:
            base, *extras = typing.get_args(annotation)
            for extra in extras:
                if isinstance(extra, (Option, Argument)):
                    if marker is not None:
                        raise TypeError(f"{where}: more than one cli.Option or cli.Argument")
                    marker = extra
            annotation = base
        elif origin is typing.Union or origin is types.UnionType:
            members = [a for a in typing.get_args(annotation) if a is not type(None)]
            if optional or len(members) != 1:
                raise TypeError(f"{where}: unsupported annotation {annotation!r}; use {_SUPPORTED}")
            annotation = members[0]
            optional = True
        else:
            break
    return annotation, marker, optional


def _derived(name: str) -> str:
    word = name.strip("_").replace("_", "-")
    if not word:
        raise ValueError(f"the parameter name {name!r} gives no option notation; name one "
                         f"with cli.Option")
    return ("-" if len(word) == 1 else "--") + word


def _check_notation(notation: str, where: str) -> None:
    if (not notation.startswith("-") or notation in ("-", "--") or "=" in notation
            or any(c.isspace() or c == "\0" for c in notation)):
        raise ValueError(f"{where}: {notation!r} is no option notation: it must start with '-' "
                         f"and hold no blank, '=' or NUL")


def _param(function: Callable[..., object], name: str, keyword: bool, default: Any,
           annotation: Any) -> _Param:
    where = f"parameter {name!r} of {_function_name(function)}()"
    kind, marker, optional = _unwrap(annotation, where)
    many = False
    if typing.get_origin(kind) is list:
        items = typing.get_args(kind)
        if len(items) != 1:
            raise TypeError(f"{where}: list needs the type of its items, as in list[str]")
        kind = items[0]
        many = True
    elif kind is list:
        raise TypeError(f"{where}: list needs the type of its items, as in list[str]")
    is_argument = isinstance(marker, Argument)
    if kind is bool:
        if many or is_argument:
            raise TypeError(f"{where}: a bool is a flag; it can be neither a list nor an Argument")
        param = _Param(name, _FLAG)
        param.default = False if default is _EMPTY else default
    else:
        convert, choices, shown = _scalar(kind, where)
        param = _Param(name, _LIST if many else _VALUE)
        param.convert = convert
        param.choices = choices
        param.shown_type = shown
        if default is not _EMPTY:
            param.default = default
        elif optional:
            param.default = None
        else:
            param.required = True
    param.keyword = keyword
    param.argument = is_argument
    param.help = (marker.help or "") if marker is not None else ""
    param.metavar = name.strip("_").upper() or name.upper()
    if is_argument:
        param.label = param.metavar
        return param
    if not keyword:
        raise TypeError(f"{where}: a positional-only parameter must be a cli.Argument")
    notations = marker.notations if isinstance(marker, Option) and marker.notations else (_derived(name),)
    for notation in notations:
        _check_notation(notation, where)
    if len(set(notations)) != len(notations):
        raise ValueError(f"{where}: a notation is given twice in {notations!r}")
    param.notations = tuple(notations)
    param.env = marker.env if isinstance(marker, Option) else None
    longs = [n for n in notations if n.startswith("--")]
    param.label = longs[0] if longs else notations[0]
    if param.kind == _FLAG and param.default is True:
        if not longs:
            raise ValueError(f"{where}: a flag that is on by default needs a long notation for "
                             f"its --no- form")
        param.negations = tuple("--no-" + n[2:] for n in longs)
    return param


def _level(function: Callable[..., object] | None, word: str, help: str) -> _Level:
    level = _Level(function, word, help)
    if function is None:
        return level
    for name, keyword, default, annotation in _parameters(function):
        param = _param(function, name, keyword, default, annotation)
        param.owner = level
        level.params.append(param)
        (level.arguments if param.argument else level.options).append(param)
    lists = [i for i, p in enumerate(level.arguments) if p.kind == _LIST]
    if len(lists) > 1:
        raise TypeError(f"{_function_name(function)}(): only one cli.Argument may be a list, not "
                        f"{', '.join(level.arguments[i].name for i in lists)}")
    level.list_at = lists[0] if lists else -1
    level.fixed = sum(1 for p in level.arguments if p.kind != _LIST)
    level.required_values = sum(1 for p in level.arguments if p.required)
    for param in level.options:
        for notation in param.notations:
            _claim(level.lookup, notation, param, True)
        for notation in param.negations:
            _claim(level.lookup, notation, param, False)
    return level


def _claim(lookup: dict[str, tuple[_Param, bool]], notation: str, param: _Param,
           value: bool) -> None:
    other = lookup.get(notation)
    if other is not None:
        raise ValueError(f"the parameters {other[0].name!r} of {_owner_name(other[0])} and "
                         f"{param.name!r} of {_owner_name(param)} both use the notation "
                         f"{notation!r}")
    lookup[notation] = (param, value)


def _owner_name(param: _Param) -> str:
    owner = param.owner
    if owner is None or owner.function is None:
        return "the program"
    return f"{_function_name(owner.function)}()"


def _plan(app: App) -> _Plan:
    root = _level(app._main, app.name, app.help if app.help is not None
                  else _first_line(getattr(app._main, "__doc__", None)))
    root.key = ""
    root.path = app.name
    own = dict(root.lookup)
    builtins = [("--help", "-h")]
    help_param = _builtin("help", _HELP, "show this help and exit")
    version_param = _builtin("version", _VERSION, "show the version and exit")
    completion_param = _builtin("completion", _COMPLETION,
                                "print a completion script for SHELL (bash, zsh or fish) and exit",
                                "SHELL")
    extra: dict[str, tuple[_Param, bool]] = {}
    for notation in builtins[0]:
        extra[notation] = (help_param, True)
    if app.version is not None:
        extra["--version"] = (version_param, True)
    extra["--completion"] = (completion_param, True)
    if app._commands:
        root.commands = {}
        for word, (function, help) in app._commands.items():
            level = _level(function, word, help)
            level.path = f"{app.name} {word}"
            for notation, entry in own.items():
                if notation in level.lookup:
                    _claim(level.lookup, notation, entry[0], entry[1])
            root.commands[word] = level
        if root.list_at >= 0:
            raise TypeError(f"{_function_name(app._main)}(): the program's own values cannot be a "
                            f"list when it has commands")
    escape = set(own) | {_ESC}
    for level in [root, *(root.commands or {}).values()]:
        # The program's options stand anywhere; its built-in ones only where
        # no parameter has taken their notation.
        combined = {**{n: e for n, e in extra.items()
                       if n not in own and n not in level.lookup}, **own, **level.lookup}
        level.lookup = combined
        escape.update(combined)
        escape.add(level.word)
    return _Plan(app, root, frozenset(escape))


# --------------------------------------------------------------------------
# Reading a command line


def _numeric(token: str) -> bool:
    digits = token[1:].replace(".", "", 1)
    return digits.isdigit() and digits.isascii()


def _take(tokens: Sequence[str], i: int, lookup: Mapping[str, Any], param: _Param,
          typed: str, level: _Level) -> str:
    """The value after an option: the next token, unless that is an option."""
    if i < len(tokens):
        token = tokens[i]
        if token not in lookup and (token[:1] != "-" or token == "-" or _numeric(token)):
            return token
    if param.kind == _COMPLETION:
        raise UsageError(f"{typed!r} expects one of {', '.join(map(repr, _SHELLS))}", level)
    raise UsageError(f"{typed!r} expects a value", level)


class _Line:
    """What a command line gives, before the core has parsed it."""

    __slots__ = ("command", "command_values", "given", "root_values")

    def __init__(self) -> None:
        self.given: dict[_Param, Any] = {}
        self.root_values: list[str] = []
        self.command_values: list[str] = []
        self.command: _Level | None = None


def _scan(plan: _Plan, tokens: Sequence[str]) -> _Line:
    """Walks the line as users write it; raises UsageError, or _Exit for
    help, version and completion."""
    root = plan.root
    commands = root.commands
    level = root
    lookup = level.lookup
    line = _Line()
    given = line.given
    values = line.root_values
    count = len(tokens)
    i = 0
    try:
        while i < count:
            token = tokens[i]
            i += 1
            entry = lookup.get(token)
            attached: str | None = None
            if entry is None:
                if token[:1] != "-" or token == "-" or _numeric(token):
                    if commands is not None and line.command is None:
                        if token in commands and len(values) >= root.required_values:
                            line.command = level = commands[token]
                            lookup = level.lookup
                            values = line.command_values
                            continue
                        if len(values) >= root.fixed:
                            raise _unknown_command(plan, token)
                    values.append(token)
                    continue
                if token == "--":
                    values.extend(tokens[i:])
                    i = count
                    break
                name, equals, text = token.partition("=")
                if equals and name in lookup:
                    entry = lookup[name]
                    attached = text
                    token = name
                elif token[1] == "-":
                    raise _unknown_option(plan, level, token)
                else:
                    i = _cluster(plan, level, lookup, tokens, i, token, given)
                    continue
            param, positive = entry
            kind = param.kind
            if kind == _FLAG:
                if attached is not None:
                    raise UsageError(f"{token!r} takes no value", level)
                given[param] = positive
            elif kind == _VALUE:
                if attached is None:
                    attached = _take(tokens, i, lookup, param, token, level)
                    i += 1
                given[param] = attached
            elif kind == _LIST:
                found = given.get(param)
                if found is None:
                    found = given[param] = []
                if attached is not None:
                    found.append(attached)
                    continue
                found.append(_take(tokens, i, lookup, param, token, level))
                i += 1
                while i < count:
                    token = tokens[i]
                    if token in lookup or (token[:1] == "-" and token != "-" and not _numeric(token)):
                        break
                    found.append(token)
                    i += 1
            else:
                if attached is not None and kind != _COMPLETION:
                    raise UsageError(f"{token!r} takes no value", level)
                if kind == _COMPLETION and attached is None:
                    attached = _take(tokens, i, lookup, param, token, level)
                    i += 1
                raise _builtin_exit(plan, level, kind, token, attached)
    except UsageError as problem:
        # Help asked for later on the line wins over a mistake before it.
        for token in tokens[i:]:
            if token == "--":
                break
            entry = lookup.get(token)
            if entry is not None and entry[0].kind == _HELP:
                raise _builtin_exit(plan, level, _HELP, token, None) from None
        raise problem
    return line


def _cluster(plan: _Plan, level: _Level, lookup: Mapping[str, tuple[_Param, bool]],
             tokens: Sequence[str], i: int, token: str, given: dict[_Param, Any]) -> int:
    """Grouped short options, `-abc`, and a short option with its value, `-ofile`."""
    at = 1
    while at < len(token):
        notation = "-" + token[at]
        entry = lookup.get(notation)
        if entry is None:
            if at == 1:
                raise _unknown_option(plan, level, token)
            raise _unknown_option(plan, level, notation, within=token)
        param, positive = entry
        at += 1
        kind = param.kind
        if kind == _FLAG:
            given[param] = positive
            continue
        if kind == _HELP or kind == _VERSION:
            raise _builtin_exit(plan, level, kind, notation, None)
        if at < len(token):
            value = token[at:]
        else:
            value = _take(tokens, i, lookup, param, notation, level)
            i += 1
        if kind == _COMPLETION:
            raise _builtin_exit(plan, level, kind, notation, value)
        if kind == _LIST:
            given.setdefault(param, []).append(value)
        else:
            given[param] = value
        break
    return i


def _unknown_option(plan: _Plan, level: _Level, token: str, within: str | None = None) -> UsageError:
    from tamsel._cli import text

    return UsageError(text.unknown_option(plan, level, token, within), level)


def _unknown_command(plan: _Plan, token: str) -> UsageError:
    from tamsel._cli import text

    return UsageError(text.unknown_command(plan, token), plan.root)


def _builtin_exit(plan: _Plan, level: _Level, kind: int, token: str, value: str | None) -> _Exit:
    if kind == _HELP:
        from tamsel._cli import text

        return _Exit(0, text.help_screen(plan, level))
    if kind == _VERSION:
        return _Exit(0, f"{plan.app.name} {plan.app.version}\n")
    if value not in _SHELLS:
        raise UsageError(f"invalid value for {token!r}: {value!r} is not one of "
                         f"{', '.join(map(repr, _SHELLS))}", level)
    from tamsel._cli import complete

    return _Exit(0, complete.script(plan, value))


def _escaped(values: Iterable[str], escape: frozenset[str]) -> list[str]:
    return [_ESC + v if v in escape or v[:1] == _ESC else v for v in values]


def _parse(plan: _Plan, line: _Line) -> tuple[dict[str, Any], dict[str, Any] | None]:
    """Writes the normalised line, builds the core's tree on it and parses it.

    Each given option stands once, under its first notation, followed by its
    values; an option that is not given would parse to nothing, so only the
    given ones are members (their defaults and environment variables are
    read here).
    """
    escape = plan.escape
    normal: list[str] = []
    root_members: list[tuple[str, str, str]] = []
    command_members: list[tuple[str, str, str]] = []
    command = line.command
    if line.root_values:
        normal.append(_ESC)
        normal += _escaped(line.root_values, escape)
        root_members.append((_VALUES_KEY, _ESC, "auto"))
    own: list[str] = []
    for param, value in line.given.items():
        members = root_members if param.owner is plan.root else command_members
        words = normal if param.owner is plan.root else own
        kind = param.kind
        if kind == _FLAG:
            if value:
                words.append(param.notations[0])
                members.append((param.key, param.notations[0], "boolean"))
            else:
                words.append(param.negations[0])
                members.append((param.key + _NO, param.negations[0], "boolean"))
        elif kind == _VALUE:
            words.append(param.notations[0])
            words.append(_ESC + value if value in escape or value[:1] == _ESC else value)
            members.append((param.key, param.notations[0], "single"))
        else:
            words.append(param.notations[0])
            words += _escaped(value, escape)
            members.append((param.key, param.notations[0], "auto"))
    if command is not None:
        normal.append(command.word)
        normal += _escaped(line.command_values, escape)
        normal += own
    tree = singlets(plan.root.word, reference=normal, skip=0)
    register = tree.__singlet__
    for key, notation, capture in root_members:
        register(key, notation, capture=capture)
    if command is not None:
        tree.__singlets__(command.key)
        group = tree.collection[command.key]
        group.__singlet__(_WORD_KEY, command.word, base=True,
                          capture="auto" if line.command_values else "boolean")
        register = group.__singlet__
        for key, notation, capture in command_members:
            register(key, notation, capture=capture)
    parsed = tree.__parse__([tree])
    return parsed, parsed[command.key] if command is not None else None


def _unescape(value: str) -> str:
    return value[1:] if value[:1] == _ESC else value


def _listed(raw: Any) -> list[str]:
    if raw is None or raw is True:
        return []
    if isinstance(raw, str):
        return [_unescape(raw)]
    return [_unescape(v) for v in raw]


def _convert(param: _Param, raw: Any, source: str | None = None) -> Any:
    convert = param.convert
    try:
        if param.kind == _LIST:
            if isinstance(raw, str):
                raw = raw.split()
            return list(raw) if convert is None else [convert(v) for v in raw]
        if param.kind == _FLAG:
            return _to_bool(raw) if isinstance(raw, str) else raw
        return raw if convert is None else convert(raw)
    except _Invalid as invalid:
        where = f" (environment variable {source})" if source else ""
        raise UsageError(f"invalid value for {param.label!r}{where}: {invalid}",
                         param.owner) from None


def _arguments(level: _Level, values: list[str], plan: _Plan) -> dict[str, Any]:
    """The values of the level's arguments, first to last; a list takes what
    the others leave."""
    params = level.arguments
    found: dict[str, Any] = {}
    if level.list_at < 0 and len(values) > len(params):
        extra = values[len(params)]
        commands = plan.root.commands
        if level is not plan.root and commands is not None and extra in commands:
            raise UsageError(f"one command at a time: {extra!r} given after {level.word!r}", level)
        raise UsageError(f"unexpected argument {extra!r}", level)
    if level.list_at < 0:
        split = [[v] for v in values]
    else:
        after = len(params) - level.list_at - 1
        before = values[:level.list_at]
        middle_end = max(level.list_at, len(values) - after)
        split = [[v] for v in before] + [values[level.list_at:middle_end]] + \
                [[v] for v in values[middle_end:]]
    for index, param in enumerate(params):
        chunk = split[index] if index < len(split) else []
        if param.kind == _LIST and chunk:
            found[param.name] = _convert(param, chunk)
        elif param.kind != _LIST and chunk:
            found[param.name] = _convert(param, chunk[0])
        elif param.required:
            raise UsageError(f"missing argument {param.metavar!r}", level)
        else:
            found[param.name] = _default(param)
    return found


def _default(param: _Param) -> Any:
    default = param.default
    return list(default) if isinstance(default, (list, tuple)) and param.kind == _LIST else default


def _options(level: _Level, parsed: dict[str, Any], environ: Mapping[str, str]) -> dict[str, Any]:
    found: dict[str, Any] = {}
    for param in level.options:
        key = param.key
        kind = param.kind
        if kind == _FLAG:
            raw = parsed.get(key)
            if raw is None:
                raw = False if parsed.get(key + _NO) is not None else None
        elif kind == _VALUE:
            raw = parsed.get(key)
            if raw is not None:
                raw = _unescape(raw)
        else:
            raw = parsed.get(key)
            if raw is not None:
                raw = _listed(raw)
        if raw is not None:
            found[param.name] = _convert(param, raw)
        elif param.env is not None and param.env in environ:
            found[param.name] = _convert(param, environ[param.env], param.env)
        elif param.required:
            raise UsageError(f"missing option {param.label!r}", level)
        else:
            found[param.name] = _default(param)
    return found


def _call(level: _Level, values: dict[str, Any]) -> Any:
    function = level.function
    assert function is not None
    positional = [values.pop(p.name) for p in level.params if not p.keyword]
    return function(*positional, **values)


def _exit_code(value: Any) -> int:
    if isinstance(value, int):
        return int(value)
    return 0


def _tokens(args: Iterable[str]) -> list[str]:
    if isinstance(args, (str, bytes)):
        raise TypeError(f"args must be a sequence of strs, not a {type(args).__name__}")
    try:
        tokens = list(args)
    except TypeError:
        raise TypeError(f"args must be a sequence of strs, not {type(args).__name__}") from None
    for index, token in enumerate(tokens):
        if type(token) is not str:
            if not isinstance(token, str):
                raise TypeError(f"args must be strs; item {index} is {type(token).__name__}: "
                                f"{token!r}")
            # A subclass could answer comparisons its own way; the line is
            # made of plain strs.
            tokens[index] = str.__str__(token)
    return tokens


# --------------------------------------------------------------------------
# The application


class App:
    """A command-line program: `@app.main` for its own options, `@app.command()`
    for each subcommand, then `app.run()`."""

    def __init__(self, name: str, *, help: str | None = None, version: str | None = None) -> None:
        if not isinstance(name, str):
            raise TypeError(f"name must be a str, not {type(name).__name__}")
        if not name or any(c in "\0\n\r" for c in name):
            raise ValueError(f"name must be a non-empty line, not {name!r}")
        for what, value in (("help", help), ("version", version)):
            if value is not None and not isinstance(value, str):
                raise TypeError(f"{what} must be a str or None, not {type(value).__name__}")
        self.name = name
        self.help = help
        self.version = version
        self._main: Callable[..., object] | None = None
        self._commands: dict[str, tuple[Callable[..., object], str]] = {}
        self._ready: _Plan | None = None

    def __repr__(self) -> str:
        return f"App({self.name!r})"

    @typing.overload
    def command(self, name: F, /) -> F: ...
    @typing.overload
    def command(self, name: str | None = None, help: str | None = None) -> Callable[[F], F]: ...

    def command(self, name: Any = None, help: str | None = None) -> Any:
        """Makes a function a subcommand: `@app.command()` or `@app.command("name",
        help="...")`. The name is the function's, `_` written as `-`; the help
        text is the first line of its docstring."""
        if callable(name) and not isinstance(name, str):
            return self.command()(name)
        if name is not None:
            _check_word(name, "a command name")
        if help is not None and not isinstance(help, str):
            raise TypeError(f"help must be a str or None, not {type(help).__name__}")

        def decorate(function: F) -> F:
            _check_function(function)
            word = name if name is not None else _check_word(
                getattr(function, "__name__", "").strip("_").replace("_", "-"), "a command name")
            if word in self._commands:
                raise ValueError(f"the command {word!r} is defined twice")
            self._commands[word] = (function, help if help is not None
                                    else _first_line(getattr(function, "__doc__", None)))
            self._ready = None
            return function

        return decorate

    @typing.overload
    def main(self, function: F, /) -> F: ...
    @typing.overload
    def main(self) -> Callable[[F], F]: ...

    def main(self, function: Any = None) -> Any:
        """Makes a function the program's own: its options stand before (and
        among) a subcommand's, and it runs first, or alone when the program
        has no commands."""
        if function is None:
            return self.main

        _check_function(function)
        if self._main is not None:
            raise ValueError(f"the program {self.name!r} has a main function already")
        self._main = function
        self._ready = None
        return function

    def _plan(self) -> _Plan:
        plan = self._ready
        if plan is None:
            if self._main is None and not self._commands:
                raise TypeError(f"the program {self.name!r} has neither a main function nor "
                                f"commands")
            plan = self._ready = _plan(self)
        return plan

    def run(self, args: Sequence[str] | None = None) -> NoReturn:
        """Parses `args` (by default `sys.argv[1:]`, read now), calls the
        functions and exits with the status the last one returns (0 for
        None). A command line that is refused ends with status 2."""
        tokens = sys.argv[1:] if args is None else args
        code, _, _ = self._execute(_tokens(tokens), False)
        sys.exit(code)

    def invoke(self, args: Sequence[str], env: Mapping[str, str | None] | None = None) -> Result:
        """Runs the program on `args` as `run` would, for tests: standard
        output and error are captured, `env` is set in `os.environ` for the
        run (None removes a variable), and nothing exits."""
        tokens = _tokens(args)
        if env is not None:
            for key, value in env.items():
                if not isinstance(key, str) or (value is not None and not isinstance(value, str)):
                    raise TypeError("env must map strs to strs or None")
        self._plan()   # mistakes in the declarations surface here, uncaptured
        output, error = io.StringIO(), io.StringIO()
        saved = sys.stdout, sys.stderr
        previous: dict[str, str | None] = {}
        try:
            if env is not None:
                for key, value in env.items():
                    previous.setdefault(key, os.environ.get(key))
                    if value is None:
                        os.environ.pop(key, None)
                    else:
                        os.environ[key] = value
            sys.stdout, sys.stderr = output, error
            code, value, exception = self._execute(tokens, True)
        finally:
            sys.stdout, sys.stderr = saved
            for key, old in previous.items():
                if old is None:
                    os.environ.pop(key, None)
                else:
                    os.environ[key] = old
        return Result(code, output.getvalue(), error.getvalue(), value, exception)

    def _execute(self, tokens: list[str], contained: bool) -> tuple[int, Any, BaseException | None]:
        plan = self._plan()
        root = plan.root
        try:
            line = _scan(plan, tokens)
            command = line.command
            if command is None and root.commands is not None:
                if not tokens:
                    from tamsel._cli import text

                    raise _Exit(2, text.help_screen(plan, root), error=True)
                if root.function is None:
                    from tamsel._cli import text

                    raise UsageError(text.missing_command(plan), root)
            parsed, inner = _parse(plan, line)
            environ = os.environ
            values = _options(root, parsed, environ)
            if root.arguments or line.root_values:
                values.update(_arguments(root, _listed(parsed.get(_VALUES_KEY)), plan))
            if command is not None:
                assert inner is not None
                command_values = _options(command, inner, environ)
                if command.arguments or line.command_values:
                    command_values.update(
                        _arguments(command, _listed(inner.get(_WORD_KEY)), plan))
        except UsageError as problem:
            from tamsel._cli import text

            sys.stderr.write(text.error_report(plan, problem))
            return 2, None, problem
        except _Exit as done:
            (sys.stderr if done.error else sys.stdout).write(done.text)
            return done.code, None, None
        if not contained:
            value = _call(root, values) if root.function is not None else None
            if command is not None and not (value and isinstance(value, int)):
                value = _call(command, command_values)
            return _exit_code(value), value, None
        try:
            value = _call(root, values) if root.function is not None else None
            if command is not None and not (value and isinstance(value, int)):
                value = _call(command, command_values)
        except SystemExit as stop:
            code = stop.code
            if code is None or isinstance(code, int):
                return (code or 0), None, (stop if code else None)
            sys.stderr.write(f"{code}\n")
            return 1, None, stop
        except Exception as failure:
            return 1, None, failure
        return _exit_code(value), value, None


def _check_function(function: object) -> None:
    if not callable(function):
        raise TypeError(f"expected a function, not {type(function).__name__}")
    code = getattr(function, "__code__", None)
    if isinstance(function, types.FunctionType) and code is not None \
            and not hasattr(function, "__wrapped__"):
        if code.co_flags & 0x04:
            raise TypeError(f"{_function_name(function)}(): *{code.co_varnames[code.co_argcount + code.co_kwonlyargcount]}"
                            f" cannot be a command-line parameter")
        if code.co_flags & 0x08:
            raise TypeError(f"{_function_name(function)}(): **keyword parameters cannot be "
                            f"command-line parameters")
