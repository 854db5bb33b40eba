"""Shell completion for programs built on `tamsel.parsers`.

`script(tree, shell)` writes a completion script for bash, zsh or fish from a
tree of arguments and groups:

- the notations of the root group's members, and its help notations;
- the base notations of its child groups as subcommand words: once one is on
  the line, the notations of that group are offered too (the library takes
  every option wherever it stands), and the subcommand words of its own
  child groups in place of its siblings';
- file names after the notation of a "single" argument, and after the
  notation of an "auto" argument until a word starts with "-".

A child group without a base argument has no word to enter it by, so its
members are offered with its parent's. The script holds the words themselves;
it does not run the program to complete. Load it with, for instance,

    eval "$(archive --completion bash)"      # in ~/.bashrc
    eval "$(archive --completion zsh)"       # in ~/.zshrc, after compinit
    archive --completion fish | source       # in ~/.config/fish/config.fish
"""

from __future__ import annotations

import os
import string
from collections.abc import Callable
from dataclasses import dataclass
from typing import Any

from tamsel._tree import Tree, base_argument, roots, strings, taking
from tamsel.parsers import singlet, singlets

__all__ = ["SHELLS", "script"]

#: The shells `script` writes for.
SHELLS = ("bash", "zsh", "fish")


@dataclass
class _Context:
    """What may be typed once a path of subcommand words is on the line."""

    words: list[str]        # offered, in tree order
    takes: dict[str, int]   # notation -> what its argument takes after it
    enter: dict[str, int]   # subcommand word -> the context it leads to


def script(tree: Tree, shell: str, prog: str | None = None) -> str:
    """The completion script of `tree` for `shell` ("bash", "zsh" or "fish").

    `tree` is the program's root group, or a sequence of its standalone
    arguments. `prog` is the command to complete; by default the last part
    of the root's application name.
    """
    if shell not in SHELLS:
        raise ValueError(f"unknown shell {shell!r}; choose one of {', '.join(SHELLS)}")
    given = roots(tree)
    if prog is None:
        prog = os.path.basename(given[0].application_name) if given else ""
    if not isinstance(prog, str) or not prog or any(c.isspace() or c == "\0" for c in prog):
        raise ValueError(f"the command to complete must be a word without blanks, not {prog!r}")
    contexts = _contexts(given)
    for context in contexts:
        for word in (*context.words, *context.takes):
            if "\0" in word:
                raise ValueError(f"the notation {word!r} holds a NUL character, which no shell "
                                 f"script can hold")
    name = "_tamsel_complete_" + "".join(
        c if c in string.ascii_letters + string.digits else f"_{ord(c):x}_" for c in prog)
    return _WRITERS[shell](contexts, prog, name)


def _contexts(given: tuple[Any, ...]) -> list[_Context]:
    seen: set[int] = set()
    arguments: list[singlet[Any]] = []
    entries: list[singlets] = []
    help_words: list[str] = []
    for root in given:
        if isinstance(root, singlet):
            arguments.append(root)
            if root.auto_help:
                help_words += strings(root.help_notations)
        else:
            seen.add(id(root))
            help_words += strings(root.help_notations)
            found, below = _members(root, seen)
            arguments += found
            entries += below

    contexts: dict[int, _Context] = {}
    # (number, usable arguments, groups entered next, words typed to get here)
    pending: list[tuple[int, list[singlet[Any]], list[singlets], set[str]]] = [
        (0, arguments, entries, set())]
    numbers = 1
    while pending:
        number, usable, below, typed = pending.pop()
        enter: dict[str, int] = {}
        for group in below:
            base = base_argument(group)
            assert base is not None  # _members lists only groups with a base word
            words = strings(base.notations)
            found, deeper = _members(group, seen)
            child, numbers = numbers, numbers + 1
            enter.update((word, child) for word in words if word not in enter)
            pending.append((child, usable + found, deeper, typed | set(words)))
        takes: dict[str, int] = {}
        for argument in usable:
            kind = taking(argument.capture_type)
            for notation in strings(argument.notations):
                takes[notation] = max(takes.get(notation, kind), kind)
        offered = dict.fromkeys(notation for argument in usable
                                for notation in strings(argument.notations)
                                if notation not in typed)
        offered.update(dict.fromkeys(enter))
        offered.update(dict.fromkeys(help_words))
        contexts[number] = _Context(list(offered), takes, enter)
    return [contexts[number] for number in range(len(contexts))]


