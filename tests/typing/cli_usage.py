"""Typed use of tamsel.cli, checked by `mypy --strict --warn-unreachable`.

Never run: test_stubs.py hands this file to mypy. An assert_type line states
what a type checker must infer; a line ending in `# type: ignore[CODE]` must
be an error of that kind, since strict mode reports an ignore that is not
needed.
"""

from collections.abc import Callable
from enum import Enum
from pathlib import Path
from typing import Annotated, Any, Literal, NoReturn, assert_type

from tamsel import cli


class Mode(Enum):
    FAST = "fast"
    BEST = "best"


app = cli.App("tool", help="A tool.", version="1.0")
assert_type(app, cli.App)


@app.main
def main(verbose: Annotated[bool, cli.Option("--verbose", "-v", help="say more")] = False,
         level: Annotated[int, cli.Option(env="TOOL_LEVEL")] = 6) -> int:
    return level


# The decorators give the function back with its own signature.
assert_type(main(verbose=True, level=3), int)
main(levle=3)  # type: ignore[call-arg]
main("3")  # type: ignore[arg-type]


@app.command()
def create(output: Annotated[Path, cli.Option("--output", "-o")],
           files: Annotated[list[Path], cli.Argument(help="the files")],
           mode: Literal["fast", "best"] = "fast",
           speed: Mode | None = None) -> None:
    pass


@app.command
def bare() -> str:
    return "ok"


@app.command("named", help="A named command.")
def named(*, count: float = 1.0) -> None:
    pass


assert_type(create(Path("x"), [], mode="best"), None)
create(Path("x"), [], mode="slow")  # type: ignore[arg-type]
assert_type(bare(), str)
named(count=2.0)
named(2.0)  # type: ignore[call-arg]
decorate: Callable[[Callable[[], int]], Callable[[], int]] = app.command(help="made")

result = app.invoke(["create", "-o", "x", "a"], env={"TOOL_LEVEL": "3", "GONE": None})
assert_type(result, cli.Result)
assert_type(result.exit_code, int)
assert_type(result.output, str)
assert_type(result.error, str)
assert_type(result.value, Any)
assert_type(result.exception, BaseException | None)


def runs() -> NoReturn:
    app.run()


def runs_on(args: list[str]) -> NoReturn:
    app.run(args)


error = cli.UsageError("a message")
assert_type(error.message, str)

# Mistakes a type checker catches.
cli.App("tool", "help")  # type: ignore[call-arg]
cli.App("tool", version=1.0)  # type: ignore[arg-type]
cli.Option("--x", help=3)  # type: ignore[arg-type]
cli.Option(5)  # type: ignore[arg-type]
cli.Argument("help")  # type: ignore[call-arg]
app.invoke(["x"], env={"A": 1})  # type: ignore[dict-item]
app.command(help=5)  # type: ignore[call-overload]
