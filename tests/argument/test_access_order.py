"""An argument's constructor, presence scan, item access and text form read
and write its attributes as the pure-Python rendering does: the same
accesses, in the same order and number.

A subclass that logs its accesses shows them; with `reads` False it logs
only writes, so that its reads are still those of a class the extension may
read directly while its own `__setattr__` must see every write.
"""

import pytest

from tests.support.recording import BOTH, Fresh, accesses, fresh, outcome_of, record_of

MODES = pytest.mark.parametrize("reads", [True, False], ids=["reads", "writes"])

CONSTRUCTIONS = [
    {},
    {"capture": "boolean"},
    {"capture": "single", "reference": ["p", "-a", "x"]},
    {"required": True},
    {"required": True, "default": None},
    {"capture": "Auto"},
    {"application_version": "1"},
    {"help_notations": []},
    {"help_notations": Fresh("-?")},
    {"reference": Fresh("p", "-a")},
    {"reference": "p-a", "skip": -2},
    {"skip": "1"},
]


@MODES
@pytest.mark.parametrize("settings", CONSTRUCTIONS, ids=repr)
def test_construction(settings, reads):
    def scenario(module, singlet, singlets, log):
        kwargs = {"reference": ["p", "-b", "-a"]}
        kwargs.update({key: fresh(value) for key, value in settings.items()})
        return record_of(singlet("a", "-a", "--all", **kwargs))

    extension, reference = (accesses(module, scenario, reads) for module in BOTH)
    assert extension == reference


ITEM_WRITES = [
    ("notations", ("-b",)),
    ("notations", "-b"),
    ("reference", ["x", "-a", "y", "-a"]),
    ("reference", Fresh("-a")),
    ("capture-type", "boolean"),
    ("capture-type", "Auto"),
    ("required", True),
    ("help-notations", []),
    ("default", None),
    ("application-version", "2"),
    ("application-version", "2.0"),
    ("name", 5),
    ("present", True),
    ("bogus", 1),
    (5, 5),
]


@MODES
@pytest.mark.parametrize("key, value", ITEM_WRITES, ids=repr)
def test_item_write_and_rescan(key, value, reads):
    def scenario(module, singlet, singlets, log):
        a = singlet("a", "-a", reference=["p", "-a", "x"], capture="single")
        log.append("written")
        return outcome_of(a.__setitem__, key, fresh(value)), record_of(a)

    extension, reference = (accesses(module, scenario, reads) for module in BOTH)
    assert extension == reference


@MODES
def test_item_reads_scan_and_text_form(reads):
    def scenario(module, singlet, singlets, log):
        a = singlet("a", "-a", "-b", reference=["p", "-b"], required=True, default=3)
        log.append("built")
        keys = ["name", "notations", "capture-type", "default", "present", "notpresent", "auto-help", "bogus", 5]
        read = [outcome_of(a.__getitem__, key) for key in keys]
        log.append("read")
        a.reference = ["q"]
        del a.default
        scans = [outcome_of(a.__partial__, raise_error=False), outcome_of(a.__partial__)]
        return read, scans, str(a), repr(a), record_of(a)

    extension, reference = (accesses(module, scenario, reads) for module in BOTH)
    assert extension == reference
