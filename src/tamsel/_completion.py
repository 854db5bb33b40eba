"""The writers behind tamsel.completion, loaded with the first script."""

import os
import sys
from collections.abc import Callable, Iterable, Mapping
from typing import Any

from tamsel._tree import FLAG, base_argument, roots, strings, taking
from tamsel.completion import DIRECTORIES, FILES, NOTHING
from tamsel.parsers import singlet, singlets

# The actions of the scripts: the three kinds of tamsel.completion, then one
# per list of words.
_KINDS = {FILES: 0, DIRECTORIES: 1, NOTHING: 2}
_WORDS = 3

# What the library's help notations show in its own help screens.
_HELP_DESCRIPTION = "show this helptext and exit."


class _Context:
    """What may be typed once a path of subcommand words is on the line."""

    __slots__ = ("described", "enter", "takes", "words")

    def __init__(self, words: list[str], described: dict[str, str],
                 takes: dict[str, tuple[int, int]], enter: dict[str, int]) -> None:
        self.words = words            # offered, in tree order
        self.described = described   # word -> its description ("" for none)
        self.takes = takes            # notation -> (what its argument takes, action of its values)
        self.enter = enter            # subcommand word -> the context it leads to


def write(tree: Any, shell: str, prog: str | None, values: Any) -> str:
    """`tamsel.completion.script`, for a shell already checked."""
    given = roots(tree)
    if prog is None:
        prog = _default_prog(given)
    _check_prog(prog, shell)
    lists: list[tuple[str, ...]] = []
    contexts = _contexts(given, values, lists)
    for context in contexts:
        for word in (*context.words, *context.takes):
            _check_word(word, "the notation", shell)
    for words in lists:
        for word in words:
            _check_word(word, "the value", shell)
    name = "_tamsel_complete_" + "".join(
        c if c.isascii() and c.isalnum() else f"_{ord(c):x}_" for c in prog)
    return _WRITERS[shell](contexts, lists, prog, name)


def program_name(tree: Any) -> str:
    """The command's name for messages: the script's default, or the name
    the program runs under."""
    return _default_prog(roots(tree)) or os.path.basename(sys.argv[0])


def _default_prog(given: tuple[Any, ...]) -> str:
    name = given[0].application_name if given else ""
    return os.path.basename(name) if isinstance(name, str) else ""


def _check_prog(prog: Any, shell: str) -> None:
    if not isinstance(prog, str) or not prog or any(c.isspace() or c == "\0" for c in prog):
        raise ValueError(f"the command to complete must be a word without blanks, not {prog!r}")
    if shell == "zsh" and ("=" in prog or prog in ("-N", "-p", "-P")):
        # compdef reads them as a service and as its own options.
        raise ValueError(f"zsh cannot complete the command {prog!r}: compdef reads "
                         f"{'a name with =' if '=' in prog else prog!r} as something else")
    if shell == "fish":
        # fish matches a command against its completions as a pattern, and
        # finds none for names with its quotes or expansions in them.
        odd = [c for c in prog if not (c.isalnum() or c in "_.+,:@%^-")]
        if odd:
            raise ValueError(f"fish cannot complete the command {prog!r}: {odd[0]!r} in its name; "
                             f"fish completes names of letters, digits and _.+,:@%^- only")


def _check_word(word: str, what: str, shell: str) -> None:
    if "\0" in word:
        raise ValueError(f"{what} {word!r} holds a NUL character, which no shell script can hold")
    if shell == "fish" and ("\n" in word or "\t" in word):
        raise ValueError(f"{what} {word!r} holds a {'newline' if chr(10) in word else 'tab'}, "
                         f"which fish cannot offer as a word")


def _description(text: Any) -> str:
    """A help text on one line, blanks and control characters as single spaces."""
    if not isinstance(text, str):
        return ""
    return " ".join("".join(c if c.isprintable() else " " for c in text).split())


