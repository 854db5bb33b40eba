"""Find the tokens of a command line that no argument takes.

`tamsel.parsers` never complains about a token that it does not use: a
misspelt subcommand is simply not there, and a misspelt option after a
multi-valued argument becomes one more value. This module reads a tree of
arguments, after they have located themselves, and tells which tokens the
parse of that tree leaves alone, and which values look like misspelt options.
It only reads the tree's public attributes; it changes nothing and parses
nothing, so it never shows help or raises the parse's own errors.

What the parse takes (for `group.__parse__([group])`, or `arg.__parse__(*args)`
for each of a sequence of standalone arguments):

- the notation of every present argument, at the position where it was found,
  and every other occurrence of a notation of a present argument: the parse
  reads only the first one, but a repeat is still a known word;
- the value of a present "single" argument: the next token, unless it is a
  notation of a present argument;
- the values of a present "auto" argument: the tokens after its notation up to
  the next position where a present argument was found;
- the help notations of every group of the tree, and of every standalone
  argument that shows its own help.

Everything else is *unclaimed*. Values only follow notations, so tokens before
the first given notation are unclaimed: that is how a misspelt subcommand
shows. Members of a child group whose base argument is absent are parsed all
the same, so what they take is claimed too; `misplaced` lists those tokens for
programs that want them refused.

`check` turns the first problem on the line into a `ParseError`:

- "unknown argument 'creat' (did you mean 'create'?)": an unclaimed token;
  when nothing valid on this line is close but an option of a subcommand
  that is not given is, it says so: "unknown argument '--int' ('--into' is
  only valid with 'extract')";
- "'-o' is given twice": another occurrence of a notation of a present
  argument, which the parse leaves alone together with what follows it;
- "'--levle' is taken as a value of '--files' (did you mean '--level'?)": a
  suspect value (`suspects=False` leaves them alone);
- "'-C' is only valid with 'extract'": a misplaced token (`misplaced=True`);
- "'create' cannot be given together with 'extract'": the base arguments of
  two child groups of one group, both given (`siblings=True`).

Suggestions come only from the words valid on this line: the notations of the
root's members and of every child group whose base argument is given (or
that has none), the words that enter their child groups, and the help
notations. `suggest(token, words)` is the same choice over words of your own.
"""

import itertools
import operator
from collections.abc import Iterable
from typing import Any

from tamsel._tree import AUTO, FLAG, SINGLE, Tree, base_argument, roots, strings, taking
from tamsel.exceptions import ParseError
from tamsel.parsers import singlet, singlets

__all__ = ["Finding", "Misplaced", "Tree", "check", "misplaced", "suggest", "suspects", "unclaimed"]


# The two results are tuples with named fields, written out: a NamedTuple
# class costs a tenth of a millisecond or more to create at import.


class Finding(tuple[int, str, list[str]]):
    """The token at `position` of the argument list, with the closest
    notations valid on the line, best first."""

    __slots__ = ()
    _fields = __match_args__ = ("position", "token", "suggestions")

    def __new__(cls, position: int, token: str, suggestions: list[str]) -> "Finding":
        return tuple.__new__(cls, (position, token, suggestions))

    def __getnewargs__(self) -> tuple[int, str, list[str]]:
        return self[0], self[1], self[2]

    def __repr__(self) -> str:
        return f"Finding(position={self[0]!r}, token={self[1]!r}, suggestions={self[2]!r})"

    @property
    def position(self) -> int:
        return self[0]

    @property
    def token(self) -> str:
        return self[1]

    @property
    def suggestions(self) -> list[str]:
        return self[2]


class Misplaced(tuple[int, str, str]):
    """A token taken by a member of a child group whose base argument is absent.

    `requires` is the notation of that base argument (the group's name when it
    has none): the word the command line lacks.
    """

    __slots__ = ()
    _fields = __match_args__ = ("position", "token", "requires")

    def __new__(cls, position: int, token: str, requires: str) -> "Misplaced":
        return tuple.__new__(cls, (position, token, requires))

    def __getnewargs__(self) -> tuple[int, str, str]:
        return self[0], self[1], self[2]

    def __repr__(self) -> str:
        return f"Misplaced(position={self[0]!r}, token={self[1]!r}, requires={self[2]!r})"

    @property
    def position(self) -> int:
        return self[0]

    @property
    def token(self) -> str:
        return self[1]

    @property
    def requires(self) -> str:
        return self[2]


