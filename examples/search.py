"""search: print the lines of text files that contain a word, on tamsel.cli.

    python examples/search.py --for TODO --in examples/data/notes.txt
    python examples/search.py --for todo -i -c --in examples/data/notes.txt examples/data/poem.txt
    python examples/search.py --help
    python examples/search.py --completion fish

One function is the whole program: its parameters are the options, their
annotations say what each takes, and its return value is the exit status
(1 when no line matched).
"""

import sys
from pathlib import Path
from typing import Annotated

from tamsel import cli

app = cli.App("search", version="0.3")


@app.main
def search(
    word: Annotated[str, cli.Option("--for", help="the word to look for")],
    files: Annotated[list[Path], cli.Option("--in", help="the files to search")],
    ignore_case: Annotated[bool, cli.Option("--ignore-case", "-i",
                                            help="match upper and lower case alike")] = False,
    count: Annotated[bool, cli.Option("--count", "-c",
                                      help="print only the number of matching lines")] = False,
    limit: Annotated[int, cli.Option("--max", "-m",
                                     help="stop a file after this many matches (0: never)")] = 0,
) -> int:
    """Print the lines of text files that contain a word."""
    if limit < 0:
        raise cli.UsageError(f"--max takes 0 or more, not {limit}")
    if ignore_case:
        word = word.casefold()
    found = 0
    for path in files:
        matches = 0
        try:
            with open(path, encoding="utf-8") as stream:
                for number, line in enumerate(stream, start=1):
                    text = line.rstrip("\n")
                    if word in (text.casefold() if ignore_case else text):
                        matches += 1
                        if not count:
                            print(f"{path}:{number}: {text}")
                        if matches == limit:
                            break
        except OSError as error:
            print(f"search: cannot read {path}: {error.strerror}", file=sys.stderr)
            return 2
        if count:
            print(f"{path}: {matches}")
        found += matches
    return 0 if found else 1


if __name__ == "__main__":
    app.run()
