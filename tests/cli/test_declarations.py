"""Mistakes in a program's declarations: a clear TypeError or ValueError at
decoration, or at the first run (when annotations can be read), never a
report of the command line."""

import re
from enum import Enum
from pathlib import Path
from typing import Annotated, Any, Literal

import pytest

from tamsel import cli


class Empty(Enum):
    pass


def program(function, command=False):
    app = cli.App("prog")
    (app.command() if command else app.main)(function)
    return app


def first_run(function, command=False):
    program(function, command).invoke([])


def star(*files: str) -> None: ...
def keywords(**settings: str) -> None: ...
def positional_option(level: int = 1, /) -> None: ...
def unsupported(size: dict[str, int] = {}) -> None: ...  # noqa: B006
def anything(size: Any = 1) -> None: ...
def a_tuple(size: tuple[int, int] = (1, 2)) -> None: ...
def bare_list(size: list = []) -> None: ...  # noqa: B006
def nested(size: list[list[int]] = []) -> None: ...  # noqa: B006
def two_unions(size: int | str = 1) -> None: ...
def float_choices(size: Literal[1.5, 2.5] = 1.5) -> None: ...
def no_members(size: Empty | None = None) -> None: ...
def flag_argument(force: Annotated[bool, cli.Argument()]) -> None: ...
def two_lists(a: Annotated[list[str], cli.Argument()], b: Annotated[list[str], cli.Argument()]) -> None: ...
def two_markers(a: Annotated[int, cli.Option(), cli.Argument()] = 1) -> None: ...
def same_notation(a: Annotated[int, cli.Option("-x")] = 1, b: Annotated[int, cli.Option("-x")] = 2) -> None: ...
def derived_clash(dry_run: bool = False, other: Annotated[bool, cli.Option("--dry-run")] = False) -> None: ...
def no_dash(a: Annotated[int, cli.Option("x")] = 1) -> None: ...
def equals(a: Annotated[int, cli.Option("--a=b")] = 1) -> None: ...
def blank(a: Annotated[int, cli.Option("--a b")] = 1) -> None: ...
def short_on(a: Annotated[bool, cli.Option("-a")] = True) -> None: ...
def unresolved(a: "Missing" = 1) -> None: ...  # noqa: F821
def underscores(_: int = 1) -> None: ...


@pytest.mark.parametrize("function, error, message", [
    (unsupported, TypeError, "parameter 'size' of unsupported(): unsupported annotation dict[str, int]"),
    (anything, TypeError, "parameter 'size' of anything(): unsupported annotation typing.Any"),
    (a_tuple, TypeError, "unsupported annotation tuple[int, int]"),
    (bare_list, TypeError, "parameter 'size' of bare_list(): list needs the type of its items"),
    (nested, TypeError, "unsupported annotation list[int]"),
    (two_unions, TypeError, "unsupported annotation int | str"),
    (float_choices, TypeError, "Literal choices must be strs or ints, not 1.5"),
    (no_members, TypeError, "the Enum Empty has no members"),
    (flag_argument, TypeError, "a bool is a flag; it cannot be a cli.Argument"),
    (two_lists, TypeError, "two_lists(): only one cli.Argument may be a list, not both 'a' and 'b'"),
    (two_markers, TypeError, "more than one cli.Option or cli.Argument"),
    (positional_option, TypeError, "a positional-only parameter must be a cli.Argument"),
    (same_notation, ValueError, "the parameters 'a' of same_notation() and 'b' of same_notation() "
                                "both use the notation '-x'"),
    (derived_clash, ValueError, "both use the notation '--dry-run'"),
    (no_dash, ValueError, "'x' is no option notation"),
    (equals, ValueError, "'--a=b' is no option notation"),
    (blank, ValueError, "'--a b' is no option notation"),
    (short_on, ValueError, "a flag that is on by default needs a long notation for its --no- form"),
    (unresolved, TypeError, "cannot resolve the annotations of unresolved: name 'Missing' is not defined"),
    (underscores, ValueError, "its name gives no notation"),
])
@pytest.mark.parametrize("command", [False, True])
def test_refused_at_the_first_run(function, error, message, command):
    with pytest.raises(error, match=re.escape(message)):
        first_run(function, command)


@pytest.mark.parametrize("function, message", [
    (star, "star(): *files cannot be a command-line parameter"),
    (keywords, "keywords(): **settings cannot be a command-line parameter"),
])
def test_refused_at_decoration(function, message):
    app = cli.App("prog")
    with pytest.raises(TypeError, match=re.escape(message)):
        app.main(function)
    with pytest.raises(TypeError, match=re.escape(message)):
        app.command()(function)
    with pytest.raises(TypeError, match=re.escape(message)):
        app.command(function)


def test_a_program_option_and_a_command_option_may_not_share_a_notation():
    app = cli.App("prog")

    @app.main
    def main(verbose: bool = False) -> None: ...

    @app.command()
    def run(verbose: Annotated[bool, cli.Option("--verbose")] = False) -> None: ...

    @app.command()
    def stop() -> None: ...

    clash = re.escape("run() and 'verbose' of test_a_program_option_and_a_command_option_may_not_"
                      "share_a_notation.<locals>.main() both use the notation '--verbose'")
    # A run reads only the command it runs...
    with pytest.raises(SystemExit) as stopped:
        app.run(["stop"])
    assert stopped.value.code == 0
    with pytest.raises(ValueError, match=clash):
        app.run(["run"])
    # ...but invoke, for tests, reads them all.
    with pytest.raises(ValueError, match=clash):
        app.invoke(["stop"])


