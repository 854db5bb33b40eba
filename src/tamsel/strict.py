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
"""

from __future__ import annotations

import bisect
import difflib
import itertools
import operator
from typing import Any, NamedTuple

from tamsel import _strict
from tamsel._tree import AUTO, FLAG, SINGLE, Tree, base_argument, roots, strings, taking
from tamsel.exceptions import ParseError
from tamsel.parsers import singlet, singlets

__all__ = ["Finding", "Misplaced", "Tree", "check", "misplaced", "suspects", "unclaimed"]


class Finding(NamedTuple):
    """The token at `position` of the argument list, with the closest known
    notations and group names, best first."""

    position: int
    token: str
    suggestions: list[str]


class Misplaced(NamedTuple):
    """A token taken by a member of a child group whose base argument is absent.

    `requires` is the notation of that base argument (the group's name when it
    has none): the word the command line lacks.
    """

    position: int
    token: str
    requires: str


# Capture types by value, for a lookup per argument (anything else takes nothing).
_TAKES = {"auto": AUTO, "single": SINGLE}

# Claim marks per position, for misplaced tokens.
_INSIDE = 1    # taken by an argument whose groups are all given
_OUTSIDE = 2   # taken only by members of a group whose base argument is absent

_notations_of = operator.attrgetter("notations")


class _Batch(NamedTuple):
    """The present arguments of one group, as parallel lists."""

    positions: list[int]
    captures: list[Any]
    arguments: list[singlet[Any]]
    lacking: str | None   # the notation of an absent base argument above them
    # Present by their records, but at a position past the list: a stale scan.
    # Their notations are still known words.
    elsewhere: tuple[singlet[Any], ...] = ()


class _Reading:
    """One pass over a tree and its argument list, through the public
    properties of its arguments (subclasses may answer otherwise than the
    library's own class). Lines without stray tokens rarely get here: the
    native scan settles them first."""

    def __init__(self, given: tuple[Any, ...]) -> None:
        self.tokens: list[Any] = list(given[0].reference) if given else []
        self.arguments: list[singlet[Any]] = []
        self.group_names: list[str] = []
        self.help: set[str] = set()
        self.batches: list[_Batch] = []

        stack: list[tuple[Any, str | None]] = [(root, None) for root in reversed(given)]
        seen: set[int] = set()
        while stack:
            item, lacking = stack.pop()
            if isinstance(item, singlet):  # a standalone argument
                members: list[Any] = [item]
                if item.auto_help:
                    self.help.update(strings(item.help_notations))
            elif id(item) not in seen:  # a group is read once, even inside itself
                seen.add(id(item))
                self.help.update(strings(item.help_notations))
                members = list(item.collection.values())
            else:
                continue
            arguments = []
            for member in members:
                if isinstance(member, singlet):
                    arguments.append(member)
                elif isinstance(member, singlets) and id(member) not in seen:
                    stack.append((member, lacking or _lacking(member)))
                    self.group_names.append(member.name)
                # anything else is skipped, as the parse's searches skip it
            present = [argument for argument in arguments if argument.__present__]
            self._add(_Batch([argument.__index__ for argument in present],
                             [argument.capture_type for argument in present], present, lacking),
                      [argument.reference for argument in present])
            self.arguments += arguments

    def _add(self, batch: _Batch, references: list[Any]) -> None:
        tokens, count = self.tokens, len(self.tokens)
        if not batch.positions:
            return
        if not (0 <= min(batch.positions) and max(batch.positions) < count):
            inside = [n for n, position in enumerate(batch.positions) if 0 <= position < count]
            batch = _Batch([batch.positions[n] for n in inside], [batch.captures[n] for n in inside],
                           [batch.arguments[n] for n in inside], batch.lacking,
                           tuple(argument for argument, position in zip(batch.arguments,
                                                                        batch.positions, strict=False)
                                 if not 0 <= position < count))
            references = [references[n] for n in inside]
        # Members hold copies of their group's list: the same length and the
        # same token at the argument's position tell a copy from a list of
        # another command line.
        for argument, reference, position in zip(batch.arguments, references, batch.positions, strict=False):
            if len(reference) != count or reference[position] != tokens[position]:
                raise ValueError(f"argument '{argument.name}' is located in another argument "
                                 f"list than the tree's")
        self.batches.append(batch)

    def _takes(self) -> dict[int, int]:
        """Per position of a present notation, the most that an argument there
        takes after it (several arguments may share a notation)."""
        positions: list[int] = []
        takes: list[int] = []
        for batch in self.batches:
            positions += batch.positions
            try:
                takes += map(_TAKES.get, batch.captures, itertools.repeat(FLAG))
            except TypeError:  # a capture type set by hand that cannot be hashed
                takes += map(taking, batch.captures)
        most = dict(zip(positions, takes, strict=False))
        if len(most) < len(positions):
            for position, taken in zip(positions, takes, strict=False):
                most[position] = max(most[position], taken)
        return most

    def _stretches(self) -> list[tuple[int, int, int]]:
        """(position, takes, end) for each present notation in list order,
        where `end` is the next such position or the end of the list."""
        most = self._takes()
        positions = sorted(most)
        ends = [*positions[1:], len(self.tokens)]
        return [(position, most[position], end) for position, end in zip(positions, ends, strict=False)]

    def _owner(self, position: int) -> singlet[Any]:
        """The argument found at `position` that takes the most after it."""
        found = [(taking(capture), argument) for batch in self.batches
                 for at, capture, argument in zip(batch.positions, batch.captures,
                                                  batch.arguments, strict=False) if at == position]
        return max(found, key=operator.itemgetter(0))[1]

    def _notations(self) -> set[str]:
        """The notations of the present arguments."""
        known: set[str] = set()
        for batch in self.batches:
            for argument in itertools.chain(batch.arguments, batch.elsewhere):
                known.update(strings(argument.notations))
        return known

    def _words(self) -> list[str]:
        """Every word a suggestion may name: notations, child group names and
        help notations, each once."""
        notations = itertools.chain.from_iterable(map(strings, map(_notations_of, self.arguments)))
        words = dict.fromkeys(itertools.chain(notations, self.group_names, sorted(self.help)))
        return [word for word in words if isinstance(word, str)]

    def _with_suggestions(self, found: list[tuple[int, Any]]) -> list[Finding]:
        if not found:
            return []
        words = self._words()
        return [Finding(position, token,
                        difflib.get_close_matches(token, words) if isinstance(token, str) else [])
                for position, token in found]

    def unclaimed(self) -> list[Finding]:
        tokens = self.tokens
        # Values follow their notation, so what is left lies between the end
        # of one argument's values and the next notation.
        loose: list[int] = []
        start = 0
        for position, takes, end in self._stretches():
            loose += range(start, position)
            start = (end if takes == AUTO else min(position + 2, end) if takes == SINGLE
                     else position + 1)
        loose += range(start, len(tokens))
        if not loose:
            return []
        known = self._notations() | self.help
        return self._with_suggestions([
            (position, tokens[position]) for position in loose
            if not (isinstance(tokens[position], str) and tokens[position] in known)])

    def suspects(self) -> list[tuple[Finding, singlet[Any]]]:
        """Each suspect value with the argument that takes it."""
        tokens = self.tokens
        known: set[str] | None = None
        found: list[tuple[int, Any]] = []
        for position, takes, end in self._stretches():
            if takes == FLAG:
                continue
            for value in range(position + 1, end if takes == AUTO else min(position + 2, end)):
                token = tokens[value]
                if not (isinstance(token, str) and token.startswith("-") and token != "-"
                        and token not in self.help):
                    continue
                if takes == SINGLE:
                    known = self._notations() if known is None else known
                    if token in known:
                        continue  # a notation is no single value
                found.append((value, token))
        values = {value: position for position, takes, end in self._stretches()
                  for value in range(position + 1, end)}
        return [(finding, self._owner(values[finding.position]))
                for finding in self._with_suggestions(found) if finding.suggestions]

    def misplaced(self) -> list[Misplaced]:
        tokens, count = self.tokens, len(self.tokens)
        positions = sorted({position for batch in self.batches for position in batch.positions})
        known = self._notations()
        marks = bytearray(count)
        lacks: dict[int, str] = {}
        repeats: dict[str, tuple[int, str | None]] = {}

        def claim(position: int, mark: int, lacking: str | None) -> None:
            marks[position] |= mark
            if lacking is not None:
                lacks.setdefault(position, lacking)

        for batch in self.batches:
            mark = _INSIDE if batch.lacking is None else _OUTSIDE
            for position, capture in zip(batch.positions, batch.captures, strict=False):
                after = bisect.bisect_right(positions, position)
                end = positions[after] if after < len(positions) else count
                takes, stop = taking(capture), position + 1
                if takes == AUTO:
                    stop = end
                elif takes == SINGLE and stop < end and not (
                        isinstance(tokens[stop], str) and tokens[stop] in known):
                    stop += 1
                for taken in range(position, stop):
                    claim(taken, mark, batch.lacking)
            for argument in itertools.chain(batch.arguments, batch.elsewhere):
                for notation in strings(argument.notations):
                    marked, lacking = repeats.get(notation, (0, None))
                    repeats[notation] = (marked | mark, lacking or batch.lacking)
        for position, token in enumerate(tokens):
            if isinstance(token, str):
                if token in self.help:
                    marks[position] |= _INSIDE
                if token in repeats:
                    claim(position, *repeats[token])
        return [Misplaced(position, tokens[position], lacks[position])
                for position, mark in enumerate(marks) if mark == _OUTSIDE]


def _lacking(group: singlets) -> str | None:
    """The notation of the group's base argument when it is absent, or the
    group's name when that argument has no notation; None when the group has
    no base argument (its members then stand on their own) or it is present."""
    base = base_argument(group)
    if base is None or base.__present__:
        return None
    notations = strings(base.notations)
    return notations[0] if notations else group.name


def _scan(given: tuple[Any, ...]) -> tuple[list[int], list[int]] | None:
    """The native scan: positions that no argument takes (a superset of the
    unclaimed ones) and values that start with "-" (a superset of the
    suspect ones); None when the Python reading must decide."""
    return _strict.scan(given) if given else ([], [])


def unclaimed(tree: Tree) -> list[Finding]:
    """The tokens that no argument of `tree` takes, in list order.

    `tree` is the root group (as parsed with `group.__parse__([group])`), or a
    sequence of standalone arguments (each parsed with all of them as
    reference objects). Each finding carries the closest notations and child
    group names of the tree, best first, as `difflib.get_close_matches`
    chooses them; possibly none.
    """
    given = roots(tree)
    scanned = _scan(given)
    if scanned is not None and not scanned[0]:
        return []
    return _Reading(given).unclaimed()


def suspects(tree: Tree) -> list[Finding]:
    """Values that start with "-" and closely match a known notation.

    They are taken, as the value of the argument before them, but most likely
    a misspelt option (or an option given twice) that became a value. A lone
    "-", the usual name of standard input, is never suspect, nor is a help
    notation.
    """
    given = roots(tree)
    scanned = _scan(given)
    if scanned is not None and not scanned[1]:
        return []
    return [finding for finding, _ in _Reading(given).suspects()]


def misplaced(tree: Tree) -> list[Misplaced]:
    """Tokens taken only by members of a child group whose base argument is
    absent, such as the options of a subcommand given without its word."""
    return _Reading(roots(tree)).misplaced()


def check(tree: Tree, suspects: bool = True, misplaced: bool = False) -> None:
    """Raise `ParseError` for the first token of the command line that is
    unclaimed, or (as asked) suspect or misplaced; return None when there is
    none."""
    given = roots(tree)
    scanned = _scan(given)
    if scanned is not None and not scanned[0] and not (suspects and scanned[1]) \
            and not misplaced:
        return
    reading = _Reading(given)
    problems: list[tuple[int, str]] = [
        (finding.position, _unknown(finding)) for finding in reading.unclaimed()]
    if suspects:
        problems += ((finding.position, _suspect(finding, owner))
                     for finding, owner in reading.suspects())
    if misplaced:
        problems += ((found.position, f"'{found.token}' is only valid with '{found.requires}'")
                     for found in reading.misplaced())
    if problems:
        raise ParseError(min(problems)[1])


def _unknown(finding: Finding) -> str:
    message = f"unknown argument '{finding.token}'"
    if finding.suggestions:
        message += f" (did you mean '{finding.suggestions[0]}'?)"
    return message


def _suspect(finding: Finding, owner: singlet[Any]) -> str:
    best = finding.suggestions[0]
    hint = "given more than once?" if best == finding.token else f"did you mean '{best}'?"
    return f"'{finding.token}' is taken as a value of '{owner.__notation__}' ({hint})"
