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
command word (or the program name). The annotation gives the type: `bool`
(a flag), `str`, `int`, `float`, `pathlib.Path`, `Literal[...]` or an `Enum`
(choices), `list[T]` (several values) and `T | None`; a parameter without a
default is required.

What users type (`--name=value`, `-nvalue`, grouped flags `-abc`, `--`,
values among options, repeated options) is first written as a line that the
core's rules parse exactly; the core's tree is built on that line and parses
it, and its values are converted and handed to the functions.
"""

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

    _F = TypeVar("_F", bound=Callable[..., object])
    _Capture = typing.Literal["auto", "single", "boolean"]

__all__ = ["App", "Argument", "Option", "Result", "UsageError"]

# What a parameter takes on the command line, and the front end's own
# options, which act at once wherever they stand.
_FLAG, _VALUE, _LIST, _HELP, _VERSION = range(5)
# The first word of a line that asks for a completion script (answered by
# tamsel.completion), unless the program's own options take it.
_COMPLETION = "--completion"

# In the normalised line a value that equals a notation, or starts with this
# character, is written behind it, so that the core never takes a value for
# a notation; the program's own values follow this character alone.
_ESC = "\x00"
# Names of members in the core's tree that no parameter name can take.
_VALUES_KEY = "<values>"
_WORD_KEY = "<command>"
_NO = "<no>"

_EMPTY = object()   # no default
_SUPPORTED = ("bool, str, int, float, pathlib.Path, Literal[...], an Enum, list[...] of those, "
              "or one of those | None")


class Option:
    """Marks a parameter as an option: `Annotated[int, cli.Option("--level", "-l")]`.

    Without notations the parameter's name gives one (`dry_run`: `--dry-run`,
    `v`: `-v`). `env` names an environment variable that gives the value
    when the option is not on the command line.
    """

    __slots__ = ("env", "help", "notations")

    def __init__(self, *notations: str, help: "str | None" = None, env: "str | None" = None) -> None:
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

    def __init__(self, *, help: "str | None" = None) -> None:
        if help is not None and not isinstance(help, str):
            raise TypeError(f"help must be a str or None, not {type(help).__name__}")
        self.help = help

    def __repr__(self) -> str:
        return "Argument()" if self.help is None else f"Argument(help={self.help!r})"


class Result:
    """What `App.invoke` gives back: the exit status, what was written to
    standard output and to standard error, the last function's return value,
    and the exception that ended the run (None when there was none)."""

    __slots__ = ("error", "exception", "exit_code", "output", "value")

    def __init__(self, exit_code: int, output: str, error: str, value: "Any",
                 exception: "BaseException | None") -> None:
        self.exit_code = exit_code
        self.output = output
        self.error = error
        self.value = value
        self.exception = exception

    def __repr__(self) -> str:
        return (f"Result(exit_code={self.exit_code!r}, output={self.output!r}, "
                f"error={self.error!r}, value={self.value!r}, exception={self.exception!r})")


class UsageError(Exception):
    """A command line that the program refuses: reported on standard error as
    "PROG: error: MESSAGE" with the usage line, exit status 2. A function may
    raise it too, for a value it cannot use. `App.invoke` hands it back as
    `Result.exception`."""

    level: "Any" = None   # the program or command whose usage the report shows

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


def _refused(message: str, level: "_Level") -> "UsageError":
    error = UsageError(message)
    error.level = level
    return error


class _Exit(Exception):
    """A run that ends before any function: help, version or completion."""


# --------------------------------------------------------------------------
# The declarations, read once per App (at its first run)


class _Param:
    """One parameter: where it stands on the line and how its text converts.
    What most parameters leave alone is read from the class."""

    argument = False
    keyword = True
    notations: "tuple[str, ...]" = ()
    negations: "tuple[str, ...]" = ()
    convert: "Callable[[str], Any] | None" = None
    choices: "tuple[str, ...] | None" = None
    default: "Any" = _EMPTY
    required = False
    env: "str | None" = None
    help = ""
    metavar = ""
    label = ""
    completes = "nothing"   # what a shell offers for its values
    # Its member in the core's tree, as (name, notation, capture type), and
    # that of its --no- form; whether its default is a list to copy.
    member: "tuple[str, str, _Capture]"
    negated: "tuple[str, str, _Capture]"
    copied = False

    def __init__(self, name: str, kind: int, owner: "_Level") -> None:
        self.name = name
        self.kind = kind
        self.owner = owner


class _Level:
    """The program itself (the root) or one of its commands."""

    # The root's commands: word -> (function, help text), and the ones read
    # so far; the front end's own options.
    commands: "dict[str, tuple[Callable[..., object], str]] | None" = None
    levels: "dict[str, _Level]"
    builtins: "dict[int, _Param]"

    def __init__(self, app: "App", function: "Callable[..., object] | None", word: str,
                 help: str, path: str) -> None:
        self.app = app
        self.function = function
        self.word = word
        self.key = "cmd:" + word
        self.path = path   # what runs it: the program's name, and the command word
        self.help = help
        self.params: list[_Param] = []
        self.options: list[_Param] = []
        self.arguments: list[_Param] = []
        self.lookup: dict[str, tuple[_Param, bool]] = {}
        # For reading the parse: each option's members (the --no- form as
        # True), the options whose absence asks for more than their default,
        # and the defaults of the others.
        self.members: dict[str, tuple[_Param, bool]] = {}
        self.checked: list[_Param] = []
        self.defaults: dict[str, Any] = {}
        # What a value must not be written as: the notations of the tree.
        self.escape: frozenset[str] = frozenset()
        self.list_at = -1
        self.fixed = 0
        self.required_values = 0
        self.positional = False   # a parameter is positional-only


def _name(function: object) -> str:
    return getattr(function, "__qualname__", None) or repr(function)


def _first_line(text: object) -> str:
    if isinstance(text, str):
        for line in text.strip().splitlines():
            return line.strip()
    return ""


def _check_word(word: object, what: str) -> str:
    if not isinstance(word, str):
        raise TypeError(f"{what} must be a str, not {type(word).__name__}")
    if not word or word[0] == "-" or not word.isprintable() or " " in word:
        raise ValueError(f"{what} must be a word that does not start with '-', not {word!r}")
    return word


def _check_function(function: "Any") -> None:
    """Refuses at decoration what can be told without reading annotations."""
    if not callable(function):
        raise TypeError(f"expected a function, not {type(function).__name__}")
    if isinstance(function, types.FunctionType) and not hasattr(function, "__wrapped__"):
        code = function.__code__
        if code.co_flags & 0x0C:   # CO_VARARGS, CO_VARKEYWORDS
            at = code.co_argcount + code.co_kwonlyargcount
            star = "*" if code.co_flags & 0x04 else "**"
            raise TypeError(f"{_name(function)}(): {star}{code.co_varnames[at]} cannot be a "
                            f"command-line parameter")


def _parameters(function: "Callable[..., object]") -> "list[tuple[str, bool, Any, Any]]":
    """(name, keyword, default, annotation) of each parameter, in order."""
    _check_function(function)
    if isinstance(function, types.FunctionType) and not hasattr(function, "__wrapped__"):
        # Straight from the function: inspect.signature would cost more than
        # the rest of a run.
        code = function.__code__
        count = code.co_argcount
        names = code.co_varnames[:count + code.co_kwonlyargcount]
        defaults = function.__defaults__ or ()
        kwdefaults = function.__kwdefaults__ or {}
        annotations = function.__annotations__
        if any(type(value) is str for value in annotations.values()):
            annotations = _hints(function)
        first_default = count - len(defaults)
        found = []
        for index, name in enumerate(names):
            if index < count:
                default = defaults[index - first_default] if index >= first_default else _EMPTY
            else:
                default = kwdefaults.get(name, _EMPTY)
            found.append((name, index >= code.co_posonlyargcount, default,
                          annotations.get(name, str)))
        return found

    # Methods, partial objects, wrapped functions, callable objects.
    import inspect

    try:
        signature = inspect.signature(function, eval_str=True)
    except (TypeError, ValueError) as error:
        raise TypeError(f"cannot read the parameters of {_name(function)}: {error}") from None
    except Exception as error:
        raise TypeError(f"cannot resolve the annotations of {_name(function)}: {error}") from None
    found = []
    for parameter in signature.parameters.values():
        if parameter.kind in (parameter.VAR_POSITIONAL, parameter.VAR_KEYWORD):
            raise TypeError(f"{_name(function)}(): {parameter} cannot be a command-line parameter")
        annotation = parameter.annotation
        found.append((parameter.name, parameter.kind is not parameter.POSITIONAL_ONLY,
                      _EMPTY if parameter.default is parameter.empty else parameter.default,
                      str if annotation is parameter.empty else annotation))
    return found


def _hints(function: object) -> "dict[str, Any]":
    try:
        return typing.get_type_hints(function, include_extras=True)
    except Exception as error:
        raise TypeError(f"cannot resolve the annotations of {_name(function)}: {error}") from None


def _q(text: str) -> str:
    """A token quoted for a message, cut short when it is long."""
    return repr(text) if len(text) <= 60 else repr(text[:57]) + "..."


def _to_int(text: str) -> int:
    try:
        return int(text)
    except ValueError:
        raise ValueError(f"{_q(text)} is not an integer") from None


def _to_float(text: str) -> float:
    try:
        return float(text)
    except ValueError:
        raise ValueError(f"{_q(text)} is not a number") from None


def _choice(table: "dict[str, Any]") -> "Callable[[str], Any]":
    def convert(text: str) -> "Any":
        try:
            return table[text]
        except KeyError:
            raise ValueError(f"{_q(text)} is not one of {', '.join(map(repr, table))}") from None
    return convert


def _path(kind: "Callable[[str], Any]") -> "Callable[[str], Any]":
    def convert(text: str) -> "Any":
        if not text:
            raise ValueError("'' is not a path")
        return kind(text)
    return convert


_TRUE = frozenset(("1", "true", "yes", "on", "y"))
_FALSE = frozenset(("0", "false", "no", "off", "n", ""))


def _to_bool(text: str) -> bool:
    folded = text.strip().lower()
    if folded in _TRUE:
        return True
    if folded in _FALSE:
        return False
    raise ValueError(f"{_q(text)} is not a boolean (1/0, true/false, yes/no, on/off)")


def _where(function: object, name: str) -> str:
    return f"parameter {name!r} of {_name(function)}()"


def _unsupported(function: object, name: str, annotation: "Any") -> "TypeError":
    return TypeError(f"{_where(function, name)}: unsupported annotation {annotation!r}; use "
                     f"{_SUPPORTED}")


def _scalar(param: "_Param", kind: "Any", function: object) -> None:
    """How one value of `kind` converts, and its choices."""
    if kind is str:
        return
    if kind is int:
        param.convert = _to_int
        return
    if kind is float:
        param.convert = _to_float
        return
    if typing.get_origin(kind) is typing.Literal:
        table: dict[str, Any] = {}
        for choice in typing.get_args(kind):
            if isinstance(choice, bool) or not isinstance(choice, (str, int)):
                raise TypeError(f"{_where(function, param.name)}: Literal choices must be strs "
                                f"or ints, not {choice!r}")
            table[str(choice)] = choice
        param.convert, param.choices = _choice(table), tuple(table)
        return
    if isinstance(kind, type):
        # Neither module is loaded unless the program has used it.
        enum = sys.modules.get("enum")
        if enum is not None and issubclass(kind, enum.Enum):
            members: list[Any] = list(typing.cast("Any", kind))
            if not members:
                raise TypeError(f"{_where(function, param.name)}: the Enum {kind.__name__} has "
                                f"no members")
            # Enums of text are chosen by value, any other by member name.
            by_value = all(isinstance(member.value, str) for member in members)
            table = {(member.value if by_value else member.name): member for member in members}
            param.convert, param.choices = _choice(table), tuple(table)
            return
        pathlib = sys.modules.get("pathlib")
        if pathlib is not None and issubclass(kind, pathlib.PurePath):
            param.convert = _path(kind)
            param.completes = "files"
            return
    raise _unsupported(function, param.name, kind)


def _param(level: "_Level", function: object, name: str, keyword: bool, default: "Any",
           annotation: "Any") -> "_Param":
    marker: Any = None   # cli.Option or cli.Argument
    optional = many = False
    kind = annotation
    while type(kind) is not type:
        origin = typing.get_origin(kind)
        if origin is typing.Annotated:
            for extra in kind.__metadata__:
                if isinstance(extra, (Option, Argument)):
                    if marker is not None:
                        raise TypeError(f"{_where(function, name)}: more than one cli.Option or "
                                        f"cli.Argument")
                    marker = extra
            kind = kind.__origin__
        elif (origin is typing.Union or origin is types.UnionType) and not optional:
            members = [a for a in kind.__args__ if a is not type(None)]
            if len(members) != 1:
                raise _unsupported(function, name, annotation)
            kind = members[0]
            optional = True
        elif origin is list and not many:
            items = typing.get_args(kind)
            if len(items) != 1:
                raise TypeError(f"{_where(function, name)}: list needs the type of its items, "
                                f"as in list[str]")
            kind = items[0]
            many = True
        else:
            break
    is_argument = type(marker) is Argument
    if kind is bool and not many:
        if is_argument:
            raise TypeError(f"{_where(function, name)}: a bool is a flag; it cannot be a "
                            f"cli.Argument")
        param = _Param(name, _FLAG, level)
        # A flag that is not given is off, unless the default says otherwise.
        param.default = False if default is _EMPTY else default
    else:
        if kind is list:
            raise TypeError(f"{_where(function, name)}: list needs the type of its items, as "
                            f"in list[str]")
        param = _Param(name, _LIST if many else _VALUE, level)
        _scalar(param, kind, function)
        if default is not _EMPTY:
            param.default = default
        elif optional:
            param.default = None
        else:
            param.required = True
    if not keyword:
        param.keyword = False
    if marker is not None and marker.help:
        param.help = marker.help
    param.metavar = name.strip("_").upper() or name.upper()
    if is_argument:
        param.argument = True
        param.label = param.metavar
        return param
    if not keyword:
        raise TypeError(f"{_where(function, name)}: a positional-only parameter must be a "
                        f"cli.Argument")
    notations = marker.notations if marker is not None else ()
    if not notations:
        word = name.strip("_").replace("_", "-")
        if not word:
            raise ValueError(f"{_where(function, name)}: its name gives no notation; name one "
                             f"with cli.Option")
        notations = ("-" if len(word) == 1 else "--") + word,
    longs = []
    for notation in notations:
        if (notation[:1] != "-" or notation in ("-", "--") or "=" in notation
                or " " in notation or not notation.isprintable()):
            raise ValueError(f"{_where(function, name)}: {notation!r} is no option notation; it "
                             f"must start with '-' and hold no blank, '=' or control character")
        if notation[:2] == "--":
            longs.append(notation)
    param.notations = notations
    if marker is not None and marker.env is not None:
        param.env = marker.env
    param.label = longs[0] if longs else notations[0]
    if param.default is True and param.kind == _FLAG:
        if not longs:
            raise ValueError(f"{_where(function, name)}: a flag that is on by default needs a "
                             f"long notation for its --no- form")
        param.negations = tuple("--no-" + n[2:] for n in longs)
    return param


def _claim(lookup: "dict[str, tuple[_Param, bool]]", notation: str, param: "_Param",
           value: bool) -> None:
    other = lookup.get(notation)
    if other is not None:
        raise ValueError(f"the parameters {other[0].name!r} of {_name(other[0].owner.function)}()"
                         f" and {param.name!r} of {_name(param.owner.function)}() both use the "
                         f"notation {notation!r}")
    lookup[notation] = (param, value)


_CAPTURES: "dict[int, _Capture]" = {0: "boolean", 1: "single", 2: "auto"}


def _level(app: "App", function: "Callable[..., object] | None", word: str, help: str,
           path: str) -> "_Level":
    level = _Level(app, function, word, help, path)
    if function is None:
        return level
    lookup = level.lookup
    # One group of the core's holds the options of the program and of its
    # command: a command's member names carry its word.
    prefix = "" if function is app._main else word + "."
    for name, keyword, default, annotation in _parameters(function):
        param = _param(level, function, name, keyword, default, annotation)
        level.params.append(param)
        if not keyword:
            level.positional = True
        param.copied = param.kind == _LIST and isinstance(param.default, (list, tuple))
        if param.argument:
            level.arguments.append(param)
            continue
        param.member = (prefix + name, param.notations[0], _CAPTURES[param.kind])
        level.members[param.member[0]] = (param, False)
        if param.negations:
            param.negated = (prefix + name + _NO, param.negations[0], "boolean")
            level.members[param.negated[0]] = (param, True)
        if param.required or param.env is not None or param.copied:
            level.checked.append(param)
        else:
            level.defaults[name] = param.default
        level.options.append(param)
        for notation in param.notations:
            if notation in lookup:
                _claim(lookup, notation, param, True)
            lookup[notation] = (param, True)
        for notation in param.negations:
            _claim(lookup, notation, param, False)
    for index, param in enumerate(level.arguments):
        if param.kind != _LIST:
            level.fixed += 1
        elif level.list_at < 0:
            level.list_at = index
        else:
            raise TypeError(f"{_name(function)}(): only one cli.Argument may be a list, not "
                            f"both {level.arguments[level.list_at].name!r} and {param.name!r}")
        level.required_values += param.required
    return level


# The front end's own options, where no parameter has taken their notation.
_BUILTINS = (("--help", _HELP), ("-h", _HELP), ("--version", _VERSION))


def _finish(level: "_Level", root: "_Level") -> None:
    lookup = level.lookup
    for notation, kind in _BUILTINS:
        if notation not in lookup and (kind != _VERSION or level.app.version is not None):
            lookup[notation] = (root.builtins[kind], True)
    level.escape = frozenset((*lookup, level.word, _ESC))


def _plan(app: "App") -> "_Level":
    root = _level(app, app._main, app.name,
                  app.help if app.help is not None else _first_line(getattr(app._main, "__doc__", "")),
                  app.name)
    if app._commands:
        if root.list_at >= 0:
            raise TypeError(f"{_name(app._main)}(): the program's own values cannot be a list "
                            f"when it has commands")
        root.commands = app._commands
        root.levels = {}
    root.builtins = {kind: _Param(notation.strip("-"), kind, root)
                     for notation, kind in _BUILTINS}
    _finish(root, root)
    return root


def _command(root: "_Level", word: str) -> "_Level":
    """The command's level; each command is read when it is first used, so a
    run reads only the declarations it needs."""
    level = root.levels.get(word)
    if level is None:
        function, help = root.app._commands[word]
        level = _level(root.app, function, word, help, f"{root.app.name} {word}")
        for notation, (param, value) in root.lookup.items():
            if param.owner is root:
                _claim(level.lookup, notation, param, value)
        _finish(level, root)
        root.levels[word] = level
    return level


def _levels(root: "_Level") -> "list[_Level]":
    """The root and every command."""
    return [root, *(_command(root, word) for word in root.commands or ())]


# --------------------------------------------------------------------------
# Reading a command line


def _numeric(token: str) -> bool:
    digits = token[1:].replace(".", "", 1)
    return digits.isdigit() and digits.isascii()


def _take(tokens: "Sequence[str]", i: int, level: "_Level", typed: str) -> str:
    """The value after an option: the next token, unless that is an option."""
    if i < len(tokens):
        token = tokens[i]
        if token not in level.lookup and (token[:1] != "-" or token == "-" or _numeric(token)):
            return token
        if token not in level.lookup and token != "--":
            # Most likely a value that starts with "-": say how to give one.
            glue = "=" if typed[:2] == "--" else ""
            raise _refused(f"{typed!r} expects a value (for one that starts with '-', write "
                             f"{_q(typed + glue + token)})", level)
    raise _refused(f"{typed!r} expects a value", level)


def _scan(root: "_Level", tokens: "Sequence[str]") -> "tuple[dict[_Param, Any], list[str], _Level | None, list[str]]":
    """Walks the line as users write it: (the options given with their values,
    the program's values, the command, the command's values). Raises
    UsageError, or _Exit for help, version and completion."""
    commands = root.commands
    level = root
    lookup = level.lookup
    given: dict[_Param, Any] = {}
    root_values: list[str] = []
    values = root_values
    command = None
    count = len(tokens)
    i = 0
    try:
        while i < count:
            token = tokens[i]
            i += 1
            entry = lookup.get(token)
            attached = None
            if entry is None:
                if token[:1] != "-" or token == "-" or _numeric(token):
                    if commands is not None and command is None:
                        if token in commands and len(values) >= root.required_values:
                            command = level = _command(root, token)
                            lookup = level.lookup
                            values = []
                            continue
                        if len(values) >= root.fixed:
                            raise _refusal("unknown_command", root, token)
                    values.append(token)
                    continue
                if token == "--":
                    values += tokens[i:]
                    break
                name, equals, attached = token.partition("=")
                entry = lookup.get(name) if equals else None
                if entry is not None:
                    token = name
                elif token[1] == "-":
                    raise _refusal("unknown_option", level, name)
                else:
                    i = _cluster(level, tokens, i, token, given)
                    continue
            param, positive = entry
            kind = param.kind
            if kind == _FLAG:
                if attached is not None:
                    raise _refused(f"{token!r} takes no value", level)
                given[param] = positive
            elif kind == _VALUE:
                if attached is None:
                    attached = _take(tokens, i, level, token)
                    i += 1
                given[param] = attached
            elif kind == _LIST:
                found = given.get(param)
                if found is None:
                    found = given[param] = []
                if attached is not None:
                    found.append(attached)
                    continue
                found.append(_take(tokens, i, level, token))
                i = _gather(tokens, i + 1, lookup, found)
            else:
                if attached is not None:
                    raise _refused(f"{token!r} takes no value", level)
                raise _builtin(level, kind)
    except UsageError:
        # Help asked for further on wins over a mistake before it.
        for token in tokens[i:]:
            if token == "--":
                break
            entry = lookup.get(token)
            if entry is not None and entry[0].kind == _HELP:
                raise _builtin(level, _HELP) from None
        raise
    return given, root_values, command, values if command is not None else []


def _gather(tokens: "Sequence[str]", i: int, lookup: "Mapping[str, Any]", found: "list[str]") -> int:
    """Values up to the next option, as the core's "auto" capture takes them."""
    count = len(tokens)
    while i < count:
        token = tokens[i]
        if token in lookup or (token[:1] == "-" and token != "-" and not _numeric(token)):
            break
        found.append(token)
        i += 1
    return i


