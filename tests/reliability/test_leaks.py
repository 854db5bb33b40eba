"""Leaks: every public operation, on its success and its error paths, run
many times, leaves the count of allocated blocks and the reference counts of
the objects it was given where they were.

Blocks are those of the interpreter's small-object allocator, so under
PYTHONMALLOC=malloc (the sanitizer run) only the reference counts speak.
"""

import gc
import io
import sys

import pytest

from tamsel.exceptions import ArgumentError, ParameterError, ParseError
from tests.support.hostile import NullOutput

WARMUP = 50
REPEAT = 200
WINDOWS = 3
# Growth allowed over REPEAT calls: a leak of one block or one reference per
# call shows as REPEAT in every window. Free lists and caches also grow while
# they fill, but not in every window, so the smallest growth of the windows
# is what is judged.
BLOCK_BOUND = 20
REF_BOUND = 5


def argument(p, *notations, argv=("-x", "v", "-f", "a", "b", "-o"), **kw):
    return p.singlet("n", *notations, reference=list(argv), skip=0, **kw)


def tree(p, argv=("-x", "v", "-f", "a", "b", "-k", "-o"), **kw):
    kw.setdefault("application_name", "app")
    g = p.singlets("g", reference=list(argv), skip=0, help_notations=("--help", "-h"), **kw)
    g.__singlet__("b", "-x", base=True, capture="single", helptext="base")
    g.__singlet__("f", "-f", "--files", capture="auto", helptext="files")
    g.__singlet__("o", "-o", capture="boolean")
    g.__singlets__("c", helptext="child")
    g.__register_singlet_for_this_singlets_object__("c", "k", "-k", base=True, capture="boolean")
    return g


# Each case: name -> factory(p) returning (call, expected error or None,
# objects whose reference counts must not grow).
CASES = {}


def case(name, error=None):
    def register(factory):
        CASES[name] = (factory, error)
        return factory

    return register


# ------------------------------------------------------------- singlet

GOOD_ARGUMENT = dict(capture="single", helptext="h", required=False, default="d", reference=["-n", "v"], skip=0,
                     auto_help=False, help_notations=("--help",), application_name="app",
                     application_version="1.0", application_description="desc")

ARGUMENT_STEPS = [
    ("name", 5), ("notations", None), ("capture", "Auto"), ("helptext", 1), ("required", 1),
    ("reference", ["a", 1]), ("skip", "1"), ("auto_help", 1), ("help_notations", [1]),
    ("application_name", 1), ("application_version", "1"), ("application_description", 1),
]


@case("singlet() success")
def _(p):
    name, notation, default, ref = "nm", "-n", object(), ["-n", "v"]
    kw = dict(GOOD_ARGUMENT, default=default, reference=ref)
    return (lambda: p.singlet(name, notation, **kw)), [name, notation, default, ref]


for _step, _bad in ARGUMENT_STEPS:
    @case(f"singlet() invalid {_step}", ParameterError)
    def _(p, step=_step, bad=_bad):
        kw = dict(GOOD_ARGUMENT)
        notations = ("-n",)
        if step == "name":
            args = (bad,)
        elif step == "notations":
            args = ("n", "-n", bad)
        else:
            args = ("n", *notations)
            kw[step] = bad
        return (lambda: p.singlet(*args, **kw)), [kw.get(step, bad)]


@case("singlet() required and absent", ArgumentError)
def _(p):
    ref = ["x"]
    return (lambda: p.singlet("n", "-n", required=True, reference=ref, skip=0)), [ref]


@case("singlet() automatic help", SystemExit)
def _(p):
    ref = ["-n", "--help"]
    return (lambda: p.singlet("n", "-n", auto_help=True, reference=ref, skip=0)), [ref]


@case("singlet() reference that cannot be sliced", TypeError)
def _(p):
    ref = {"-n", "v"}
    return (lambda: p.singlet("n", "-n", reference=ref, skip=0)), [ref]


@case("singlet() bad call", TypeError)
def _(p):
    return (lambda: p.singlet("n", bogus=1)), []


for _key in ["name", "notations", "capture-type", "helptext", "default", "required", "reference", "auto-help",
             "help-notations", "application-name", "application-version", "application-description",
             "present", "notation", "notpresent", "index"]:
    @case(f"singlet[{_key}] read")
    def _(p, key=_key):
        arg = argument(p, "-f", capture="auto")
        return (lambda: arg[key]), [arg, key]