def _actions(values: Any, arguments: "dict[int, singlet[Any]]",
             lists: list[tuple[str, ...]]) -> dict[int, int]:
    """The action of each argument named in `values`, by the argument's id;
    word lists go into `lists`."""
    if values is None:
        return {}
    if not isinstance(values, Mapping):
        raise TypeError(f"values must be a mapping from singlet objects of the tree to what their "
                        f"values complete to, not {type(values).__name__}")
    found: dict[int, int] = {}
    for argument, what in values.items():
        if not isinstance(argument, singlet):
            raise TypeError(f"values: a key must be a singlet object of the tree, not "
                            f"{type(argument).__name__}")
        label = f"argument '{argument.name}'"
        if id(argument) not in arguments:
            raise ValueError(f"values: the {label} is not in the tree")
        if taking(argument.capture_type) == FLAG:
            raise ValueError(f"values: the {label} is a flag, which takes no value")
        if isinstance(what, str):
            if what not in _KINDS:
                raise ValueError(f"values: {what!r} for the {label} is none of 'files', "
                                 f"'directories', 'nothing' or a sequence of words")
            found[id(argument)] = _KINDS[what]
            continue
        if not isinstance(what, Iterable) or isinstance(what, (bytes, bytearray, Mapping)):
            raise TypeError(f"values: what the {label} completes to must be 'files', 'directories', "
                            f"'nothing' or a sequence of words, not {type(what).__name__}")
        words = tuple(what)
        for word in words:
            if not isinstance(word, str):
                raise TypeError(f"values: the words of the {label} must be strs, not "
                                f"{type(word).__name__}")
        if words not in lists:
            lists.append(words)
        found[id(argument)] = _WORDS + lists.index(words)
    return found


def _contexts(given: tuple[Any, ...], values: Any, lists: list[tuple[str, ...]]) -> list[_Context]:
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

    # (number, usable arguments, groups entered next, words typed to get here)
    pending: list[tuple[int, list[singlet[Any]], list[singlets], set[str]]] = [
        (0, arguments, entries, set())]
    read: list[tuple[int, list[singlet[Any]], dict[str, int], dict[str, str], set[str]]] = []
    everything: dict[int, singlet[Any]] = {}
    numbers = 1
    while pending:
        number, usable, below, typed = pending.pop()
        enter: dict[str, int] = {}
        described: dict[str, str] = {}
        for group in below:
            base = base_argument(group)
            assert base is not None  # _members lists only groups with a base word
            words = strings(base.notations)
            text = _description(group.helptext) or _description(base.helptext)
            found, deeper = _members(group, seen)
            child, numbers = numbers, numbers + 1
            for word in words:
                if word not in enter:
                    enter[word] = child
                    described[word] = text
            pending.append((child, usable + found, deeper, typed | set(words)))
        everything.update((id(argument), argument) for argument in usable)
        read.append((number, usable, enter, described, typed))

    actions = _actions(values, everything, lists)
    contexts: dict[int, _Context] = {}
    for number, usable, enter, described, typed in read:
        takes: dict[str, tuple[int, int]] = {}
        offered: dict[str, str] = {}
        for argument in usable:
            kind = taking(argument.capture_type)
            action = actions.get(id(argument), 0)
            text = _description(argument.helptext)
            for notation in strings(argument.notations):
                if notation not in takes or takes[notation][0] < kind:
                    takes[notation] = (kind, action)
                if notation not in typed and notation not in offered:
                    offered[notation] = text
        for word in enter:
            offered.setdefault(word, described[word])
        for word in help_words:
            offered.setdefault(word, _HELP_DESCRIPTION)
        contexts[number] = _Context(list(offered), offered, takes, enter)
    return [contexts[number] for number in range(len(contexts))]


def _members(group: singlets, seen: set[int]) -> "tuple[list[singlet[Any]], list[singlets]]":
    """The arguments usable wherever `group` is, and the child groups that a
    word enters. A child group without a base word lends its members to the
    group; a group met before (a tree holding itself) is not read again."""
    arguments: list[singlet[Any]] = []
    entries: list[singlets] = []
    stack = [group]
    seen.add(id(group))
    while stack:
        for member in tuple(stack.pop().collection.values()):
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


# The writers. Each script walks the words before the cursor, with their
# quotes taken off as the shell would (nothing in them is expanded): a
# subcommand word of the current context enters its context, and a notation
# known there records what its argument takes, how its values complete, and
# where it stands. Then the word under the cursor gets the values right after
# a "single" notation; the values and the context's words after an "auto"
# notation, unless it starts with "-"; the context's words otherwise.
# Everything taken from the tree is quoted for the shell.


def _sh(word: str) -> str:
    """A word in single quotes for bash and zsh."""
    return "'" + word.replace("'", "'\\''") + "'"


def _fish(word: str) -> str:
    """A word in single quotes for fish, where \\ and \\' are escapes."""
    return "'" + word.replace("\\", "\\\\").replace("'", "\\'") + "'"


def _cases(contexts: list[_Context], quote: "Callable[[str], str]", indent: str,
           action: "Callable[[_Context, str], str | None]") -> list[str]:
    """`case` branches over "<context> <word>", grouped by their action."""
    branches: dict[str, list[str]] = {}
    for number, context in enumerate(contexts):
        for word in {**context.enter, **context.takes}:
            done = action(context, word)
            if done is not None:
                branches.setdefault(done, []).append(quote(f"{number} {word}"))
    return [f"{indent}{'|'.join(keys)}) {done} ;;" for done, keys in branches.items()]