def _cluster(level: "_Level", tokens: "Sequence[str]", i: int, token: str,
             given: "dict[_Param, Any]") -> int:
    """Grouped short options, `-abc`, and a short option with its value, `-ofile`."""
    lookup = level.lookup
    at = 1
    while at < len(token):
        notation = "-" + token[at]
        entry = lookup.get(notation)
        if entry is None:
            raise _refusal("unknown_option", level, token if at == 1 else notation,
                           None if at == 1 else token)
        param, positive = entry
        at += 1
        kind = param.kind
        if kind == _FLAG:
            given[param] = positive
            continue
        if kind == _HELP or kind == _VERSION:
            raise _builtin(level, kind)
        attached = at < len(token)
        if attached:
            value = token[at:]
        else:
            value = _take(tokens, i, level, notation)
            i += 1
        if kind == _LIST:
            found = given.setdefault(param, [])
            found.append(value)
            if not attached:
                i = _gather(tokens, i, lookup, found)
        else:
            given[param] = value
        break
    return i


def _refusal(what: str, level: "_Level", *details: "Any") -> "UsageError":
    from tamsel._cli import text

    return _refused(getattr(text, what)(level, *details), level)


def _builtin(level: "_Level", kind: int) -> "_Exit":
    if kind == _VERSION:
        return _Exit(0, f"{level.app.name} {level.app.version}\n")
    from tamsel._cli import text

    return _Exit(0, text.help_screen(level))