def suggest(token: str, words: "Iterable[str]") -> list[str]:
    """The words closest to `token`, best first: at most three, each at least
    0.6 alike, as `difflib.get_close_matches` chooses them. Anything but a
    str, as the token or among the words, is never a match."""
    if not isinstance(token, str):
        return []
    import difflib  # costs milliseconds; only an error path asks

    return difflib.get_close_matches(token, list(dict.fromkeys(
        word for word in words if isinstance(word, str))))


# Capture types by value, for a lookup per argument (anything else takes nothing).
_TAKES = {"auto": AUTO, "single": SINGLE}

# Claim marks per position, for misplaced tokens.
_INSIDE = 1    # taken by an argument whose groups are all given
_OUTSIDE = 2   # taken only by members of a group whose base argument is absent

# The order in which problems at one position are told.
_UNKNOWN, _REPEATED, _SUSPECT, _MISPLACED, _SIBLING = range(5)

_present_of = operator.attrgetter("__present__")
_index_of = operator.attrgetter("__index__")
_capture_of = operator.attrgetter("capture_type")
_reference_of = operator.attrgetter("reference")
_notations_of = operator.attrgetter("notations")
_is_argument = singlet.__instancecheck__
_is_group = singlets.__instancecheck__
_ARGUMENT, _INT, _STR = frozenset((singlet,)), frozenset((int,)), frozenset((str,))


def _position(value: Any) -> int | None:
    """A recorded position as an exact int, or None when it is no integer."""
    if type(value) is int:
        return value
    try:
        return operator.index(value)
    except TypeError:
        return None


def _entry(group: singlets) -> "tuple[singlet[Any] | None, int | None, str | None]":
    """The group's base argument (None without one), where it was found (None
    when absent), and the word the line lacks for the group: the base
    argument's first notation, or the group's name when it has none; None
    when the group has no base argument (its members then stand with its
    parent's) or the base argument is given."""
    base = base_argument(group)
    if base is None:
        return None, None, None
    if base.__present__:
        return base, _position(base.__index__), None
    notations = strings(base.notations)
    return base, None, notations[0] if notations else group.name