def _entering(variable: str) -> "Callable[[_Context, str], str | None]":
    def entering(context: _Context, word: str) -> str | None:
        return f"{variable}={context.enter[word]}" if word in context.enter else None
    return entering


def _taking(context: _Context, word: str) -> str | None:
    if word not in context.takes:
        return None
    kind, action = context.takes[word]
    return f"takes={kind} action={action} at=$i"


def _word_lists(contexts: list[_Context], quote: "Callable[[str], str]", indent: str,
                variable: str) -> list[str]:
    return [f"{indent}{number}) {variable}=({' '.join(map(quote, context.words))}) ;;"
            for number, context in enumerate(contexts)]


def _value_lists(lists: list[tuple[str, ...]], quote: "Callable[[str], str]", indent: str,
                 variable: str) -> list[str]:
    return [f"{indent}{_WORDS + n}) {variable}=({' '.join(map(quote, words))}) ;;"
            for n, words in enumerate(lists)]


def _bash(contexts: list[_Context], lists: list[tuple[str, ...]], prog: str, name: str) -> str:
    # COMP_WORDS holds the words as typed. They are unquoted here by hand,
    # with nothing expanded, and the words offered are quoted for the line
    # (readline quotes file names itself).
    lines = [
        f"# bash completion for {prog}, written by tamsel.completion",
        f"{name}_unquote() {{",
        '    local text=$1 c quote=""',
        "    local -i i",
        '    REPLY=""',
        "    for ((i = 0; i < ${#text}; i++)); do",
        "        c=${text:i:1}",
        "        if [[ $quote == \"'\" ]]; then",
        "            if [[ $c == \"'\" ]]; then quote=\"\"; else REPLY+=$c; fi",
        "        elif [[ $quote == '\"' ]]; then",
        "            if [[ $c == '\"' ]]; then quote=\"\"",
        "            elif [[ $c == '\\' && ${text:i+1:1} == [\\\"\\\\\\$\\`] ]]; then ((i++)); REPLY+=${text:i:1}",
        "            else REPLY+=$c; fi",
        "        elif [[ $c == \"'\" || $c == '\"' ]]; then quote=$c",
        "        elif [[ $c == '\\' ]]; then ((i++)); REPLY+=${text:i:1}",
        "        else REPLY+=$c; fi",
        "    done",
        "}",
        f"{name}() {{",
        "    local cur context=0 takes=0 action=0 at=-1 word i REPLY files=0",
        "    local -a words=() values=()",
        f'    {name}_unquote "${{COMP_WORDS[COMP_CWORD]}}"; cur=$REPLY',
        "    for ((i = 1; i < COMP_CWORD; i++)); do",
        f'        {name}_unquote "${{COMP_WORDS[i]}}"; word=$REPLY',
        '        case "$context $word" in',
        *_cases(contexts, _sh, "            ", _entering("context")),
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
        '        case "$action" in',
        "            0|1) files=1",
        "                compopt -o filenames 2>/dev/null",
        '                if ((action == 0)); then mapfile -t COMPREPLY < <(compgen -f -- "$cur")',
        '                else mapfile -t COMPREPLY < <(compgen -d -- "$cur"); fi ;;',
        *_value_lists(lists, _sh, "            ", "values"),
        "        esac",
        '        if ((takes == 1)); then words=("${values[@]}"); else words+=("${values[@]}"); fi',
        "    fi",
        '    for word in "${words[@]}"; do',
        '        if [[ $word == "$cur"* ]]; then',
        "            ((files)) || printf -v word '%q' \"$word\"",
        '            COMPREPLY+=("$word")',
        "        fi",
        "    done",
        "    return 0",
        "}",
        f"complete -F {name} -- {_sh(prog)}",
    ]
    return "\n".join(lines) + "\n"


