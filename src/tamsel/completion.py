"""Shell completion for programs built on `tamsel.parsers`.

`script(tree, shell)` writes a completion script for bash, zsh or fish from a
tree of arguments and groups:

- the notations of the root group's members, and its help notations;
- the base notations of its child groups as subcommand words: once one is on
  the line, the notations of that group are offered too (the library takes
  every option wherever it stands), and the subcommand words of its own
  child groups in place of its siblings';
- the values of an argument after its notation: right after the notation of a
  "single" argument, and after the notation of an "auto" argument until a word
  starts with "-". They complete to file names unless `values` says
  otherwise, per argument: `FILES`, `DIRECTORIES`, `NOTHING`, or a sequence of
  words (such as the choices the program accepts);
- in zsh and fish, each word with a description: the argument's help text,
  and for a subcommand word its group's help text (or, without one, its base
  argument's). bash shows none.

A child group without a base argument has no word to enter it by, so its
members are offered with its parent's. The script holds the words themselves;
it does not run the program to complete. Every word, description and the
command's name is written into it quoted for its shell, so none of them can
run as code; a name that a shell cannot complete at all (blanks in the
command's name, a tab or newline in a word for fish) is refused with
`ValueError`.

`answer(tree)` is the one call a program makes to offer its script: when the
command line is `--completion SHELL` it prints the script and ends the
program with status 0 (status 2, and a message, for an unknown shell);
otherwise it returns None and the program goes on. Load the script with, for
instance,

    eval "$(archive --completion bash)"      # in ~/.bashrc
    eval "$(archive --completion zsh)"       # in ~/.zshrc, after compinit
    archive --completion fish | source       # in ~/.config/fish/config.fish
"""

import sys

TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Mapping, Sequence
    from typing import Any

    from tamsel._tree import Tree

__all__ = ["DIRECTORIES", "FILES", "NOTHING", "SHELLS", "answer", "script"]

#: The shells `script` writes for.
SHELLS = ("bash", "zsh", "fish")

#: What an argument's values complete to, in `values`: file names (the
#: default), folder names, or nothing at all.
FILES = "files"
DIRECTORIES = "directories"
NOTHING = "nothing"


def script(tree: "Tree", shell: str, prog: str | None = None, *,
           values: "Mapping[Any, str | Sequence[str]] | None" = None) -> str:
    """The completion script of `tree` for `shell` ("bash", "zsh" or "fish").

    `tree` is the program's root group, or a sequence of its standalone
    arguments. `prog` is the command to complete; by default the last part
    of the root's application name. `values` maps an argument of the tree
    (the `singlet` object itself) to what its values complete to: `FILES`
    (the default for every argument that takes a value), `DIRECTORIES`,
    `NOTHING`, or a sequence of words.
    """
    if shell not in SHELLS:
        raise ValueError(f"unknown shell {shell!r}; choose one of {', '.join(SHELLS)}")
    # The writers load on the first script: most runs of a program ask for none.
    from tamsel._completion import write

    return write(tree, shell, prog, values)


def answer(tree: "Tree", args: "Sequence[str] | None" = None, *, prog: str | None = None,
           values: "Mapping[Any, str | Sequence[str]] | None" = None,
           notation: str = "--completion") -> None:
    """Answer a command line that asks for the completion script.

    When `args` (by default `sys.argv[1:]`, read at the call) is `notation`
    followed by a shell's name, print the script of `tree` for that shell
    (`script(tree, shell, prog, values=values)`) and raise `SystemExit(0)`.
    When it is `notation` with no shell, an unknown one or more words, print
    "PROG: error: ..." naming the shells to standard error and raise
    `SystemExit(2)`. Any other command line is the program's: return None.
    """
    line = list(sys.argv[1:] if args is None else args)
    if not line or line[0] != notation:
        return None
    if len(line) == 2 and line[1] in SHELLS:
        print(script(tree, line[1], prog, values=values), end="")
        raise SystemExit(0)
    from tamsel._completion import program_name

    name = prog if prog is not None else program_name(tree)
    shells = ", ".join(SHELLS)
    if len(line) == 1:
        problem = f"{notation} expects the name of a shell: {shells}"
    elif len(line) > 2:
        problem = f"{notation} takes one shell, one of {shells}, and nothing after it"
    else:
        problem = f"unknown shell '{line[1]}' for {notation}; choose one of {shells}"
    print(f"{name}: error: {problem}", file=sys.stderr)
    raise SystemExit(2)