class _Reading:
    """One pass over a tree and its argument list, through the public
    properties of its arguments (subclasses may answer otherwise than the
    library's own class), into data of its own.

    What it walks and keeps are tuples: the tokens, taken once, each group's
    members, taken when the walk reaches the group, and what it learnt of
    them (lists hold only such tuples). Code that a read runs (a property, a
    comparison of a str subclass) may change the tree, and may find any
    container that holds an object through the collector; the answer is then
    the one for the tree as it was read, since nothing read can be emptied
    under the walk."""

    def __init__(self, given: tuple[Any, ...]) -> None:
        self.tokens: tuple[Any, ...] = tuple(given[0].reference) if given else ()
        self.count = len(self.tokens)
        self.help: set[str] = set()
        # The groups as read: (arguments, the word they lack or None, the base
        # arguments of the child groups that a word enters).
        self.groups: list[tuple[tuple[singlet[Any], ...], str | None, tuple[singlet[Any], ...]]] = []
        # Present arguments found on the line, in parallel: where, what they
        # take after it, which, and the word their group lacks.
        self.positions: tuple[int, ...] = ()
        self.takes: tuple[int, ...] = ()
        self.owners: tuple[singlet[Any], ...] = ()
        self.lacks: tuple[str | None, ...] = ()
        # Present by their records, but at a position outside the list (a
        # stale scan): their notations are still known words.
        self.elsewhere: list[tuple[singlet[Any], str | None]] = []
        # Per group, its child groups whose base argument was found: (position, group).
        self.entered: list[tuple[tuple[int, singlets], ...]] = []
        self._known: set[Any] | None = None
        self._words: tuple[list[str], dict[str, str]] | None = None

        # The arguments of every group are read in one go once the walk has
        # found them all.
        standalone = tuple(filter(_is_argument, given))
        for argument in standalone:
            if argument.auto_help:
                self.help.update(strings(argument.help_notations))
        if standalone:
            self.groups.append((standalone, None, ()))
        stack: list[tuple[singlets, str | None]] = [
            (root, None) for root in reversed(given) if _is_group(root) and not _is_argument(root)]
        seen: set[int] = set()
        while stack:
            group, lacking = stack.pop()
            if id(group) in seen:  # a group is read once, even inside itself
                continue
            seen.add(id(group))
            self.help.update(strings(group.help_notations))
            members: tuple[Any, ...] = tuple(group.collection.values())
            bases: tuple[singlet[Any], ...] = ()
            if _ARGUMENT.issuperset(map(type, members)):
                own = members
            else:
                # anything but arguments and groups is skipped, as the parse's searches skip it
                own = tuple(filter(_is_argument, members))
                entered: tuple[tuple[int, singlets], ...] = ()
                for child in filter(_is_group, members):
                    if id(child) in seen or _is_argument(child):
                        continue
                    base, position, lacked = _entry(child)
                    stack.append((child, lacking or lacked))
                    if base is not None:
                        bases += (base,)
                        if position is not None and 0 <= position < self.count:
                            entered += ((position, child),)
                if len(entered) > 1:
                    self.entered.append(entered)
            self.groups.append((own, lacking, bases))
        self._read(tuple(itertools.chain.from_iterable(own for own, _, _ in self.groups)),
                   tuple(itertools.chain.from_iterable(itertools.repeat(lacking, len(own))
                                                       for own, lacking, _ in self.groups)))

    def _read(self, arguments: "tuple[singlet[Any], ...]", lacks: tuple[str | None, ...]) -> None:
        # Each presence is truth-tested once, as the parse tests it.
        found = tuple(map(bool, map(_present_of, arguments)))
        present = tuple(itertools.compress(arguments, found))
        if not present:
            return
        lacks = tuple(itertools.compress(lacks, found))
        positions = tuple(map(_index_of, present))
        captures = tuple(map(_capture_of, present))
        references = tuple(map(_reference_of, present))
        tokens, count = self.tokens, self.count
        # Members hold copies of their group's list: the same length and the
        # same token at the argument's position tell a copy from a list of
        # another command line. Plain records answer in one go.
        try:
            plain = (_INT.issuperset(map(type, positions)) and 0 <= min(positions)
                     and max(positions) < count and all(map(count.__eq__, map(len, references)))
                     and list(map(operator.getitem, references, positions))
                     == list(map(tokens.__getitem__, positions)))
        except (LookupError, TypeError):
            plain = False
        if not plain:
            kept: list[tuple[int, int]] = []  # (index in present, position)
            for n, (argument, recorded, reference) in enumerate(zip(present, positions, references,
                                                                    strict=True)):
                position = _position(recorded)
                if position is None or not 0 <= position < count:
                    self.elsewhere.append((argument, lacks[n]))
                    continue
                try:
                    same = len(reference) == count and reference[position] == tokens[position]
                except (LookupError, TypeError):
                    same = False
                if not same:
                    raise ValueError(f"argument '{argument.name}' is located in another argument "
                                     f"list than the tree's")
                kept.append((n, position))
            present = tuple(present[n] for n, _ in kept)
            positions = tuple(position for _, position in kept)
            captures = tuple(captures[n] for n, _ in kept)
            lacks = tuple(lacks[n] for n, _ in kept)
        if _STR.issuperset(map(type, captures)):
            takes = tuple(map(_TAKES.get, captures, itertools.repeat(FLAG)))
        else:  # compared by value, as the parse compares them
            takes = tuple(map(taking, captures))
        self.positions = positions
        self.takes = takes
        self.owners = present
        self.lacks = lacks

    def known(self) -> set[Any]:
        """The notations of the present arguments. Items that are not strs
        stay, as long as they can be hashed: a token equal to one is a
        notation to the parse too."""
        if self._known is None:
            arguments = self.owners
            if self.elsewhere:
                arguments += tuple(argument for argument, _ in self.elsewhere)
            notations = tuple(map(_notations_of, arguments))
            try:
                self._known = set().union(*notations)
            except TypeError:  # set by hand to something else than a tuple of strs
                self._known = {notation for found in notations for notation in strings(found)}
        return self._known

    def claims(self) -> tuple[list[int], list[tuple[int, int, int]]]:
        """The positions that no present argument stands at or takes as a
        value, and the values: (first, stop, the position they follow)."""
        tokens, count, known = self.tokens, self.count, self.known()
        # Per position of a present notation, the most that an argument there
        # takes after it (several arguments may share a notation).
        most = dict(zip(self.positions, self.takes, strict=True))
        if len(most) < len(self.positions):
            for position, taken in zip(self.positions, self.takes, strict=True):
                most[position] = max(most[position], taken)
        positions = sorted(most)
        loose: list[int] = []
        values: list[tuple[int, int, int]] = []
        start = 0
        for position, end in zip(positions, [*positions[1:], count], strict=False):
            if start < position:
                loose += range(start, position)
            taken = most[position]
            start = stop = position + 1
            if taken == AUTO:
                stop = end
            elif taken == SINGLE and start < end:
                token = tokens[start]
                if not (isinstance(token, str) and token in known):
                    stop += 1
            if stop > start:
                values.append((start, stop, position))
            start = stop
        if start < count:
            loose += range(start, count)
        return loose, values

    def words(self) -> tuple[list[str], dict[str, str]]:
        """The words valid on this line (notations of the arguments of groups
        in context, the words that enter their child groups, help notations),
        in tree order; and the other notations, each with the word its group
        lacks."""
        if self._words is None:
            valid: dict[str, None] = {}
            others: dict[str, str] = {}
            for arguments, lacking, bases in self.groups:
                notations = itertools.chain.from_iterable(map(strings, map(_notations_of, arguments)))
                if lacking is None:
                    valid.update(dict.fromkeys(notations))
                    valid.update(dict.fromkeys(itertools.chain.from_iterable(
                        map(strings, map(_notations_of, bases)))))
                else:
                    for notation in notations:
                        others.setdefault(notation, lacking)
            valid.update(dict.fromkeys(sorted(self.help)))
            self._words = list(valid), {word: lacking for word, lacking in others.items()
                                        if word not in valid}
        return self._words

    def unclaimed(self, loose: list[int]) -> list[tuple[int, Any]]:
        tokens, known, help_words = self.tokens, self.known(), self.help
        return [(position, tokens[position]) for position in loose
                if not (isinstance(tokens[position], str)
                        and (tokens[position] in known or tokens[position] in help_words))]

    def repeated(self, loose: list[int]) -> list[tuple[int, str, str]]:
        """Other occurrences of a notation of an argument found on the line,
        where nothing takes them as a value: (position, token, the notation
        found)."""
        tokens, known, help_words = self.tokens, self.known(), self.help
        found: dict[str, str] | None = None
        repeats = []
        for position in loose:
            token = tokens[position]
            if isinstance(token, str) and token in known and token not in help_words:
                if found is None:
                    found = {}
                    for argument, at in zip(self.owners, self.positions, strict=True):
                        for notation in strings(argument.notations):
                            found.setdefault(notation, tokens[at])
                if token in found:
                    repeats.append((position, token, found[token]))
        return repeats

    def suspects(self, values: list[tuple[int, int, int]]) -> list[tuple[Finding, int]]:
        """Values that look like misspelt (or repeated) options, each with the
        position of the notation they follow."""
        tokens, help_words = self.tokens, self.help
        try:
            dashed = bytearray(map(str.startswith, tokens, itertools.repeat("-")))
        except TypeError:  # tokens of other types in the list
            dashed = bytearray(isinstance(token, str) and token.startswith("-") for token in tokens)
        found: list[tuple[Finding, int]] = []
        for first, stop, position in values:
            value = dashed.find(1, first, stop)
            while value != -1:
                token = tokens[value]
                if token != "-" and token not in help_words:
                    suggestions = suggest(token, self.words()[0])
                    if token in self.known() and token not in suggestions:
                        suggestions.insert(0, token)
                    if suggestions:
                        found.append((Finding(value, token, suggestions), position))
                value = dashed.find(1, value + 1, stop)
        return found

    def owner(self, position: int) -> "singlet[Any]":
        """The argument found at `position` that takes the most after it."""
        found = [(taken, argument) for at, taken, argument
                 in zip(self.positions, self.takes, self.owners, strict=True) if at == position]
        return max(found, key=operator.itemgetter(0))[1]

    def misplaced(self) -> list[Misplaced]:
        if not any(self.lacks) and not any(lacking for _, lacking in self.elsewhere):
            return []  # every argument found stands in a group that is given
        tokens, count = self.tokens, self.count
        positions = sorted(set(self.positions))
        following = dict(zip(positions, [*positions[1:], count], strict=False))
        known = self.known()
        marks = bytearray(count)
        lacks: dict[int, str] = {}
        repeats: dict[str, tuple[int, str | None]] = {}

        def claim(position: int, mark: int, lacking: str | None) -> None:
            marks[position] |= mark
            if lacking is not None:
                lacks.setdefault(position, lacking)

        for position, taken, lacking in zip(self.positions, self.takes, self.lacks, strict=True):
            mark = _INSIDE if lacking is None else _OUTSIDE
            end, stop = following[position], position + 1
            if taken == AUTO:
                stop = end
            elif taken == SINGLE and stop < end and not (
                    isinstance(tokens[stop], str) and tokens[stop] in known):
                stop += 1
            for taken_at in range(position, stop):
                claim(taken_at, mark, lacking)
        for argument, lacking in itertools.chain(zip(self.owners, self.lacks, strict=True),
                                                 self.elsewhere):
            mark = _INSIDE if lacking is None else _OUTSIDE
            for notation in strings(argument.notations):
                marked, first = repeats.get(notation, (0, None))
                repeats[notation] = (marked | mark, first or lacking)
        for position, token in enumerate(tokens):
            if isinstance(token, str):
                if token in self.help:
                    marks[position] |= _INSIDE
                if token in repeats:
                    claim(position, *repeats[token])
        return [Misplaced(position, tokens[position], lacks[position])
                for position, mark in enumerate(marks) if mark == _OUTSIDE]

    def siblings(self) -> list[tuple[int, str, str]]:
        """Child groups of one group entered together: (position, the word
        found there, the word of the first of them on the line)."""
        found: list[tuple[int, str, str]] = []
        for entered in self.entered:
            firsts: dict[int, int] = {}
            for position, group in entered:  # a group held twice is one group
                firsts[id(group)] = min(position, firsts.get(id(group), position))
            if len(firsts) > 1:
                first, *others = sorted(firsts.values())
                found += ((position, self.tokens[position], self.tokens[first]) for position in others)
        return found


