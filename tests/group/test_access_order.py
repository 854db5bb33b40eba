"""A group's constructor, item access, registration and registration by name
read and write attributes as the pure-Python rendering does: the same
accesses, in the same order and number, on the group and on the members it
builds (see tests/argument/test_access_order.py)."""

import sys

import pytest

from tests.support.recording import BOTH, accesses, outcome_of, record_of

MODES = pytest.mark.parametrize("reads", [True, False], ids=["reads", "writes"])


def members(group):
    """The members' records, read without logging."""
    collection = object.__getattribute__(group, "__dict__")["collection"]
    return [(name, record_of(member)) for name, member in collection.items()]


@MODES
def test_construction_and_item_access(reads):
    def scenario(module, singlet, singlets, log):
        g = singlets("g", reference=["p", "-a"], application_name="app", help_notations=iter(["-h"]))
        outcomes = [outcome_of(singlets, "h", parent=5), outcome_of(singlets, 5, parent=5)]
        h = singlets("h", parent=g, reference="abc", skip=True)
        log.append("built")
        writes = [
            ("parent", h), ("parent", 5), ("reference", "abc"), ("help-notations", iter(["-x"])),
            ("application-version", 2.0), ("application-version", "2.0"), ("collection", {}),
            ("auto-help", True), ("base", "x"), ("notpresent", 1), ("bogus", 1), (5, 5),
        ]
        outcomes += [outcome_of(g.__setitem__, key, value) for key, value in writes]
        log.append("written")
        keys = ["present", "notpresent", "base", "auto-help", "name", "bogus", 5]
        outcomes += [outcome_of(g.__getitem__, key) for key in keys]
        outcomes.append(outcome_of(g.__delitem__, "name"))
        return outcomes, record_of(g), record_of(h)

    extension, reference = (accesses(module, scenario, reads) for module in BOTH)
    assert extension == reference


@MODES
def test_registration(reads):
    def scenario(module, singlet, singlets, log):
        g = singlets("g", reference=["commit", "-m", "msg"], application_name="app")
        outcomes = [
            outcome_of(g.__singlet__, "early", "-e", required=True),
            outcome_of(g.__singlet__, "x", "-x", base="yes"),
            outcome_of(g.__singlet__, "commit", "-q", base=True, required=True),
            outcome_of(g.__singlet__, "commit", "commit", base=True),
            outcome_of(g.__singlet__, "again", "again", base=True),
            outcome_of(g.__singlet__, "bad", 5),
            outcome_of(g.__singlet__, "all", "-a", "--all", required=True),
            outcome_of(g.__singlet__, "message", "-m", capture="single", required=True),
            outcome_of(g.__singlet__, "message", "-m", capture="boolean"),
        ]
        log.append("members")
        outcomes.append(outcome_of(g.__singlets__, "sub", helptext="the sub"))
        outcomes.append(outcome_of(g.__singlets__, "other", parent=5))
        g["base"] = singlet("new", "-n", reference=[])
        return outcomes, record_of(g), members(g)

    extension, reference = (accesses(module, scenario, reads) for module in BOTH)
    assert extension == reference


@MODES
def test_registration_by_name(reads):
    def scenario(module, singlet, singlets, log):
        g = singlets("g", reference=["-f", "x"], application_name="app")
        g.__register_singlets_for_this_singlets_object__("g", "sub")
        g.__register_singlets_for_this_singlets_object__("sub", "leaf", "the leaf")
        g.__register_singlet_for_this_singlets_object__("g", "top", "-t")
        log.append("registered")
        outcomes = [
            outcome_of(g.__register_singlet_for_this_singlets_object__, "leaf", "file", "-f", capture="single"),
            outcome_of(g.__register_singlet_for_this_singlets_object__, "top", "x", "-x"),
            outcome_of(g.__register_singlets_for_this_singlets_object__, "nowhere", "c"),
            outcome_of(g.__register_singlets_for_this_singlets_object__, 5, "c"),
        ]
        leaf = g.collection["sub"].collection["leaf"]
        return outcomes, members(g), members(leaf)

    extension, reference = (accesses(module, scenario, reads) for module in BOTH)
    assert extension == reference


@pytest.mark.parametrize("notations", [("-q",), (5,)], ids=["required base absent", "bad notation"])
def test_failed_member_build_restores_base_while_its_error_is_handled(notations):
    # The group's base is restored for any failed member (base or not), with
    # the member's error as the one being handled, so that an error raised by
    # the restoring assignment is chained to it.
    def outcome(module):
        class Group(module.singlets):
            failing = False

            def __setattr__(self, name, value):
                if self.failing and name == "base" and value is None:
                    raise KeyError(f"base {value!r} while handling {sys.exception()!r}")
                super().__setattr__(name, value)

        g = Group("g", reference=["x"], skip=0)
        first = outcome_of(g.__singlet__, "a", *notations, base=True, required=True)
        g.failing = True
        try:
            g.__singlet__("b", *notations, base=True, required=True)
        except KeyError as exc:
            second = (repr(exc), repr(exc.__context__), exc.__suppress_context__)
        return first, record_of(g), second, sys.exception()

    extension, reference = (outcome(module) for module in BOTH)
    assert extension == reference