def _zsh(contexts: list[_Context], lists: list[tuple[str, ...]], prog: str, name: str) -> str:
    # zsh's completion system keeps its own `context`; these names are ours.
    # ${(Q)...} takes the quotes off a word as typed, expanding nothing.
    def described(context: _Context) -> list[str]:
        width = max(map(len, context.words), default=0)
        return [f"{word.ljust(width)}  -- {text}" if text else word
                for word, text in ((word, context.described[word]) for word in context.words)]

    simple = all(c.isascii() and (c.isalnum() or c in "_.+-") for c in prog) and prog[0] != "-"
    lines = [
        *([f"#compdef {prog}"] if simple else []),
        f"# zsh completion for {prog}, written by tamsel.completion",
        f"{name}() {{",
        "    local place=0 takes=0 action=0 at=-1 word i",
        "    local -a offered shown values",
        "    for ((i = 2; i < CURRENT; i++)); do",
        '        word=${(Q)words[i]}',
        '        case "$place $word" in',
        *_cases(contexts, _sh, "            ", _entering("place")),
        "        esac",
        '        case "$place $word" in',
        *_cases(contexts, _sh, "            ", _taking),
        "        esac",
        "    done",
        '    case "$place" in',
        *(f"        {number}) offered=({' '.join(map(_sh, context.words))})"
          f" shown=({' '.join(map(_sh, described(context)))}) ;;"
          for number, context in enumerate(contexts)),
        "    esac",
        "    if ((takes == 1 && at == CURRENT - 1)) || { ((takes == 2)) && [[ ${(Q)words[CURRENT]} != -* ]] }; then",
        '        case "$action" in',
        "            0) _files ;;",
        "            1) _path_files -/ ;;",
        *_value_lists(lists, _sh, "            ", "values"),
        "        esac",
        '        ((${#values})) && compadd -- "${values[@]}"',
        "        ((takes == 1)) && return",
        "    fi",
        '    compadd -l -d shown -- "${offered[@]}"',
        "}",
        "if (( $+functions[compdef] )); then",
        f"    compdef {name} {_sh(prog)}",
        "else",
        f"    print -u2 -r -- {_sh(f'completion for {prog}: load compinit first (autoload -Uz compinit; compinit)')}",
        "fi",
    ]
    return "\n".join(lines) + "\n"


def _fish_script(contexts: list[_Context], lists: list[tuple[str, ...]], prog: str, name: str) -> str:
    # `commandline -opc` gives the words with their quotes taken off; each
    # word offered is printed with its description after a tab.
    def pairs(table: "Callable[[_Context], dict[str, Any]]", value: "Callable[[Any], str]") -> list[str]:
        keys = [_fish(f"{number} {word}") for number, context in enumerate(contexts)
                for word in table(context)]
        values = [value(item) for context in contexts for item in table(context).values()]
        return [" ".join(keys), " ".join(values)]

    def described(context: _Context) -> str:
        return " ".join(_fish(f"{word}\t{context.described[word]}" if context.described[word] else word)
                        for word in context.words)

    enter_keys, enter_values = pairs(lambda context: context.enter, str)
    takes_keys, takes_values = pairs(lambda context: context.takes, lambda item: str(item[0]))
    _, action_values = pairs(lambda context: context.takes, lambda item: str(item[1]))
    lines = [
        f"# fish completion for {prog}, written by tamsel.completion",
        f"function {name}",
        "    set -l tokens (commandline -opc)",
        "    set -l cur (commandline -ct)",
        "    set -l place 0",
        "    set -l takes 0",
        "    set -l action 0",
        "    set -l at 0",
        f"    set -l enter_keys {enter_keys}",
        f"    set -l enter_values {enter_values}",
        f"    set -l takes_keys {takes_keys}",
        f"    set -l takes_values {takes_values}",
        f"    set -l action_values {action_values}",
        "    for i in (seq 2 (count $tokens))",
        '        if set -l n (contains -i -- "$place $tokens[$i]" $enter_keys)',
        "            set place $enter_values[$n]",
        "        end",
        '        if set -l n (contains -i -- "$place $tokens[$i]" $takes_keys)',
        "            set takes $takes_values[$n]",
        "            set action $action_values[$n]",
        "            set at $i",
        "        end",
        "    end",
        "    set -l offered",
        "    switch $place",
        *(line for number, context in enumerate(contexts)
          for line in (f"        case {number}", f"            set offered {described(context)}")),
        "    end",
        "    if test $takes -eq 1 -a $at -eq (count $tokens); or begin",
        "            test $takes -eq 2; and not string match -q -- '-*' \"$cur\"; end",
        "        switch $action",
        "            case 0",
        '                __fish_complete_path "$cur"',
        "            case 1",
        '                __fish_complete_directories "$cur" ""',
        *(line for n, words in enumerate(lists)
          for line in (f"            case {_WORDS + n}",
                       f"                printf '%s\\n' {' '.join(map(_fish, words))}")),
        "        end",
        "        test $takes -eq 1; and return",
        "    end",
        "    if set -q offered[1]",
        "        printf '%s\\n' $offered",
        "    end",
        "end",
        f"complete -c {_fish(prog)} -f -a '({name})'",
    ]
    return "\n".join(lines) + "\n"


_WRITERS: "dict[str, Callable[[list[_Context], list[tuple[str, ...]], str, str], str]]" = {
    "bash": _bash, "zsh": _zsh, "fish": _fish_script,
}