def test_the_programs_values_cannot_be_a_list_beside_commands():
    app = cli.App("prog")

    @app.main
    def main(names: Annotated[list[str], cli.Argument()]) -> None: ...

    @app.command()
    def run() -> None: ...

    with pytest.raises(TypeError, match=re.escape("main(): the program's own values cannot be a "
                                                  "list when it has commands")):
        app.invoke(["run"])


@pytest.mark.parametrize("make, error, message", [
    (lambda: cli.App(5), TypeError, "name must be a str, not int"),
    (lambda: cli.App(""), ValueError, "name must be a printable text, not ''"),
    (lambda: cli.App("a\nb"), ValueError, "name must be a printable text"),
    (lambda: cli.App("a", help=3), TypeError, "help must be a str or None, not int"),
    (lambda: cli.App("a", version=1.0), TypeError, "version must be a str or None, not float"),
    (lambda: cli.Option(5), TypeError, "a notation must be a str, not int"),
    (lambda: cli.Option(help=5), TypeError, "help must be a str or None, not int"),
    (lambda: cli.Option(env=""), ValueError, "env must name an environment variable, not ''"),
    (lambda: cli.Option(env="A=B"), ValueError, "env must name an environment variable"),
    (lambda: cli.Argument(help=b"x"), TypeError, "help must be a str or None, not bytes"),
    (lambda: cli.App("a").command("-x"), ValueError,
     "a command name must be a word that does not start with '-', not '-x'"),
    (lambda: cli.App("a").command("two words"), ValueError, "a command name must be a word"),
    (lambda: cli.App("a").command(5), TypeError, "a command name must be a str, not int"),
    (lambda: cli.App("a").command("x", help=5), TypeError, "help must be a str or None, not int"),
    (lambda: cli.App("a").main(5), TypeError, "expected a function, not int"),
    (lambda: cli.App("a").invoke([]), TypeError,
     "the program 'a' has neither a main function nor commands"),
])
def test_refused_arguments(make, error, message):
    with pytest.raises(error, match=re.escape(message)):
        make()


def test_a_command_twice_and_a_second_main():
    app = cli.App("prog")

    def run() -> None: ...

    app.command()(run)
    with pytest.raises(ValueError, match="the command 'run' is defined twice"):
        app.command("run")(lambda: None)
    app.main(run)
    with pytest.raises(ValueError, match="the program 'prog' has a main function already"):
        app.main(run)


def test_decorators_return_the_function_itself():
    def show(name: str, count: int = 1) -> str:
        return name * count

    assert cli.App("a").command()(show) is show
    assert cli.App("b").command(show) is show
    assert cli.App("c").command("s", help="shows")(show) is show
    assert cli.App("d").main(show) is show
    assert cli.App("e").main()(show) is show
    assert show("ab", 2) == "abab"


def test_names_of_commands_and_options_from_the_function():
    app = cli.App("prog")
    got = []

    @app.command()
    def dry_run_all_(max_depth_: int = 1, v: bool = False, path: Path | None = None) -> None:
        got.append((max_depth_, v, path))

    assert app.invoke(["dry-run-all", "--max-depth", "3", "-v", "--path", "p"]).exit_code == 0
    assert got == [(3, True, Path("p"))]


def test_string_annotations_are_resolved():
    namespace: dict = {}
    exec(
        "from __future__ import annotations\n"
        "from typing import Annotated, Literal\n"
        "from tamsel import cli\n"
        "app = cli.App('prog')\n"
        "@app.main\n"
        "def main(mode: Literal['a', 'b'] = 'a', n: Annotated[int, cli.Option('-n')] = 1) -> None:\n"
        "    got.append((mode, n))\n",
        namespace)
    namespace["got"] = got = []
    assert namespace["app"].invoke(["--mode", "b", "-n", "4"]).exit_code == 0
    assert got == [("b", 4)]


def test_methods_partials_and_wrapped_functions():
    import functools

    got = []

    class Greeter:
        def greet(self, name: Annotated[str, cli.Argument()], loud: bool = False) -> None:
            got.append(("greet", name, loud))

    def logged(function):
        @functools.wraps(function)
        def wrapper(*args, **kwargs):
            got.append("logged")
            return function(*args, **kwargs)
        return wrapper

    @logged
    def count(n: int = 1, /) -> None:
        got.append(("count", n))

    def scale(factor: float, value: Annotated[float, cli.Argument()]) -> None:
        got.append(("scale", factor, value))

    app = cli.App("prog")
    app.command("greet")(Greeter().greet)
    app.command("scale")(functools.partial(scale, 2.0))
    assert app.invoke(["greet", "Ada", "--loud"]).exit_code == 0
    assert app.invoke(["scale", "1.5"]).exit_code == 0
    assert got == [("greet", "Ada", True), ("scale", 2.0, 1.5)]
    # a positional-only parameter must be a value, also behind a wrapper
    wrapped = cli.App("wrapped")
    wrapped.main(count)
    with pytest.raises(TypeError, match="a positional-only parameter must be a cli.Argument"):
        wrapped.invoke([])
