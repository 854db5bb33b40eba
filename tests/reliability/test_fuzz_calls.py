"""Random sequences of public calls over random trees of groups and
arguments, on random command lines. After every call the records of every
object are intact, registrations are where they were put, results have the
shapes the calls promise, and nothing but the library's own errors (and
RecursionError for trees made cyclic) comes out.

The example count is fixed and the run derandomised by default, as CI runs
it; TAMSEL_FUZZ_EXAMPLES=N asks for a longer, randomised run, e.g.

    TAMSEL_FUZZ_EXAMPLES=5000 python -m pytest tests/reliability/test_fuzz_calls.py
"""

import contextlib
import os

import pytest
from hypothesis import HealthCheck, settings, strategies as st
from hypothesis.stateful import Bundle, RuleBasedStateMachine, invariant, multiple, rule

import tamsel.parsers as parsers
from tamsel.exceptions import ArgumentError, ParameterError, ParseError
from tests.support import invariants
from tests.support.hostile import NullOutput

ON_DEMAND = "TAMSEL_FUZZ_EXAMPLES" in os.environ and not os.environ.get("CI")
EXAMPLES = int(os.environ.get("TAMSEL_FUZZ_EXAMPLES", "120"))

# Errors the library raises by design, and RecursionError for cycles that
# the calls may build by putting a group into a collection below itself.
EXPECTED = (ParameterError, ArgumentError, ParseError, AttributeError, RuntimeError, RecursionError)

NOTATIONS = ["-a", "-b", "--cc", "sub", "-h", "x"]
TOKENS = NOTATIONS + ["--help", "y", "", "-"]
NAMES = ["a", "b", "c", "g", "sub", "x"]

argvs = st.lists(st.sampled_from(TOKENS), max_size=8)
notation_lists = st.lists(st.sampled_from(NOTATIONS), max_size=3)
captures = st.sampled_from(["auto", "single", "boolean", "Auto"])
defaults = st.sampled_from([..., None, "d", (), False])
help_notation_sets = st.sampled_from([(), ("--help", "-h"), ["-h"], ("x",)])
names = st.sampled_from(NAMES)

# Values for item writes: valid ones for every key and some that every rule
# refuses.
ITEM_VALUES = st.one_of(
    st.sampled_from(["n", "", "auto", "single", "boolean", "1.0", "2", "abc", "--help"]),
    st.booleans(),
    st.none(),
    st.integers(-3, 3),
    st.lists(st.sampled_from(TOKENS), max_size=5),
    st.lists(st.sampled_from(TOKENS), max_size=3).map(tuple),
    st.just(["-a", 5]),
)


def quiet():
    return contextlib.redirect_stdout(NullOutput())


def tolerated(call):
    """Runs a call; returns (value, error) for the errors the library may
    raise and SystemExit from help; anything else propagates."""
    try:
        with quiet():
            return call(), None
    except SystemExit as exc:
        assert exc.code in (0, 3), exc.code
        return None, exc
    except EXPECTED as exc:
        return None, exc