def _members(group: singlets, seen: set[int]) -> tuple[list[singlet[Any]], list[singlets]]:
    """The arguments usable wherever `group` is, and the child groups that a
    word enters. A child group without a base word lends its members to the
    group; a group met before (a tree holding itself) is not read again."""
    arguments: list[singlet[Any]] = []
    entries: list[singlets] = []
    stack = [group]
    seen.add(id(group))
    while stack:
        for member in stack.pop().collection.values():
            if isinstance(member, singlet):
                arguments.append(member)
            elif isinstance(member, singlets) and id(member) not in seen:
                base = base_argument(member)
                if base is not None and strings(base.notations):
                    entries.append(member)
                else:
                    seen.add(id(member))
                    stack.append(member)
    return arguments, entries


# The writers. Each script walks the words before the cursor: a subcommand
# word of the current context enters its context, and a notation known there
# records what its argument takes and where it stands. Then the word under
# the cursor gets file names right after a "single" notation; file names and
# the context's words after an "auto" notation, unless it starts with "-";
# the context's words otherwise. Every word is quoted for the shell, so a
# notation cannot run as code.


def _sh(word: str) -> str:
    """A word in single quotes for bash and zsh."""
    return "'" + word.replace("'", "'\\''") + "'"


def _fish(word: str) -> str:
    """A word in single quotes for fish, where \\ and \\' are escapes."""
    return "'" + word.replace("\\", "\\\\").replace("'", "\\'") + "'"


def _cases(contexts: list[_Context], quote: Callable[[str], str], indent: str,
           action: Callable[[int, _Context, str], str | None]) -> list[str]:
    """`case` branches over "<context> <word>", grouped by their action."""
    branches: dict[str, list[str]] = {}
    for number, context in enumerate(contexts):
        for word in {**context.enter, **context.takes}:
            done = action(number, context, word)
            if done is not None:
                branches.setdefault(done, []).append(quote(f"{number} {word}"))
    return [f"{indent}{'|'.join(keys)}) {done} ;;" for done, keys in branches.items()]


def _entering(number: int, context: _Context, word: str) -> str | None:
    return f"context={context.enter[word]}" if word in context.enter else None


def _taking(number: int, context: _Context, word: str) -> str | None:
    return f"takes={context.takes[word]} at=$i" if word in context.takes else None


def _word_lists(contexts: list[_Context], quote: Callable[[str], str], indent: str,
                variable: str) -> list[str]:
    return [f"{indent}{number}) {variable}=({' '.join(map(quote, context.words))}) ;;"
            for number, context in enumerate(contexts)]


def _bash(contexts: list[_Context], prog: str, name: str) -> str:
    lines = [
        f"# bash completion for {prog}, written by tamsel.completion",
        f"{name}() {{",
        '    local cur="${COMP_WORDS[COMP_CWORD]}" context=0 takes=0 at=-1 word i',
        "    local -a words=()",
        "    for ((i = 1; i < COMP_CWORD; i++)); do",
        '        word="${COMP_WORDS[i]}"',
        '        case "$context $word" in',
        *_cases(contexts, _sh, "            ", _entering),
        "        esac",
        '        case "$context $word" in',
        *_cases(contexts, _sh, "            ", _taking),
        "        esac",
        "    done",
        '    case "$context" in',
        *_word_lists(contexts, _sh, "        ", "words"),
        "    esac",
        "    COMPREPLY=()",
        "    if ((takes == 1 && at == COMP_CWORD - 1)) || { ((takes == 2)) && [[ $cur != -* ]]; }; then",
        "        compopt -o filenames 2>/dev/null",
        '        mapfile -t COMPREPLY < <(compgen -f -- "$cur")',
        "        ((takes == 1)) && return 0",
        "    fi",
        '    for word in "${words[@]}"; do',
        '        [[ $word == "$cur"* ]] && COMPREPLY+=("$word")',
        "    done",
        "    return 0",
        "}",
        f"complete -F {name} {_sh(prog)}",
    ]
    return "\n".join(lines) + "\n"


