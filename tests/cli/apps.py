"""Programs on tamsel.cli that the tests run through `invoke`.

Each function records what it was called with in the list `calls` of its
program, as (function name, {parameter: value}); the tests compare those.
"""

from enum import Enum
from pathlib import Path
from typing import Annotated, Literal

from tamsel import cli


class Colour(Enum):
    RED = "red"
    GREEN = "green"


class Speed(Enum):
    SLOW = 1
    FAST = 2


def tool(calls: list) -> cli.App:
    """Program options, and three commands: values after the command word,
    a list option, a flag that is on by default, a list of values before a
    last one."""
    app = cli.App("tool", help="Pack and unpack file archives.", version="1.4")

    @app.main
    def main(
        verbose: Annotated[bool, cli.Option("--verbose", "-v", help="report each file")] = False,
        quiet: Annotated[bool, cli.Option("-q", help="say nothing")] = False,
        level: Annotated[int, cli.Option("--level", "-l", help="compression level",
                                         env="TOOL_LEVEL")] = 6,
        name: str | None = None,
    ) -> None:
        calls.append(("main", {"verbose": verbose, "quiet": quiet, "level": level, "name": name}))

    @app.command()
    def create(
        output: Annotated[Path, cli.Option("--output", "-o", help="the archive to write")],
        files: Annotated[list[Path], cli.Argument(help="the files to pack")] = [],  # noqa: B006
        mode: Literal["fast", "best"] = "fast",
        tags: Annotated[list[str], cli.Option("--tag", "-t", help="a label")] = [],  # noqa: B006
        dry_run: bool = False,
    ) -> None:
        """Write a new archive.

        Everything after the first line is for the reader of the code."""
        calls.append(("create", {"output": output, "files": files, "mode": mode, "tags": tags,
                                 "dry_run": dry_run}))

    @app.command(help="Unpack an archive.")
    def extract(
        archive: Annotated[Path, cli.Argument(help="the archive to unpack")],
        into: Annotated[Path, cli.Option("--into", "-C", help="where to unpack")] = Path("."),
        overwrite: bool = False,
        color: Annotated[bool, cli.Option(help="colour the report")] = True,
        jobs: int | None = None,
    ) -> None:
        calls.append(("extract", {"archive": archive, "into": into, "overwrite": overwrite,
                                  "color": color, "jobs": jobs}))

    @app.command("move")
    def move_files(
        sources: Annotated[list[str], cli.Argument()],
        target: Annotated[str, cli.Argument()],
    ) -> None:
        calls.append(("move", {"sources": sources, "target": target}))

    return app


def search(calls: list) -> cli.App:
    """A program without commands: values after the program name, choices
    from an Enum by value and by name, numbers."""
    app = cli.App("search")

    @app.main
    def main(
        word: Annotated[str, cli.Argument(help="what to look for")],
        files: Annotated[list[Path], cli.Argument(help="where to look")],
        ignore_case: Annotated[bool, cli.Option("-i", "--ignore-case",
                                                help="match upper and lower case alike")] = False,
        count: Annotated[int, cli.Option("--count", "-c", help="stop after this many")] = 0,
        colour: Colour = Colour.RED,
        speed: Speed | None = None,
        ratio: float = 0.5,
    ) -> int:
        """Print the lines of files that hold a word."""
        calls.append(("main", {"word": word, "files": files, "ignore_case": ignore_case,
                               "count": count, "colour": colour, "speed": speed, "ratio": ratio}))
        return 0

    return app