class CallSequences(RuleBasedStateMachine):
    groups = Bundle("groups")
    arguments = Bundle("arguments")

    def __init__(self):
        super().__init__()
        self.all_groups = []
        self.all_arguments = []
        # What registrations promise, per group: names in registration order,
        # and per member the reference it got from its group.
        self.order = {}
        self.shared = {}
        # Groups whose base entry a registration replaced by a child group.
        self.base_replaced = set()

    # ---------------------------------------------------------- building

    def track_group(self, g):
        self.all_groups.append(g)
        self.order[id(g)] = list(g.collection)
        return g

    def track_argument(self, arg):
        self.all_arguments.append(arg)
        return arg

    @rule(target=groups, name=names, argv=argvs, auto_help=st.booleans(), help_notations=help_notation_sets)
    def new_group(self, name, argv, auto_help, help_notations):
        g = parsers.singlets(name, reference=argv, skip=0, auto_help=auto_help, help_notations=help_notations,
                             application_name="app")
        return self.track_group(g)

    @rule(target=arguments, name=names, notations=notation_lists, capture=captures, argv=argvs,
          required=st.booleans(), default=defaults, auto_help=st.booleans(), help_notations=help_notation_sets)
    def new_argument(self, name, notations, capture, argv, required, default, auto_help, help_notations):
        value, error = tolerated(lambda: parsers.singlet(
            name, *notations, capture=capture, reference=argv, skip=0, required=required, default=default,
            auto_help=auto_help, help_notations=help_notations, application_name="app"))
        if error is not None:
            return multiple()
        return self.track_argument(value)

    def registered(self, g, name, before):
        """Bookkeeping after a registration call on g under name."""
        if name not in g.collection:
            return None
        if name not in self.order[id(g)]:
            self.order[id(g)].append(name)
        member = g.collection[name]
        if member is before:
            return None
        if name == g.base and isinstance(member, parsers.singlets):
            self.base_replaced.add(id(g))
        self.shared[id(member)] = (member, g.reference[0:])
        return member

    @rule(target=arguments, g=groups, name=names, notations=notation_lists, base=st.booleans(),
          capture=captures, required=st.booleans(), default=defaults)
    def register_argument(self, g, name, notations, base, capture, required, default):
        before = g.collection.get(name)
        value, error = tolerated(lambda: g.__singlet__(name, *notations, base=base, capture=capture,
                                                       required=required, default=default))
        assert error is not None or value is g
        member = self.registered(g, name, before)
        if isinstance(member, parsers.singlet):
            if error is None and g.base == name:
                assert g.__ispresent__ is member.__ispresent__
            return self.track_argument(member)
        return multiple()

    @rule(target=groups, g=groups, name=names, helptext=st.sampled_from(["", "h"]))
    def register_group(self, g, name, helptext):
        before = g.collection.get(name)
        value, error = tolerated(lambda: g.__singlets__(name, helptext=helptext))
        assert error is None and value is g
        child = self.registered(g, name, before)
        assert child.parent is g and child.reference == g.reference and child.__ispresent__ is False
        return self.track_group(child)

    def target(self, g, name):
        found, error = tolerated(lambda: g if g.name == name else g.__object__(name))
        return found

    @rule(g=groups, target_name=names, name=names, notations=notation_lists, capture=captures)
    def register_by_name(self, g, target_name, name, notations, capture):
        target = self.target(g, target_name)
        before = target.collection.get(name) if isinstance(target, parsers.singlets) else None
        value, error = tolerated(lambda: g.__register_singlet_for_this_singlets_object__(
            target_name, name, *notations, capture=capture))
        if isinstance(target, parsers.singlets):
            member = self.registered(target, name, before)
            if isinstance(member, parsers.singlet):
                self.track_argument(member)
        else:
            assert type(error) in (RuntimeError, RecursionError), error

    @rule(g=groups, target_name=names, name=names)
    def register_group_by_name(self, g, target_name, name):
        target = self.target(g, target_name)
        before = target.collection.get(name) if isinstance(target, parsers.singlets) else None
        value, error = tolerated(lambda: g.__register_singlets_for_this_singlets_object__(target_name, name))
        if isinstance(target, parsers.singlets):
            assert error is None, error
            child = self.registered(target, name, before)
            if child is not None:
                self.track_group(child)
        else:
            assert type(error) in (RuntimeError, RecursionError), error

    @rule(parent=groups, child=groups, name=names, allow_cycle=st.integers(0, 19))
    def nest(self, parent, child, name, allow_cycle):
        # Straight into the collection, as a host program may. A cycle makes
        # every later walk end in RecursionError, so few examples get one.
        if name == parent.base:
            return
        if self.reaches(child, parent) and allow_cycle:
            return
        parent.collection[name] = child
        if name not in self.order[id(parent)]:
            self.order[id(parent)].append(name)

    def reaches(self, start, goal, seen=None):
        seen = seen if seen is not None else set()
        if start is goal:
            return True
        if id(start) in seen:
            return False
        seen.add(id(start))
        return any(isinstance(m, parsers.singlets) and self.reaches(m, goal, seen)
                   for m in start.collection.values())

    # ------------------------------------------------------------ items

    @rule(arg=arguments, key=st.sampled_from(list(parsers.singlet.__attrs__) + ["bogus", "capture_type"]),
          value=ITEM_VALUES)
    def write_argument_item(self, arg, key, value):
        before = dict(vars(arg))
        _, error = tolerated(lambda: arg.__setitem__(key, value))
        if isinstance(error, AttributeError):
            # A refused write changes nothing at all.
            assert vars(arg) == before
        if error is None and key == "reference":
            self.shared.pop(id(arg), None)

    @rule(g=groups, key=st.sampled_from(list(parsers.singlets.__attrs__) + ["bogus"]),
          value=st.one_of(ITEM_VALUES, arguments))
    def write_group_item(self, g, key, value):
        before = dict(vars(g))
        collection_before = dict(g.collection)
        _, error = tolerated(lambda: g.__setitem__(key, value))
        if error is not None:
            assert type(error) is AttributeError
            assert vars(g) == before and g.collection == collection_before
        elif key == "reference":
            self.shared.pop(id(g), None)
        elif key == "base":
            self.base_replaced.discard(id(g))
            # The old base leaves the collection, the new one enters it.
            old = before["base"]
            if old is not None:
                self.order[id(g)].remove(old)
            if value.name not in self.order[id(g)]:
                self.order[id(g)].append(value.name)
            assert g.collection[value.name] is value and g.base == value.name

    @rule(obj=st.one_of(arguments, groups), key=st.sampled_from(
        sorted(set(parsers.singlet.__attrs__) | set(parsers.singlets.__attrs__) | {"bogus"})))
    def read_item(self, obj, key):
        value, error = tolerated(lambda: obj[key])
        if key not in type(obj).__attrs__:
            assert type(error) is AttributeError
            return
        assert error is None, error
        plain = key.replace("-", "_")
        if key in ("present", "notpresent", "notation", "index", "base"):
            return
        assert value is getattr(obj, plain, None)

    @rule(obj=st.one_of(arguments, groups), key=names)
    def delete_item(self, obj, key):
        _, error = tolerated(lambda: obj.__delitem__(key))
        assert type(error) is AttributeError

    @rule(arg=arguments, prop=st.sampled_from(["__present__", "__notpresent__", "__notation__", "__index__",
                                              "__usage__"]), how=st.sampled_from(["read", "write", "delete"]))
    def argument_property(self, arg, prop, how):
        call = {"read": lambda: getattr(arg, prop), "write": lambda: setattr(arg, prop, 1),
                "delete": lambda: delattr(arg, prop)}[how]
        value, error = tolerated(call)
        if how != "read":
            assert type(error) is AttributeError
        elif prop == "__usage__":
            assert error is not None or (value.startswith("[ ") and value.endswith(" ]"))

    # ---------------------------------------------------------- parsing

    @rule(arg=arguments, refs=st.lists(st.one_of(arguments, groups, st.just("junk")), max_size=3),
          capture=st.sampled_from([None, "auto", "single", "boolean", "other"]), raise_errors=st.booleans())
    def parse_argument(self, arg, refs, capture, raise_errors):
        value, error = tolerated(lambda: arg.__parse__(*refs, capture_type=capture, raise_errors=raise_errors))
        if error is None and not arg.__ispresent__:
            assert value is getattr(arg, "default", None)
        elif error is None:
            assert value is None or isinstance(value, (bool, str, tuple)), value

    @rule(g=groups, refs=st.lists(st.one_of(arguments, groups), max_size=2),
          order=st.one_of(st.none(), st.lists(st.one_of(names, st.tuples(names, names)), max_size=3)))
    def parse_group(self, g, refs, order):
        value, error = tolerated(lambda: g.__parse__(refs or [g], order))
        if error is None:
            if order:
                assert type(value) is tuple and len(value) == len(order)
            else:
                assert type(value) is dict and list(value) == list(g.collection)

    @rule(refs=st.lists(st.one_of(arguments, groups, st.none()), max_size=3), value=st.sampled_from(TOKENS),
          index=st.integers(-2, 8))
    def searches(self, refs, value, index):
        found, error = tolerated(lambda: parsers.singlet.__value_in_reference__(*refs, value=value))
        assert error is None or isinstance(error, RecursionError)
        if error is None:
            assert found is True or found is False
        indices, error = tolerated(lambda: parsers.singlet.__indices_of_reference__(*refs, index_to_check=index))
        if error is None:
            assert type(indices) is tuple and all(type(i) is int and i > index for i in indices)

    @rule(g=groups, name=names)
    def lookup(self, g, name):
        found, error = tolerated(lambda: g.__object__(name))
        if error is None:
            assert found is None or found.name == name

    # ------------------------------------------------------------- help

    @rule(g=groups, exit=st.sampled_from([False, True, 1]), acknowledgement=st.booleans(), usage=st.booleans())
    def group_help(self, g, exit, acknowledgement, usage):
        value, error = tolerated(lambda: g.__helptext__(exit, 3, acknowledgement, usage))
        if error is None:
            assert value is None and exit is not True

    @rule(arg=arguments, exit=st.booleans())
    def argument_help(self, arg, exit):
        value, error = tolerated(lambda: arg.__helptext__(exit, 3))
        assert (type(error) is SystemExit) == exit
        assert str(arg) == repr(arg)

    @rule(arg=arguments, raise_error=st.booleans())
    def presence_scan(self, arg, raise_error):
        _, error = tolerated(lambda: arg.__partial__(raise_error))
        if error is not None:
            assert raise_error or type(error) is SystemExit

    # ------------------------------------------------------- invariants

    @invariant()
    def records_are_intact(self):
        problems = []
        for arg in self.all_arguments:
            problems.extend(invariants.argument_problems(arg, f"argument {arg.name!r}"))
        for g in self.all_groups:
            problems.extend(invariants.group_problems(g, parsers, f"group {g.name!r}", base_member=False))
        assert not problems, "\n".join(problems)

    @invariant()
    def registrations_are_where_they_were_put(self):
        for g in self.all_groups:
            assert list(g.collection) == self.order[id(g)]
            if g.base is not None and g.base in g.collection and id(g) not in self.base_replaced:
                assert isinstance(g.collection[g.base], parsers.singlet)
        for member, reference in self.shared.values():
            assert member.reference == reference


CallSequences.TestCase.settings = settings(
    max_examples=EXAMPLES,
    stateful_step_count=30,
    deadline=None,
    derandomize=not ON_DEMAND,
    database=None,
    print_blob=True,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much, HealthCheck.data_too_large],
)
TestCallSequences = CallSequences.TestCase
TestCallSequences.pytestmark = [pytest.mark.slow]
