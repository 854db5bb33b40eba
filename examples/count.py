"""count: count the lines, words and characters of text files.

Every option is a standalone `singlet`, located on the command line as soon
as it is built. The file list collects the tokens after --files up to the
next option of the tool, so options may come before or after it. A token
that no option takes, or a misspelt option among the files, is refused.

    python examples/count.py --files examples/data/poem.txt examples/data/notes.txt
    python examples/count.py -l -w --files examples/data/poem.txt
    python examples/count.py --files --help
"""

import sys

from tamsel import strict
from tamsel.exceptions import ArgumentError, ParseError
from tamsel.parsers import singlet

NAME = "count"
VERSION = "2.0"
DESCRIPTION = "Counts the lines, words and characters of text files."


def flag(name: str, *notations: str, helptext: str) -> singlet[bool]:
    return singlet(name, *notations, capture="boolean", helptext=helptext,
                   auto_help=True, application_name=NAME,
                   application_version=VERSION, application_description=DESCRIPTION)


def count(text: str, lines: bool, words: bool, chars: bool) -> list[int]:
    numbers = []
    if lines:
        numbers.append(text.count("\n"))
    if words:
        numbers.append(len(text.split()))
    if chars:
        numbers.append(len(text))
    return numbers


def main() -> int:
    try:
        lines = flag("lines", "--lines", "-l", helptext="count lines")
        words = flag("words", "--words", "-w", helptext="count words")
        chars = flag("chars", "--chars", "-c", helptext="count characters")
        encoding = singlet(
            "encoding", "--encoding", "-e", capture="single", default="utf-8",
            helptext="how the files are encoded (default utf-8)", auto_help=True,
            application_name=NAME, application_version=VERSION,
            application_description=DESCRIPTION)
        # Built last: a missing required argument raises ArgumentError here,
        # after the options above had their chance to show their help.
        files = singlet(
            "files", "--files", "-f", capture="auto", required=True,
            helptext="the files to count", auto_help=True,
            application_name=NAME, application_version=VERSION,
            application_description=DESCRIPTION)

        # The notations of these arguments end each other's values.
        options = (files, lines, words, chars, encoding)
        strict.check(options)
        names = files.__parse__(*options)
        codec = encoding.__parse__(*options)
    except (ArgumentError, ParseError) as error:
        print(f"{NAME}: {error}", file=sys.stderr)
        print(f"Try '{NAME} --files --help' for help.", file=sys.stderr)
        return 2

    # One file name comes back as a str, several as a tuple. Nothing else can:
    # --files is required and --encoding has a default.
    paths = (names,) if isinstance(names, str) else names
    assert isinstance(paths, tuple) and isinstance(codec, str)

    # Without a choice, count everything.
    chosen = (lines.__present__, words.__present__, chars.__present__)
    if not any(chosen):
        chosen = (True, True, True)

    rows: list[tuple[list[int], str]] = []
    for path in paths:
        try:
            with open(path, encoding=codec) as stream:
                text = stream.read()
        except LookupError:
            print(f"{NAME}: unknown encoding '{codec}'", file=sys.stderr)
            return 2
        except OSError as error:
            print(f"{NAME}: cannot read {path}: {error.strerror}", file=sys.stderr)
            return 1
        except UnicodeDecodeError:
            print(f"{NAME}: {path} is not {codec} text", file=sys.stderr)
            return 1
        rows.append((count(text, *chosen), path))
    if len(rows) > 1:
        totals = [sum(column) for column in zip(*(numbers for numbers, _ in rows), strict=True)]
        rows.append((totals, "total"))

    width = max(len(str(n)) for numbers, _ in rows for n in numbers)
    for numbers, label in rows:
        print(" ".join(f"{n:>{width}}" for n in numbers), label)
    return 0


if __name__ == "__main__":
    sys.exit(main())