def _escaped(values: "Iterable[str]", escape: "frozenset[str]") -> "list[str]":
    return [_ESC + v if v in escape or v[:1] == _ESC else v for v in values]


def _parse(root: "_Level", given: "dict[_Param, Any]", root_values: "list[str]",
           command: "_Level | None", command_values: "list[str]") -> "dict[str, Any]":
    """Writes the normalised line, builds the core's tree on it and parses it.

    The program's options come first, then the command word with its values,
    then the command's options; each given option stands once, under its
    first notation, followed by its values. The tree is one group whose
    members are the given options and the command word: every other option
    would parse to nothing, and defaults and environment variables are read
    afterwards.
    """
    escape = (command or root).escape
    line: list[str] = []
    tail: list[str] = []
    members: list[tuple[str, str, _Capture]] = []
    if root_values:
        line.append(_ESC)
        line += _escaped(root_values, escape)
        members.append((_VALUES_KEY, _ESC, "auto"))
    for param, value in given.items():
        words = line if param.owner is root else tail
        kind = param.kind
        if kind == _FLAG:
            member = param.member if value else param.negated
            words.append(member[1])
            members.append(member)
            continue
        words.append(param.member[1])
        if kind == _VALUE:
            words.append(_ESC + value if value in escape or value[:1] == _ESC else value)
        else:
            words += _escaped(value, escape)
        members.append(param.member)
    if command is not None:
        line.append(command.word)
        line += _escaped(command_values, escape)
        line += tail
        members.append((_WORD_KEY, command.word, "auto" if command_values else "boolean"))
    tree = singlets(root.word, reference=line, skip=0)
    register = tree.__singlet__
    for name, notation, capture in members:
        register(name, notation, capture=capture)
    return tree.__parse__([tree])