@case("singlet[unknown] read", AttributeError)
def _(p):
    arg, key = argument(p, "-f"), "nope"
    return (lambda: arg[key]), [arg, key]


ARGUMENT_WRITES = [
    ("name", "m", 5), ("notations", ["-f", "-g"], "-f"), ("capture-type", "single", "Auto"),
    ("helptext", "h", 5), ("default", object(), None), ("required", True, 1),
    ("reference", ["-f", "z"], "abc"), ("auto-help", True, 1), ("help-notations", ["-?"], [1]),
    ("application-name", "a", 1), ("application-version", "2.0", "2"), ("application-description", "d", 1),
]

for _key, _good, _bad in ARGUMENT_WRITES:
    @case(f"singlet[{_key}] write")
    def _(p, key=_key, good=_good):
        arg = argument(p, "-f", capture="auto", default=())
        return (lambda: arg.__setitem__(key, good)), [arg, key, good]

    if _key != "default":
        @case(f"singlet[{_key}] invalid write", AttributeError)
        def _(p, key=_key, bad=_bad):
            arg = argument(p, "-f")
            return (lambda: arg.__setitem__(key, bad)), [arg, key, bad]


@case("singlet[present] write refused", AttributeError)
def _(p):
    arg = argument(p, "-f")
    return (lambda: arg.__setitem__("present", True)), [arg]


@case("singlet[reference] write, then required check", ArgumentError)
def _(p):
    arg = argument(p, "-f", required=True)
    ref = ["x"]
    return (lambda: arg.__setitem__("reference", ref)), [arg, ref]


@case("del singlet[name]", AttributeError)
def _(p):
    arg = argument(p, "-f")
    return (lambda: arg.__delitem__("name")), [arg]


@case("str and repr of singlet")
def _(p):
    arg = argument(p, "-f", "--files")
    return (lambda: (str(arg), repr(arg))), [arg]


for _prop in ["__present__", "__notpresent__", "__notation__", "__index__", "__usage__"]:
    @case(f"singlet.{_prop} read")
    def _(p, prop=_prop):
        args = [argument(p, "-f"), argument(p, "-q", "-r", capture="single"), argument(p, "-x", capture="boolean")]
        return (lambda: [getattr(a, prop) for a in args]), args

    @case(f"singlet.{_prop} write", AttributeError)
    def _(p, prop=_prop):
        arg, value = argument(p, "-f"), object()
        return (lambda: setattr(arg, prop, value)), [arg, value]

    @case(f"del singlet.{_prop}", AttributeError)
    def _(p, prop=_prop):
        arg = argument(p, "-f")
        return (lambda: delattr(arg, prop)), [arg]


for _how in ["read", "write", "delete"]:
    @case(f"singlet.__readonly__ {_how}", AttributeError)
    def _(p, how=_how):
        arg = argument(p, "-f")
        call = {"read": lambda: arg.__readonly__, "write": lambda: setattr(arg, "__readonly__", 1),
                "delete": lambda: delattr(arg, "__readonly__")}[how]
        return call, [arg]


@case("singlet.__version_format_checker__")
def _(p):
    good, bad = "1.0", 1.0
    check = p.singlet.__version_format_checker__
    return (lambda: (check(good), check(bad), check("x"))), [good, bad]


@case("singlet.__helptext__ without exit")
def _(p):
    arg = argument(p, "-f", "--files", helptext="files")
    return (lambda: arg.__helptext__(False)), [arg]


@case("singlet.__helptext__ with exit", SystemExit)
def _(p):
    arg, code = argument(p, "-f"), 3
    return (lambda: arg.__helptext__(True, code)), [arg]


@case("singlet.__partial__")
def _(p):
    arg = argument(p, "-f", "-x", capture="auto", auto_help=True)
    return (lambda: arg.__partial__()), [arg]


@case("singlet.__partial__ required", ArgumentError)
def _(p):
    arg = argument(p, "-q", required=True, default=None)
    del arg.default
    return (lambda: arg.__partial__()), [arg]


@case("singlet.__value_in_reference__")
def _(p):
    g = tree(p)
    arg, stranger = g.collection["f"], object()
    search = p.singlet.__value_in_reference__
    return (lambda: (search(stranger, arg, g, value="-k"), search(g, value="zz"))), [g, arg, stranger]