def unclaimed(tree: Tree) -> list[Finding]:
    """The tokens that no argument of `tree` takes, in list order.

    `tree` is the root group (as parsed with `group.__parse__([group])`), or a
    sequence of standalone arguments (each parsed with all of them as
    reference objects). Each finding carries the closest words valid on the
    line, best first (see `suggest`); possibly none.
    """
    reading = _Reading(roots(tree))
    found = reading.unclaimed(reading.claims()[0])
    if not found:
        return []
    words = reading.words()[0]
    return [Finding(position, token, suggest(token, words)) for position, token in found]


def suspects(tree: Tree) -> list[Finding]:
    """Values that start with "-" and closely match a notation valid on the
    line, or are one of a present argument.

    They are taken, as the value of the argument before them, but most likely
    a misspelt option (or an option given twice) that became a value. A lone
    "-", the usual name of standard input, is never suspect, nor is a help
    notation.
    """
    reading = _Reading(roots(tree))
    return [finding for finding, _ in reading.suspects(reading.claims()[1])]


def misplaced(tree: Tree) -> list[Misplaced]:
    """Tokens taken only by members of a child group whose base argument is
    absent, such as the options of a subcommand given without its word."""
    return _Reading(roots(tree)).misplaced()


def check(tree: Tree, suspects: bool = True, misplaced: bool = False, siblings: bool = False) -> None:
    """Raise `ParseError` for the first problem on the command line: an
    unclaimed token, a notation given twice, and (as asked) a suspect value, a
    misplaced token, or two sibling groups given together; return None when
    there is none."""
    reading = _Reading(roots(tree))
    loose, values = reading.claims()
    problems: list[tuple[int, int, str]] = [
        (position, _REPEATED, f"'{token}' is given twice" if token == first
         else f"'{token}' is given twice (also as '{first}')")
        for position, token, first in reading.repeated(loose)]
    for position, token in reading.unclaimed(loose):
        problems.append((position, _UNKNOWN, _unknown(token, *reading.words())))
    if suspects:
        problems += ((finding.position, _SUSPECT, _suspect(finding, reading.owner(position)))
                     for finding, position in reading.suspects(values))
    if misplaced:
        problems += ((token.position, _MISPLACED, f"'{token.token}' is only valid with '{token.requires}'")
                     for token in reading.misplaced())
    if siblings:
        problems += ((position, _SIBLING, f"'{token}' cannot be given together with '{first}'")
                     for position, token, first in reading.siblings())
    if problems:
        raise ParseError(min(problems)[2])


def _unknown(token: Any, words: list[str], others: dict[str, str]) -> str:
    message = f"unknown argument '{token}'"
    close = suggest(token, words)
    if close:
        return f"{message} (did you mean '{close[0]}'?)"
    elsewhere = suggest(token, others)
    if elsewhere:
        return f"{message} ('{elsewhere[0]}' is only valid with '{others[elsewhere[0]]}')"
    return message


def _suspect(finding: Finding, owner: "singlet[Any]") -> str:
    best = finding.suggestions[0]
    hint = "given more than once?" if best == finding.token else f"did you mean '{best}'?"
    return f"'{finding.token}' is taken as a value of '{owner.__notation__}' ({hint})"