def _listed(raw: "Any") -> "list[str]":
    """An "auto" result, a str or a tuple of them, as a list without escapes."""
    if raw is None or raw is True:
        return []
    if type(raw) is str:
        raw = (raw,)
    return [v[1:] if v[:1] == _ESC else v for v in raw]


def _convert(param: "_Param", raw: "Any", source: "str | None" = None) -> "Any":
    convert = param.convert
    try:
        if param.kind == _LIST:
            if type(raw) is str:   # from the environment
                raw = raw.split()
            return raw if convert is None else [convert(v) for v in raw]
        if param.kind == _FLAG:
            return _to_bool(raw) if type(raw) is str else raw
        return raw if convert is None else convert(raw)
    except (ValueError, TypeError) as invalid:
        where = f" (environment variable {source})" if source else ""
        raise _refused(f"invalid value for {param.label!r}{where}: {invalid}",
                         param.owner) from None


def _options(level: "_Level", parsed: "dict[str, Any]", found: "dict[str, Any]") -> None:
    """The level's options from the parse: the given ones converted, the
    others from the environment or their defaults."""
    found.update(level.defaults)
    members = level.members
    for key, raw in parsed.items():
        entry = members.get(key)
        if entry is None:
            continue
        param, negated = entry
        kind = param.kind
        if kind == _VALUE:
            if raw[:1] == _ESC:
                raw = raw[1:]
            found[param.name] = raw if param.convert is None else _convert(param, raw)
        elif kind == _FLAG:
            found[param.name] = not negated
        else:
            found[param.name] = _convert(param, _listed(raw))
    for param in level.checked:
        if param.name in found:
            continue
        if param.env is not None and param.env in os.environ:
            found[param.name] = _convert(param, os.environ[param.env], param.env)
        elif param.required:
            raise _refused(f"missing option {param.label!r}", level)
        else:
            found[param.name] = list(param.default) if param.copied else param.default