@case("singlet.__value_in_reference__ without value", TypeError)
def _(p):
    g = tree(p)
    return (lambda: p.singlet.__value_in_reference__(g)), [g]


@case("singlet.__indices_of_reference__")
def _(p):
    g = tree(p)
    arg = g.collection["f"]
    search = p.singlet.__indices_of_reference__
    return (lambda: (search(arg, g, arg, index_to_check=-1), search(g, index_to_check=99))), [g, arg]


PARSES = [
    # (name, notations, argv, settings, parse keywords, reference objects, error)
    ("absent with default", ("-q",), ["a"], {"default": "d"}, {}, "self", None),
    ("absent without default", ("-q",), ["a"], {}, {}, "self", None),
    ("boolean", ("-f",), ["-f"], {"capture": "boolean"}, {}, "self", None),
    ("single", ("-f",), ["-f", "v"], {"capture": "single"}, {}, "self", None),
    ("single without references", ("-f",), ["-f", "v"], {"capture": "single"}, {}, "none", ParseError),
    ("single without references, quiet", ("-f",), ["-f", "v"], {"capture": "single"},
     {"raise_errors": False}, "none", None),
    ("single at the end", ("-f",), ["-f"], {"capture": "single"}, {}, "self", ParseError),
    ("single before a notation", ("-f", "-g"), ["-f", "-g"], {"capture": "single"}, {}, "self", ParseError),
    ("single before a notation, quiet", ("-f", "-g"), ["-f", "-g"], {"capture": "single"},
     {"raise_errors": False}, "self", None),
    ("auto, several", ("-f",), ["-f", "a", "b"], {}, {}, "self", None),
    ("auto, one", ("-f",), ["-f", "a"], {}, {}, "self", None),
    ("auto without references", ("-f",), ["-f", "a"], {}, {}, "none", ParseError),
    ("auto without references, quiet", ("-f",), ["-f", "a", "b"], {}, {"raise_errors": False}, "none", None),
    ("auto without values", ("-f",), ["-f"], {}, {}, "self", ParseError),
    ("auto over a str reference", ("-f",), "x-fab", {}, {}, "self", None),
    ("other capture type", ("-f",), ["-f", "a"], {}, {"capture_type": "other"}, "self", None),
]

for _name, _notations, _argv, _settings, _keywords, _refs, _error in PARSES:
    @case(f"singlet.__parse__ {_name}", _error)
    def _(p, notations=_notations, argv=_argv, settings=_settings, keywords=_keywords, refs=_refs):
        arg = p.singlet("n", *notations, reference=argv if isinstance(argv, str) else list(argv), skip=0,
                        **settings)
        other = p.singlet("o", "-o", reference=arg.reference, skip=0)
        objects = (arg, other) if refs == "self" else ()
        return (lambda: arg.__parse__(*objects, **keywords)), [arg, other]


# ------------------------------------------------------------ singlets

GOOD_GROUP = dict(parent=None, helptext="h", reference=["-x"], skip=0, auto_help=False, help_notations=("-h",),
                  application_name="app", application_version="1.0", application_description="d")

GROUP_STEPS = [
    ("name", 5), ("helptext", 1), ("reference", ["a", 1]), ("skip", "1"), ("auto_help", 1),
    ("help_notations", [1]), ("application_name", 1), ("application_version", "1"),
    ("application_description", 1), ("parent", 5),
]


@case("singlets() success")
def _(p):
    parent, ref = p.singlets("p", reference=[], skip=0), ["-x", "v"]
    kw = dict(GOOD_GROUP, parent=parent, reference=ref)
    return (lambda: p.singlets("g", **kw)), [parent, ref]


for _step, _bad in GROUP_STEPS:
    @case(f"singlets() invalid {_step}", ParameterError)
    def _(p, step=_step, bad=_bad):
        kw = dict(GOOD_GROUP)
        if step == "name":
            return (lambda: p.singlets(bad, **kw)), []
        kw[step] = bad
        return (lambda: p.singlets("g", **kw)), [bad]


for _key in ["name", "parent", "helptext", "reference", "auto-help", "help-notations", "application-name",
             "application-version", "application-description", "collection", "present", "notpresent", "base"]:
    @case(f"singlets[{_key}] read")
    def _(p, key=_key):
        g = tree(p)
        return (lambda: g[key]), [g, key]


