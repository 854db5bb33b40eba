"""archive: a small packing tool with subcommands, on tamsel.cli.

    python examples/archive.py create -o backup.tar --files a.txt b.txt -v
    python examples/archive.py extract backup.tar --into /tmp/out
    python examples/archive.py --help
    python examples/archive.py create --help
    python examples/archive.py --completion bash

The program's own options (--verbose, --level) stand anywhere on the line;
each command's options and values follow its word. The tool only shows what
it was asked to do.
"""

from pathlib import Path
from typing import Annotated, Literal

from tamsel import cli

app = cli.App("archive", help="Pack and unpack file archives.", version="1.4")
Level = Literal[0, 1, 2, 3, 4, 5, 6, 7, 8, 9]


def show(name: str, value: object, indent: str = "") -> None:
    if isinstance(value, Path):
        value = str(value)
    print(f"{indent}{name} = {value!r}")


@app.main
def main(
    verbose: Annotated[bool, cli.Option("--verbose", "-v",
                                        help="report each file as it is handled")] = False,
    level: Annotated[Level, cli.Option("--level", "-l", help="compression level, 0 to 9",
                                       env="ARCHIVE_LEVEL")] = 6,
) -> None:
    show("verbose", verbose)
    show("level", level)


@app.command()
def create(
    output: Annotated[str, cli.Option("--output", "-o", help="the archive to write")],
    files: Annotated[list[Path] | None, cli.Option("--files", "-f", help="the files to pack")] = None,
) -> None:
    """Write a new archive."""
    print("create:")
    show("output", output, "    ")
    show("files", [str(file) for file in files or ()], "    ")


@app.command()
def extract(
    archive: Annotated[Path, cli.Argument(help="the archive to unpack")],
    into: Annotated[Path, cli.Option("--into", "-C", help="where to unpack")] = Path("."),
    overwrite: Annotated[bool, cli.Option(help="replace existing files")] = False,
) -> None:
    """Unpack an archive."""
    print("extract:")
    show("archive", archive, "    ")
    show("into", into, "    ")
    show("overwrite", overwrite, "    ")


if __name__ == "__main__":
    app.run()