def _arguments(root: "_Level", level: "_Level", values: "list[str]", found: "dict[str, Any]") -> None:
    """The level's values, first to last; a list takes what the others leave."""
    params = level.arguments
    at = level.list_at
    if at < 0:
        if len(values) > len(params):
            extra = values[len(params)]
            commands = root.commands
            if level is not root and commands and extra in commands:
                raise _refused(f"one command at a time: {_q(extra)} given after {level.word!r}",
                                 level)
            raise _refused(f"unexpected argument {_q(extra)}", level)
        chunks = [[v] for v in values]
    else:
        end = max(at, len(values) - (len(params) - at - 1))
        chunks = [[v] for v in values[:at]] + [values[at:end]] + [[v] for v in values[end:]]
    for index, param in enumerate(params):
        chunk = chunks[index] if index < len(chunks) else None
        if chunk:
            found[param.name] = _convert(param, chunk if param.kind == _LIST else chunk[0])
        elif param.required:
            raise _refused(f"missing argument {param.metavar!r}", level)
        else:
            found[param.name] = list(param.default) if param.copied else param.default


def _call(level: "_Level", found: "dict[str, Any]") -> "Any":
    function = level.function
    assert function is not None
    if not level.positional:
        return function(**found)
    positional = [found.pop(param.name) for param in level.params if not param.keyword]
    return function(*positional, **found)