@case("singlets[unknown] read", AttributeError)
def _(p):
    g = tree(p)
    return (lambda: g["nope"]), [g]


GROUP_WRITES = [
    ("name", "h", 5), ("parent", None, 5), ("helptext", "t", 5), ("reference", ["-x"], 5),
    ("auto-help", True, 1), ("help-notations", ["-?"], [1]), ("application-name", "a", 1),
    ("application-version", "2.0", 2.0), ("application-description", "d", 1), ("base", "member", "x"),
]

for _key, _good, _bad in GROUP_WRITES:
    @case(f"singlets[{_key}] write")
    def _(p, key=_key, good=_good):
        g = tree(p)
        value = p.singlet("new", "-x", reference=g.reference, skip=0) if good == "member" else good
        return (lambda: g.__setitem__(key, value)), [g, value]

    @case(f"singlets[{_key}] invalid write", AttributeError)
    def _(p, key=_key, bad=_bad):
        g = tree(p)
        return (lambda: g.__setitem__(key, bad)), [g, bad]


@case("singlets[collection] write refused", AttributeError)
def _(p):
    g = tree(p)
    return (lambda: g.__setitem__("collection", {})), [g]


@case("del singlets[name]", AttributeError)
def _(p):
    g = tree(p)
    return (lambda: g.__delitem__("name")), [g]


for _prop in ["__readonly__", "__base__"]:
    for _how in ["read", "write", "delete"]:
        @case(f"singlets.{_prop} {_how}", None if (_prop, _how) == ("__base__", "read") else AttributeError)
        def _(p, prop=_prop, how=_how):
            g = tree(p)
            call = {"read": lambda: getattr(g, prop), "write": lambda: setattr(g, prop, 1),
                    "delete": lambda: delattr(g, prop)}[how]
            return call, [g]


@case("singlets.__singlet__ member and base")
def _(p):
    name, notation = "m", "-m"

    def call():
        g = p.singlets("g", reference=["-x", "-m"], skip=0)
        g.__singlet__("b", "-x", base=True, required=True)
        g.__singlet__(name, notation, capture="boolean", required=True)

    return call, [name, notation]


@case("singlets.__singlet__ base not a bool", ParameterError)
def _(p):
    g = tree(p)
    return (lambda: g.__singlet__("m", "-m", base="yes")), [g]


@case("singlets.__singlet__ second base", RuntimeError)
def _(p):
    g = tree(p)
    return (lambda: g.__singlet__("m", "-m", base=True)), [g]


@case("singlets.__singlet__ invalid member", ParameterError)
def _(p):
    g = tree(p)
    return (lambda: g.__singlet__("m", 5)), [g]


@case("singlets.__singlet__ required base absent", ArgumentError)
def _(p):
    ref = ["a"]
    return (lambda: p.singlets("g", reference=ref, skip=0).__singlet__("b", "-b", base=True, required=True)), [ref]


@case("singlets.__singlet__ mandatory member missing", ArgumentError)
def _(p):
    g = tree(p)
    return (lambda: g.__singlet__("m", "-m", required=True)), [g]


@case("singlets.__singlets__")
def _(p):
    g, name = tree(p), "sub"
    return (lambda: g.__singlets__(name, helptext="t")), [g, name]


@case("singlets.__singlets__ invalid", ParameterError)
def _(p):
    g = tree(p)
    return (lambda: g.__singlets__("sub", parent=5)), [g]


@case("singlets.__helptext__ without exit")
def _(p):
    g = tree(p)
    g.__singlets__("nested")
    g.__register_singlet_for_this_singlets_object__("nested", "nb", "-nb", base=True)
    return (lambda: g.__helptext__(False)), [g]


@case("singlets.__helptext__ with exit", SystemExit)
def _(p):
    g = tree(p)
    return (lambda: g.__helptext__(True, 4)), [g]


@case("singlets.__helptext__ without base", ArgumentError)
def _(p):
    g = p.singlets("g", reference=[], skip=0)
    return (lambda: g.__helptext__(False)), [g]


@case("singlets.__helptext__ child without base", ArgumentError)
def _(p):
    g = tree(p)
    g.__singlets__("bare")
    return (lambda: g.__helptext__(False)), [g]


@case("singlets.__parse__ full")
def _(p):
    g = tree(p)
    refs = [g]
    return (lambda: g.__parse__(refs)), [g, refs]


