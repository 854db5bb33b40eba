"""search: print the lines of text files that contain a word.

All options live in one argument group. Its base argument, --for, makes the
group present; --in is required whenever it is. The group is parsed in a
fixed order, so the results come back as a tuple to unpack.

    python examples/search.py --for TODO --in examples/data/notes.txt
    python examples/search.py --for todo -i -c --in examples/data/notes.txt examples/data/poem.txt
    python examples/search.py --for --help
    python examples/search.py --completion fish

A token that no option takes is refused, with a suggestion where one is close.
"""

import sys

from tamsel import completion, strict
from tamsel.exceptions import ArgumentError, ParseError
from tamsel.parsers import singlets

ORDER = ("word", "files", "ignore-case", "count", "max")


def build() -> singlets:
    # Each registration returns the group, so the calls chain.
    return (
        singlets("search", helptext="Print the lines that contain a word.",
                 auto_help=True, help_notations=("--help", "-h"),
                 application_name="search", application_version="0.3",
                 application_description="Searches text files line by line.")
        .__singlet__("word", "--for", base=True, capture="single",
                     helptext="the word to look for")
        .__singlet__("files", "--in", capture="auto", required=True,
                     helptext="the files to search")
        .__singlet__("ignore-case", "--ignore-case", "-i", capture="boolean",
                     helptext="match upper and lower case alike")
        .__singlet__("count", "--count", "-c", capture="boolean",
                     helptext="print only the number of matching lines")
        .__singlet__("max", "--max", "-m", capture="single", default="0",
                     helptext="stop a file after this many matches (0: never)")
    )


def main() -> int:
    try:
        tool = build()
        completion.answer(tool, values={tool.__object__("word"): completion.NOTHING,
                                        tool.__object__("max"): completion.NOTHING})
        if tool["notpresent"]:
            # Without a word there is nothing to do: show the help screen,
            # successfully only when it was asked for.
            asked = any(token in ("--help", "-h") for token in sys.argv[1:])
            tool.__helptext__(True, 0 if asked else 2)
        strict.check(tool)
        word, files, ignore_case, count_only, most = tool.__parse__([tool], ORDER)
    except (ArgumentError, ParseError) as error:
        print(f"search: {error}", file=sys.stderr)
        return 2

    try:
        limit = int(most)
    except ValueError:
        print(f"search: --max expects a whole number, not '{most}'", file=sys.stderr)
        return 2
    paths = (files,) if isinstance(files, str) else files
    if ignore_case:
        word = word.casefold()

    found = 0
    for path in paths:
        matches = 0
        try:
            with open(path, encoding="utf-8") as stream:
                for number, line in enumerate(stream, start=1):
                    text = line.rstrip("\n")
                    if word in (text.casefold() if ignore_case else text):
                        matches += 1
                        if not count_only:
                            print(f"{path}:{number}: {text}")
                        if matches == limit:
                            break
        except OSError as error:
            print(f"search: cannot read {path}: {error.strerror}", file=sys.stderr)
            return 2
        if count_only:
            print(f"{path}: {matches}")
        found += matches
    return 0 if found else 1


if __name__ == "__main__":
    sys.exit(main())