def _tokens(args: object) -> "list[str]":
    if isinstance(args, (str, bytes)) or not hasattr(args, "__iter__"):
        raise TypeError(f"args must be a sequence of strs, not {type(args).__name__}")
    tokens = list(typing.cast("Iterable[Any]", args))
    if set(map(type, tokens)) <= {str}:
        return tokens
    for index, token in enumerate(tokens):
        if type(token) is not str:
            if not isinstance(token, str):
                raise TypeError(f"args must be strs; item {index} is of type "
                                f"{type(token).__name__}: {token!r}")
            # A subclass could compare its own way; the line holds plain strs.
            tokens[index] = str.__str__(token)
    return tokens


# --------------------------------------------------------------------------
# The application


class App:
    """A command-line program: `@app.main` for its own options and values,
    `@app.command()` for each subcommand, then `app.run()`."""

    def __init__(self, name: str, *, help: "str | None" = None, version: "str | None" = None) -> None:
        if not isinstance(name, str):
            raise TypeError(f"name must be a str, not {type(name).__name__}")
        if not name or not name.isprintable():
            raise ValueError(f"name must be a printable text, not {name!r}")
        for what, value in (("help", help), ("version", version)):
            if value is not None and not isinstance(value, str):
                raise TypeError(f"{what} must be a str or None, not {type(value).__name__}")
        self.name = name
        self.help = help
        self.version = version
        self._main: Callable[..., object] | None = None
        self._commands: dict[str, tuple[Callable[..., object], str]] = {}
        self._root: _Level | None = None

    def __repr__(self) -> str:
        return f"App({self.name!r})"

    @typing.overload
    def command(self, name: "_F") -> "_F": ...
    @typing.overload
    def command(self, name: "str | None" = None, help: "str | None" = None) -> "Callable[[_F], _F]": ...

    def command(self, name: "Any" = None, help: "str | None" = None) -> "Any":
        """Makes a function a subcommand: `@app.command()`, or with its name and
        help text, `@app.command("name", help="...")`. By default the name is
        the function's, with `_` written as `-`, and the help text the first
        line of its docstring. The function is returned unchanged."""
        if callable(name):
            return self.command()(name)
        if name is not None:
            _check_word(name, "a command name")
        if help is not None and not isinstance(help, str):
            raise TypeError(f"help must be a str or None, not {type(help).__name__}")

        def decorate(function: "_F") -> "_F":
            _check_function(function)
            word = name if name is not None else _check_word(
                getattr(function, "__name__", "").strip("_").replace("_", "-"), "a command name")
            if word in self._commands:
                raise ValueError(f"the command {word!r} is defined twice")
            self._commands[word] = (
                function, help if help is not None else _first_line(getattr(function, "__doc__", "")))
            self._root = None
            return function

        return decorate

    @typing.overload
    def main(self, function: "_F") -> "_F": ...
    @typing.overload
    def main(self, function: None = None) -> "Callable[[_F], _F]": ...

    def main(self, function: "Any" = None) -> "Any":
        """Makes a function the program's own: `@app.main`. Its options stand
        anywhere on the line, its values before the command word; it runs
        first, then the command (unless it returns a non-zero status), or
        alone when no command is given. The function is returned unchanged."""
        if function is None:
            return self.main
        _check_function(function)
        if self._main is not None:
            raise ValueError(f"the program {self.name!r} has a main function already")
        self._main = function
        self._root = None
        return function

    def _plan(self) -> "_Level":
        root = self._root
        if root is None:
            if self._main is None and not self._commands:
                raise TypeError(f"the program {self.name!r} has neither a main function nor "
                                f"commands")
            root = self._root = _plan(self)
        return root

    def run(self, args: "Sequence[str] | None" = None) -> "NoReturn":
        """Parses `args` (by default `sys.argv[1:]`, read now), calls the
        functions and exits with the status that the last one returns (0 for
        None). A command line that it refuses ends with status 2."""
        code, _, _ = self._execute(_tokens(sys.argv[1:] if args is None else args), False)
        sys.exit(code)

    def invoke(self, args: "Sequence[str]", env: "Mapping[str, str | None] | None" = None) -> "Result":
        """Runs the program on `args` as `run` would, for tests: standard output
        and error are captured, `env` is set in `os.environ` during the run
        (None removes a variable), and nothing exits: an exception of the
        functions ends up in the result, with status 1."""
        tokens = _tokens(args)
        if env is not None:
            for key, value in env.items():
                if not isinstance(key, str) or not (value is None or isinstance(value, str)):
                    raise TypeError("env must map strs to strs or None")
        # Every declaration is read now, so that a test finds any mistake in
        # them at once; the mistakes are raised, not captured.
        _levels(self._plan())
        output, error = io.StringIO(), io.StringIO()
        streams = sys.stdout, sys.stderr
        previous: dict[str, str | None] = {}
        try:
            for key, value in (env or {}).items():
                previous.setdefault(key, os.environ.get(key))
                if value is None:
                    os.environ.pop(key, None)
                else:
                    os.environ[key] = value
            sys.stdout, sys.stderr = output, error
            code, value, exception = self._execute(tokens, True)
        finally:
            sys.stdout, sys.stderr = streams
            for key, old in previous.items():
                if old is None:
                    os.environ.pop(key, None)
                else:
                    os.environ[key] = old
        return Result(code, output.getvalue(), error.getvalue(), value, exception)

    def _execute(self, tokens: "list[str]", contained: bool) -> "tuple[int, Any, BaseException | None]":
        root = self._plan()
        if tokens and tokens[0] == _COMPLETION and _COMPLETION not in root.lookup:
            # A word for the shell, not for the program: answered before the
            # line is read.
            from tamsel._cli import complete

            return complete.answer(root, tokens), None, None
        try:
            given, root_values, command, command_values = _scan(root, tokens)
            if command is None and root.commands is not None:
                if not tokens:
                    from tamsel._cli import text

                    sys.stderr.write(text.help_screen(root))
                    return 2, None, None
                if root.function is None:
                    raise _refusal("missing_command", root)
            parsed = _parse(root, given, root_values, command, command_values)
            values: dict[str, Any] = {}
            _options(root, parsed, values)
            if root.arguments or root_values:
                _arguments(root, root, _listed(parsed.get(_VALUES_KEY)), values)
            if command is not None:
                own: dict[str, Any] = {}
                _options(command, parsed, own)
                if command.arguments or command_values:
                    _arguments(root, command, _listed(parsed[_WORD_KEY]), own)
        except UsageError as problem:
            from tamsel._cli import text

            sys.stderr.write(text.report(problem))
            return 2, None, problem
        except _Exit as done:
            code, shown = done.args
            sys.stdout.write(shown)
            return code, None, None
        level = root
        try:
            value = _call(root, values) if root.function is not None else None
            # A status other than 0 from the program's function ends the run.
            if command is not None and not (value and isinstance(value, int)):
                level = command
                value = _call(command, own)
        except UsageError as problem:
            from tamsel._cli import text

            if problem.level is None:
                problem.level = level
            sys.stderr.write(text.report(problem))
            return 2, None, problem
        except SystemExit as stop:
            if not contained:
                raise
            code = stop.code
            if code is None or isinstance(code, int):
                return int(code or 0), None, stop if code else None
            sys.stderr.write(f"{code}\n")
            return 1, None, stop
        except Exception as failure:
            if not contained:
                raise
            return 1, None, failure
        return int(value) if isinstance(value, int) else 0, value, None