@case("singlets.__parse__ ordered")
def _(p):
    g = tree(p)
    order = ["o", ("c", "k"), ("c",), "b", "f"]
    return (lambda: g.__parse__((g,), order)), [g, order]


for _label, _order in [("unknown", ["zz"]), ("tuple for an argument", [("b",)]), ("plain group name", ["c"]),
                       ("unknown tuple", [("zz", "k")])]:
    @case(f"singlets.__parse__ order {_label}", ParseError)
    def _(p, order=_order):
        g = tree(p)
        return (lambda: g.__parse__([g], order)), [g, order]


@case("singlets.__parse__ member error", ParseError)
def _(p):
    g = tree(p, argv=("-x", "v", "-f", "-k"))
    return (lambda: g.__parse__([g])), [g]


@case("singlets.__parse__ automatic help", SystemExit)
def _(p):
    g = tree(p, argv=("-x", "v", "-f", "a", "-o", "-h"), auto_help=True)
    return (lambda: g.__parse__([g])), [g]


@case("singlets.__object__")
def _(p):
    g, name, missing = tree(p), "k", "zz"
    return (lambda: (g.__object__(name), g.__object__(missing))), [g, name, missing]


@case("singlets.__register_singlet_for_this_singlets_object__")
def _(p):
    g = tree(p)
    return (lambda: g.__register_singlet_for_this_singlets_object__("c", "z", "-z", default=None)), [g]


@case("singlets.__register_singlet_for_this_singlets_object__ unknown", RuntimeError)
def _(p):
    g = tree(p)
    return (lambda: g.__register_singlet_for_this_singlets_object__("f", "z", "-z")), [g]


@case("singlets.__register_singlets_for_this_singlets_object__")
def _(p):
    g = tree(p)
    return (lambda: g.__register_singlets_for_this_singlets_object__("c", "cc", "t")), [g]


@case("singlets.__register_singlets_for_this_singlets_object__ unknown", RuntimeError)
def _(p):
    g = tree(p)
    return (lambda: g.__register_singlets_for_this_singlets_object__("zz", "cc")), [g]


# ---------------------------------------------------------------- tests


@pytest.fixture(autouse=True, scope="module")
def frozen_heap():
    """The test runner's heap, moved out of the collector's reach.

    Every window below collects twice; without this each collection walks
    every object the runner made so far, which costs far more than the calls
    being measured. Frozen objects still count as allocated blocks, so the
    measure is unchanged; they are handed back to the collector afterwards.
    """
    gc.collect()
    gc.freeze()
    yield
    gc.unfreeze()


def growth(call, error, watched):
    """Smallest growth of allocated blocks, and of each watched object's
    reference count, over WINDOWS runs of REPEAT calls."""

    def once():
        if error is None:
            call()
            return
        try:
            call()
        except error:
            pass
        else:
            raise AssertionError(f"expected {error.__name__}")

    for _ in range(WARMUP):
        once()
    blocks, refs = [], []
    for _ in range(WINDOWS):
        gc.collect()
        refs_before = [sys.getrefcount(obj) for obj in watched]
        blocks_before = sys.getallocatedblocks()
        for _ in range(REPEAT):
            once()
        gc.collect()
        blocks.append(sys.getallocatedblocks() - blocks_before)
        refs.append([sys.getrefcount(obj) - before for obj, before in zip(watched, refs_before, strict=True)])
    return min(blocks), [min(column) for column in zip(*refs, strict=True)]


@pytest.mark.parametrize("name", list(CASES))
def test_repeated_operation_does_not_grow(parsers, monkeypatch, name):
    factory, error = CASES[name]
    monkeypatch.setattr(sys, "stdout", NullOutput())
    call, watched = factory(parsers)
    blocks, refs = growth(call, error, watched)
    assert blocks <= BLOCK_BOUND, f"{blocks} blocks more after {REPEAT} calls"
    assert all(r <= REF_BOUND for r in refs), f"reference counts grew by {refs} after {REPEAT} calls"


def test_the_measure_sees_a_leak(parsers, monkeypatch):
    # The harness itself: a call that keeps one object and one reference per
    # run must be caught.
    monkeypatch.setattr(sys, "stdout", io.StringIO())
    kept = []
    token = object()
    blocks, refs = growth(lambda: kept.append((token, [])), None, [token])
    assert blocks > BLOCK_BOUND or sys.getallocatedblocks() == 0
    assert refs[0] >= REPEAT
