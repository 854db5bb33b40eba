"""archive: a small packing tool whose subcommands are argument groups.

    python examples/archive.py create -o backup.tar --files a.txt b.txt -v
    python examples/archive.py extract backup.tar --into /tmp/out
    python examples/archive.py --verbose --help
    python examples/archive.py create --help -o backup.tar
    python examples/archive.py --help
    python examples/archive.py --completion bash

Tokens that no option takes are refused, with a suggestion where one is
close, and so are the options of a subcommand given without its word.
"""

import sys

from tamsel import completion, strict
from tamsel.exceptions import ArgumentError, ParseError
from tamsel.parsers import singlets


def build() -> singlets:
    tool = singlets(
        "archive",
        helptext="Pack and unpack file archives.",
        auto_help=True,
        help_notations=("--help", "-h"),
        application_name="archive",
        application_version="1.4",
        application_description="A small packing tool.",
    )
    tool.__singlet__("verbose", "--verbose", "-v", base=True, capture="boolean",
                     helptext="report each file as it is handled")
    tool.__singlet__("level", "--level", "-l", capture="single", default="6",
                     helptext="compression level, 0 to 9")

    tool.__singlets__("create", helptext="Write a new archive.")
    tool.__register_singlet_for_this_singlets_object__(
        "create", "create", "create", base=True, capture="boolean", helptext="create an archive")
    tool.__register_singlet_for_this_singlets_object__(
        "create", "output", "--output", "-o", capture="single", required=True,
        helptext="the archive to write")
    tool.__register_singlet_for_this_singlets_object__(
        "create", "files", "--files", "-f", capture="auto", default=(),
        helptext="the files to pack")

    tool.__singlets__("extract", helptext="Unpack an archive.")
    tool.__register_singlet_for_this_singlets_object__(
        "extract", "extract", "extract", base=True, capture="single",
        helptext="unpack the named archive")
    tool.__register_singlet_for_this_singlets_object__(
        "extract", "into", "--into", "-C", capture="single", default=".",
        helptext="where to unpack")
    tool.__register_singlet_for_this_singlets_object__(
        "extract", "overwrite", "--overwrite", capture="boolean",
        helptext="replace existing files")
    return tool


def main() -> int:
    try:
        tool = build()
        # `--completion SHELL` asks for the shell's script, not for the tool:
        # answered before the tool reads its command line.
        completion.answer(tool, values={
            tool.__object__("level"): [str(level) for level in range(10)],
            tool.__object__("into"): completion.DIRECTORIES,
        })
        # Help shows when a help notation follows an argument; the group of
        # that argument prints its screen. Alone, or with no arguments at
        # all, the whole tool's screen is shown.
        if sys.argv[1:] in ([], ["--help"], ["-h"]):
            tool.__helptext__(True, 0 if sys.argv[1:] else 2)
        strict.check(tool, misplaced=True, siblings=True)
        result = tool.__parse__([tool])
    except (ArgumentError, ParseError) as error:
        print(f"archive: {error}", file=sys.stderr)
        return 2
    for name, value in result.items():
        if isinstance(value, dict):
            if tool["collection"][name]["present"]:
                print(f"{name}:")
                for key, item in value.items():
                    print(f"    {key} = {item!r}")
        else:
            print(f"{name} = {value!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
