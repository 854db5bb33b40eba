"""Claimed tokens against what the parse itself does, on random trees and lines.

A token is claimed when the parse reads it as a notation (the position where
a present argument was found, or another occurrence of a notation of a
present argument), turns it into a value, or when it is a help notation.
Values are taken from each argument's own `__parse__` with the tree as the
reference objects, exactly as the group parse calls it, and placed on the
line from the argument's position: the values of an argument follow its
notation.
"""

import itertools
import os

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from tamsel import _tree, strict
from tamsel.exceptions import ParseError
from tamsel.parsers import singlet, singlets

NOTATIONS = ["--a", "-a", "--b", "-b", "--cc", "go", "run"]
HELP = ("--help", "-h")
OTHERS = ["x", "y", "-5", "-", "--bb", *HELP]
CAPTURES = ["boolean", "single", "auto"]


class Group(singlets):
    pass


class Arg(singlet):
    pass


def examples(count):
    override = os.environ.get("TAMSEL_FUZZ_EXAMPLES")
    return settings(max_examples=int(override) if override else count, derandomize=True,
                    deadline=None, database=None,
                    suppress_health_check=[HealthCheck.too_slow])


lines = st.lists(st.sampled_from(NOTATIONS + OTHERS), max_size=12)
arguments = st.tuples(st.just("arg"), st.lists(st.sampled_from(NOTATIONS), max_size=2, unique=True),
                      st.sampled_from(CAPTURES), st.booleans())
# A group: whether its first argument is its base, and its members.
groups = st.recursive(
    st.tuples(st.booleans(), st.lists(arguments, max_size=4)),
    lambda inner: st.tuples(st.booleans(), st.lists(
        st.one_of(arguments, st.tuples(st.just("group"), inner)), max_size=4)),
    max_leaves=8)


def build(shape, tokens, subclass):
    names = (f"m{n}" for n in itertools.count())
    root = (Group if subclass else singlets)("root", reference=list(tokens), skip=0,
                                             help_notations=HELP)

    def fill(group, shape):
        wants_base, members = shape
        for member in members:
            name = next(names)
            if member[0] == "group":
                group.__singlets__(name)
                fill(group["collection"][name], member[1])
                continue
            _, notations, capture, foreign = member
            if foreign:
                group["collection"][name] = Arg(name, *notations, capture=capture,
                                                reference=group["reference"], skip=0)
            else:
                group.__singlet__(name, *notations, capture=capture,
                                  base=wants_base and group["base"] is None)

    fill(root, shape)
    return root


def every_argument(tree):
    for member in tree["collection"].values():
        if isinstance(member, singlets):
            yield from every_argument(member)
        else:
            yield member


def parsed(arguments, reference, tokens):
    """Positions where the parse finds notations, positions of other
    occurrences of those notations, and positions it makes values of."""
    found, values = set(), set()
    for argument in arguments:
        if not argument.__present__:
            continue
        position = argument.__index__
        found.add(position)
        try:
            value = argument.__parse__(*reference)
        except ParseError:
            continue  # a missing value: nothing taken
        if argument.capture_type == "boolean":
            continue
        taken = (value,) if isinstance(value, str) else value
        assert tuple(tokens[position + 1:position + 1 + len(taken)]) == taken
        values.update(range(position + 1, position + 1 + len(taken)))
    known = {n for a in arguments if a.__present__ for n in a.notations}
    repeats = {i for i, token in enumerate(tokens) if token in known} - found
    return found, repeats, values


def agree(tree, arguments, reference, tokens, help_notations):
    found, repeats, values = parsed(arguments, reference, tokens)
    helps = {i for i, token in enumerate(tokens) if token in help_notations}
    claimed = found | repeats | values | helps
    expected = [(i, token) for i, token in enumerate(tokens) if i not in claimed]
    assert [(f.position, f.token) for f in strict.unclaimed(tree)] == expected
    # Suspects are values; misplaced tokens are claimed ones.
    suspects = {f.position for f in strict.suspects(tree)}
    assert suspects <= values
    assert {m.position for m in strict.misplaced(tree)} <= claimed

    # What is neither a found notation nor a value: the place of repeats and
    # stray tokens.
    reading = strict._Reading(_tree.roots(tree))
    loose, taken = reading.claims()
    assert loose == [i for i in range(len(tokens)) if i not in found | values]
    assert {i for first, stop, _ in taken for i in range(first, stop)} == values


@examples(150)
@given(shape=groups, tokens=lines, subclass=st.booleans())
def test_tree(shape, tokens, subclass):
    root = build(shape, tokens, subclass)
    agree(root, list(every_argument(root)), [root], tokens, HELP)


@examples(100)
@given(shapes=st.lists(arguments, min_size=1, max_size=5), tokens=lines)
def test_standalone_arguments(shapes, tokens):
    made = [(Arg if foreign else singlet)(f"a{n}", *notations, capture=capture,
                                          reference=tokens, skip=0)
            for n, (_, notations, capture, foreign) in enumerate(shapes)]
    # Without automatic help no help notation is claimed.
    agree(made, made, made, tokens, ())


class Placed(singlet):
    """Its presence or position may be assigned at class level."""


@pytest.mark.parametrize("kind", [Placed, singlet])
@pytest.mark.parametrize("line, capture, assigned", [
    # found by its record, absent by its class: its tokens are stray
    ("--a x y", "single", {"__present__": False}),
    ("--a x --b y", "auto", {"__present__": 0}),
    # absent by its record, present by its class at a position of its own
    ("x --z y", "single", {"__present__": True, "__index__": 1}),
    ("x --z y w", "auto", {"__present__": True, "__index__": 1}),
    # present, at another position than its record says
    ("--a x y z", "auto", {"__index__": 2}),
    ("--a x y z", "single", {"__index__": 1}),
])
def test_presence_and_position_assigned_to_the_class(monkeypatch, kind, line, capture, assigned):
    # The parse reads both through the class; so must the reading. On
    # `singlet` itself the other member, --b, answers from the class too.
    tokens = line.split()
    root = singlets("root", reference=list(tokens), skip=0, help_notations=HELP)
    root.__singlet__("b", "--b", capture="boolean")
    root["collection"]["a"] = kind("a", "--a", capture=capture, reference=root["reference"], skip=0)
    for name, value in assigned.items():
        monkeypatch.setattr(kind, name, value)  # undone after the test
    assert bool(root["collection"]["a"].__present__) == bool(assigned.get("__present__", True))
    agree(root, list(every_argument(root)), [root], tokens, HELP)