def _zsh(contexts: list[_Context], prog: str, name: str) -> str:
    # zsh's completion system keeps its own `context`; these names are ours.
    def entering(number: int, context: _Context, word: str) -> str | None:
        done = _entering(number, context, word)
        return done and done.replace("context=", "place=")

    lines = [
        f"#compdef {prog}",
        f"# zsh completion for {prog}, written by tamsel.completion",
        f"{name}() {{",
        "    local place=0 takes=0 at=-1 word i",
        "    local -a offered",
        "    for ((i = 2; i < CURRENT; i++)); do",
        '        word="${words[i]}"',
        '        case "$place $word" in',
        *_cases(contexts, _sh, "            ", entering),
        "        esac",
        '        case "$place $word" in',
        *_cases(contexts, _sh, "            ", _taking),
        "        esac",
        "    done",
        '    case "$place" in',
        *_word_lists(contexts, _sh, "        ", "offered"),
        "    esac",
        "    if ((takes == 1 && at == CURRENT - 1)); then",
        "        _files",
        "        return",
        "    fi",
        '    if ((takes == 2)) && [[ ${words[CURRENT]} != -* ]]; then',
        "        _files",
        "    fi",
        '    compadd -- "${offered[@]}"',
        "}",
        "if (( $+functions[compdef] )); then",
        f"    compdef {name} {_sh(prog)}",
        "else",
        f"    print -u2 'completion for {prog}: load compinit first (autoload -Uz compinit; compinit)'",
        "fi",
    ]
    return "\n".join(lines) + "\n"


def _fish_script(contexts: list[_Context], prog: str, name: str) -> str:
    def pairs(table: Callable[[_Context], dict[str, int]]) -> tuple[str, str]:
        keys = [_fish(f"{number} {word}") for number, context in enumerate(contexts)
                for word in table(context)]
        values = [str(value) for context in contexts for value in table(context).values()]
        return " ".join(keys), " ".join(values)

    enter_keys, enter_values = pairs(lambda context: context.enter)
    takes_keys, takes_values = pairs(lambda context: context.takes)
    lines = [
        f"# fish completion for {prog}, written by tamsel.completion",
        f"function {name}",
        "    set -l tokens (commandline -opc)",
        "    set -l cur (commandline -ct)",
        "    set -l place 0",
        "    set -l takes 0",
        "    set -l at 0",
        f"    set -l enter_keys {enter_keys}",
        f"    set -l enter_values {enter_values}",
        f"    set -l takes_keys {takes_keys}",
        f"    set -l takes_values {takes_values}",
        "    for i in (seq 2 (count $tokens))",
        '        if set -l n (contains -i -- "$place $tokens[$i]" $enter_keys)',
        "            set place $enter_values[$n]",
        "        end",
        '        if set -l n (contains -i -- "$place $tokens[$i]" $takes_keys)',
        "            set takes $takes_values[$n]",
        "            set at $i",
        "        end",
        "    end",
        "    set -l offered",
        "    switch $place",
        *(line for number, context in enumerate(contexts)
          for line in (f"        case {number}",
                       f"            set offered {' '.join(map(_fish, context.words))}")),
        "    end",
        "    if test $takes -eq 1 -a $at -eq (count $tokens)",
        "        __fish_complete_path $cur",
        "        return",
        "    end",
        "    if test $takes -eq 2; and not string match -q -- '-*' $cur",
        "        __fish_complete_path $cur",
        "    end",
        "    if set -q offered[1]",
        "        printf '%s\\n' $offered",
        "    end",
        "end",
        f"complete -c {_fish(prog)} -f -a '({name})'",
    ]
    return "\n".join(lines) + "\n"


_WRITERS: dict[str, Callable[[list[_Context], str, str], str]] = {
    "bash": _bash, "zsh": _zsh, "fish": _fish_script,
}
