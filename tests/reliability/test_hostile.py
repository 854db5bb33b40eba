"""Hostile inputs: whatever a Python program hands the extension, each call
ends in a Python exception or its normal result, never a crash or a hang,
and the objects it touched stay usable."""

import sys
import time

import pytest

from tamsel.exceptions import ArgumentError, ParameterError, ParseError
from tests.support.hostile import Halfway, Hostile, RaisingIter, RaisingNext, Unprintable, UnprintableStr

# ---------------------------------------------------------------- helpers


class Trap(str):
    """A str that misbehaves only while armed.

    ``mode`` 'eq' / 'hash' makes comparison / hashing raise; 'clear',
    'extend' and 'replace' mutate ``target`` (a list) from inside a
    comparison, so the container being scanned changes under the scan.
    """

    mode = None
    target = None
    calls = 0

    def __eq__(self, other):
        mode = Trap.mode
        if mode is not None:
            Trap.calls += 1
        if mode == "eq":
            raise ValueError("trap")
        target = Trap.target
        if target is not None and Trap.calls < 5000:
            if mode == "clear":
                target.clear()
            elif mode == "extend":
                target.extend(["-x", "junk"])
            elif mode == "replace":
                target[:] = ["junk", "-k", "-x"]
        return str.__eq__(self, other)

    def __ne__(self, other):
        result = self.__eq__(other)
        return result if result is NotImplemented else not result

    def __hash__(self):
        if Trap.mode == "hash":
            raise ValueError("trap")
        return str.__hash__(self)


@pytest.fixture
def trap():
    yield Trap
    Trap.mode = Trap.target = None
    Trap.calls = 0


def T(*texts):
    return [Trap(t) for t in texts]


def trapped_tree(parsers, argv=("-x", "v", "-f", "a", "b", "-k", "--help"), **settings):
    """The tree of ``make_tree`` with a Trap in every name, notation, help
    notation and token."""
    settings.setdefault("application_name", "app")
    g = parsers.singlets(Trap("g"), reference=T(*argv), skip=0, help_notations=T("--help"),
                         auto_help=True, **settings)
    g.__singlet__(Trap("b"), Trap("-x"), base=True, capture="single")
    g.__singlet__(Trap("f"), *T("-f", "--files"), capture="auto")
    g.__singlets__(Trap("c"))
    g.__register_singlet_for_this_singlets_object__(Trap("c"), Trap("k"), Trap("-k"), base=True,
                                                    capture="boolean")
    return g


def no_system_error(result):
    kind, value = result
    assert not (kind == "raised" and isinstance(value, SystemError)), value


# ----------------------------------------------- str subclasses that raise

# Operations over the trapped tree, and whether each one must compare or
# hash a Trap by value (so an armed trap must surface as its ValueError).
TREE_OPS = {
    "parse": (lambda p, g, f: g.__parse__([g]), {"eq", "hash"}),
    "ordered parse": (lambda p, g, f: g.__parse__([g], order=[Trap("f"), (Trap("c"), Trap("k"))]), {"eq", "hash"}),
    "help": (lambda p, g, f: g.__helptext__(False), {"eq", "hash"}),
    "lookup": (lambda p, g, f: g.__object__(Trap("k")), {"eq"}),
    "value search": (lambda p, g, f: p.singlet.__value_in_reference__(g, value=Trap("-k")), {"eq"}),
    "item read": (lambda p, g, f: f[Trap("notations")], {"eq"}),
    "item write": (lambda p, g, f: f.__setitem__(Trap("reference"), T("-f", "x")), {"eq"}),
    "group item read": (lambda p, g, f: g[Trap("base")], {"eq", "hash"}),
    "presence scan": (lambda p, g, f: f.__partial__(), {"eq"}),
    "register in child": (
        lambda p, g, f: g.__register_singlet_for_this_singlets_object__(Trap("c"), Trap("z"), Trap("-z")),
        {"eq", "hash"},
    ),
    "register group in child": (
        lambda p, g, f: g.__register_singlets_for_this_singlets_object__(Trap("c"), Trap("zz")),
        {"eq", "hash"},
    ),
    # Positions and text forms need no comparison at all.
    "index search": (lambda p, g, f: p.singlet.__indices_of_reference__(g, index_to_check=0), set()),
    "usage": (lambda p, g, f: f.__usage__, set()),
    "text form": (lambda p, g, f: str(f), set()),
}


@pytest.mark.parametrize("mode", ["eq", "hash"])
@pytest.mark.parametrize("op", list(TREE_OPS))
def test_raising_str_subclass_surfaces_its_error(parsers, trap, outcome, sound, mode, op):
    g = trapped_tree(parsers)
    f = g.collection["f"]
    call, raises_in = TREE_OPS[op]
    trap.mode = mode
    kind, value = outcome(call, parsers, g, f)
    trap.mode = None
    if mode in raises_in:
        assert kind == "raised" and type(value) is ValueError and value.args == ("trap",), value
    else:
        assert kind == "returned", value
    sound(g)


@pytest.mark.parametrize(
    "build, raising_modes",
    [
        pytest.param(lambda p: p.singlet("n", Trap("-x"), reference=["a", "-x"], skip=0), {"eq"},
                     id="argument notation"),
        pytest.param(lambda p: p.singlet("n", "-x", reference=T("a", "-x"), skip=0), {"eq"},
                     id="argument reference"),
        pytest.param(lambda p: p.singlet("n", "-x", capture=Trap("single"), reference=[], skip=0), {"eq"},
                     id="capture"),
        # The base name is compared with itself by value (no identity
        # shortcut) and is a new dict key.
        pytest.param(lambda p: p.singlets("g", reference=[], skip=0).__singlet__(Trap("b"), "-x", base=True),
                     {"eq", "hash"}, id="base name"),
        pytest.param(lambda p: p.singlets("g", reference=[], skip=0).__singlets__(Trap("c")), {"hash"},
                     id="child name"),
    ],
)
@pytest.mark.parametrize("mode", ["eq", "hash"])
def test_raising_str_subclass_in_construction(parsers, trap, build, raising_modes, mode):
    trap.mode = mode
    try:
        if mode in raising_modes:
            with pytest.raises(ValueError, match="trap") as info:
                build(parsers)
            assert info.value.args == ("trap",)
        else:
            build(parsers)
    finally:
        trap.mode = None


# ------------------------------------ mutating the list under the scan


def lists_of(g, which):
    """The list objects a scan or search walks, by role."""
    f = g.collection["f"]
    if which == "reference":
        return g.reference
    if which == "notations":
        f["notations"] = T("-f", "--files")
        return f.notations
    if which == "help notations":
        g.help_notations = T("--help", "-h")
        return g.help_notations
    raise AssertionError(which)


MUTATING_OPS = {
    "parse": lambda p, g: g.__parse__([g]),
    "ordered parse": lambda p, g: g.__parse__([g], order=[Trap("f"), Trap("b")]),
    "help": lambda p, g: g.__helptext__(False),
    "value search": lambda p, g: p.singlet.__value_in_reference__(g, value=Trap("--files")),
    "argument parse": lambda p, g: g.collection["f"].__parse__(g, capture_type="single"),
    "presence scan": lambda p, g: g.collection["f"].__partial__(),
    "reference write": lambda p, g: g.collection["f"].__setitem__("reference", g.reference),
    "register": lambda p, g: g.__singlet__(Trap("z"), Trap("-f"), Trap("-k")),
}


@pytest.mark.parametrize("mutation", ["clear", "extend", "replace"])
@pytest.mark.parametrize("which", ["reference", "notations", "help notations"])
@pytest.mark.parametrize("op", list(MUTATING_OPS))
def test_list_mutated_during_scan(parsers, trap, outcome, sound, mutation, which, op):
    g = trapped_tree(parsers)
    trap.target = lists_of(g, which)
    trap.mode = mutation
    result = outcome(MUTATING_OPS[op], parsers, g)
    trap.mode = None
    no_system_error(result)
    # The records must still describe the (changed) lists once rescanned.
    for member in g.collection.values():
        if isinstance(member, parsers.singlet):
            member.__partial__(False)
    sound(g)


def test_attribute_keys_mutated_during_key_lookup(parsers, trap, outcome):
    class Listed(parsers.singlet):
        __attrs__ = list(parsers.singlet.__attrs__)

    arg = Listed("n", "-x", reference=["-x"], skip=0)
    for mutation in ("clear", "extend", "replace"):
        trap.target = Listed.__attrs__
        trap.mode = mutation
        for call in (lambda: arg[Trap("name")], lambda: arg.__setitem__(Trap("name"), "m")):
            no_system_error(outcome(call))
        trap.mode = None
        Listed.__attrs__[:] = parsers.singlet.__attrs__
    assert arg["name"] in ("n", "m")


# ------------------------------------------------ iterables that misbehave


RAISING_ITERABLES = {
    # Names of the tree's members, so that an order gets as far as the failure.
    "raises half-way": lambda: Halfway(["b", "f", "b"], 2, exc=LookupError("half")),
    "__iter__ raises": RaisingIter,
    "__next__ raises": RaisingNext,
}

VALIDATED = {
    # (call, exception class, message) for an iterable that yields a non-str
    # late: the validation must still find it.
    "argument reference": (lambda p, it: p.singlet("n", reference=it, skip=0), ParameterError,
                           ParameterError.__iterablerror__.format("reference")),
    "argument help notations": (lambda p, it: p.singlet("n", reference=[], skip=0, help_notations=it),
                                ParameterError, ParameterError.__iterablerror__.format("help-notations")),
    "group reference": (lambda p, it: p.singlets("g", reference=it, skip=0), ParameterError,
                        ParameterError.__iterablerror__.format("reference")),
    "group help notations": (lambda p, it: p.singlets("g", reference=[], skip=0, help_notations=it),
                             ParameterError, ParameterError.__iterablerror__.format("help-notations")),
}

WRITTEN = {
    # (object, key, message) for item writes that validate an iterable.
    "argument notations": ("arg", "notations", "notations attribute must be an iterable of strings."),
    "argument reference": ("arg", "reference", "reference attribute must be an iterable of strings."),
    "argument help notations": ("arg", "help-notations", "help-notations must be an iterable of strings."),
    "group reference": ("group", "reference", "reference attribute of singlets object must be an iterable of strings."),
    "group help notations": ("group", "help-notations", "help-notations attribute expects an iterable of strings."),
}


@pytest.mark.parametrize("kind", list(RAISING_ITERABLES))
@pytest.mark.parametrize("where", list(VALIDATED))
def test_raising_iterable_in_constructor(parsers, kind, where):
    call = VALIDATED[where][0]
    with pytest.raises(LookupError):
        call(parsers, RAISING_ITERABLES[kind]())


@pytest.mark.parametrize("where", list(VALIDATED))
def test_late_non_str_in_constructor(parsers, where):
    call, error, message = VALIDATED[where]
    with pytest.raises(error) as info:
        call(parsers, Halfway(["a", "-x", "b"], 2, late=5))
    assert info.value.args == (message,)


@pytest.mark.parametrize("kind", [*RAISING_ITERABLES, "late non-str"])
@pytest.mark.parametrize("where", list(WRITTEN))
def test_misbehaving_iterable_in_item_write(parsers, make_tree, sound, kind, where):
    g = make_tree()
    owner, key, message = WRITTEN[where]
    target = g if owner == "group" else g.collection["f"]
    attribute = key.replace("-", "_")
    before = getattr(target, attribute)
    if kind == "late non-str":
        with pytest.raises(AttributeError) as info:
            target[key] = Halfway(["-f", "a"], 1, late=5)
        assert info.value.args == (message,)
    else:
        with pytest.raises(LookupError):
            target[key] = RAISING_ITERABLES[kind]()
    # A refused write stores nothing.
    assert getattr(target, attribute) is before
    sound(g)


ITERATED_LATER = {
    # The attribute is set directly, so no validation ran; the operation
    # that walks it must pass the iterable's error on. The usage text needs
    # the number of notations first, which these iterables cannot tell.
    "reference objects of a group parse": (lambda p, g, it: g.__parse__(it), LookupError),
    "order of a group parse": (lambda p, g, it: g.__parse__([g], order=it), LookupError),
    "help notations of a help screen": (
        lambda p, g, it: (setattr(g, "help_notations", it), g.__helptext__(False)), LookupError),
    "help notations of the help trigger": (
        lambda p, g, it: (setattr(g, "help_notations", it), setattr(g, "auto_help", True), g.__parse__([g])),
        LookupError),
    "notations of an argument scan": (
        lambda p, g, it: (setattr(g.collection["f"], "notations", it), g.collection["f"].__partial__()),
        LookupError),
    "notations of an argument help": (
        lambda p, g, it: (setattr(g.collection["f"], "notations", it), g.collection["f"].__helptext__(False)),
        TypeError),
}


@pytest.mark.parametrize("kind", list(RAISING_ITERABLES))
@pytest.mark.parametrize("where", list(ITERATED_LATER))
def test_raising_iterable_walked_later(parsers, make_tree, outcome, kind, where):
    g = make_tree(argv=("-x", "v", "-f", "a"))
    call, error = ITERATED_LATER[where]
    status, value = outcome(call, parsers, g, RAISING_ITERABLES[kind]())
    assert status == "raised" and type(value) is error, value


# --------------------------------------------- text conversions that raise


def with_attr(obj, name, value):
    setattr(obj, name, value)
    return obj


TEXT_CASES = {
    # name: (call, expected exception, its first argument or None)
    "argument item read key": (lambda p, g: g.collection["f"][Unprintable()], ValueError, "format"),
    "argument item write key": (lambda p, g: g.collection["f"].__setitem__(Unprintable(), 1), ValueError, "format"),
    "group item read key": (lambda p, g: g[Unprintable()], ValueError, "format"),
    "group item write key": (lambda p, g: g.__setitem__(Unprintable(), 1), ValueError, "format"),
    "group item delete key": (lambda p, g: g.__delitem__(Unprintable()), ValueError, "format"),
    "order name": (lambda p, g: g.__parse__([g], order=[Unprintable()]), ValueError, "str"),
    "order tuple name": (lambda p, g: g.__parse__([g], order=[(Unprintable(),)]), ValueError, "str"),
    "register target": (lambda p, g: g.__register_singlet_for_this_singlets_object__(Unprintable(), "z"),
                        ValueError, "str"),
    "register group target": (lambda p, g: g.__register_singlets_for_this_singlets_object__(Unprintable(), "z"),
                              ValueError, "str"),
    "required message": (lambda p, g: p.singlet("n", UnprintableStr("-q"), required=True, reference=[], skip=0),
                         ValueError, "repr"),
    "mandatory member message": (lambda p, g: g.__singlet__("m", UnprintableStr("-q"), required=True),
                                 ValueError, "repr"),
    "usage of several notations": (lambda p, g: with_attr(g.collection["f"], "notations", ("-a", Unprintable()))
                                   .__usage__, ValueError, "format"),
    "expects-a-value message": (lambda p, g: with_attr(p.singlet("s", "-s", capture="single", reference=["-s"],
                                                                 skip=0), "__notation_in_ref__", Unprintable())
                                .__parse__(g), ValueError, "str"),
    "argument help name": (lambda p, g: with_attr(g.collection["f"], "application_name", Unprintable())
                           .__helptext__(False), ValueError, "str"),
    "argument help version": (lambda p, g: with_attr(g.collection["f"], "application_version", Unprintable())
                              .__helptext__(False), ValueError, "str"),
    "argument help description": (lambda p, g: with_attr(g.collection["f"], "application_description",
                                                         Unprintable()).__helptext__(False), ValueError, "str"),
    "argument help text": (lambda p, g: with_attr(g.collection["f"], "helptext", Unprintable())
                           .__helptext__(False), ValueError, "str"),
    # Group screens print every value in its text form, as print does.
    "group help name": (lambda p, g: with_attr(g, "name", Unprintable()).__helptext__(False), ValueError, "str"),
    "group help text": (lambda p, g: with_attr(g, "helptext", Unprintable()).__helptext__(False), ValueError, "str"),
    "group help member text": (lambda p, g: (with_attr(g.collection["f"], "helptext", Unprintable()),
                                             g.__helptext__(False)), ValueError, "str"),
    "group help application": (lambda p, g: with_attr(g, "application_name", Unprintable())
                               .__helptext__(False), ValueError, "str"),
    "group without base": (lambda p, g: with_attr(with_attr(g, "base", None), "name", Unprintable())
                           .__helptext__(False), ValueError, "str"),
    "parameter template": (lambda p, g: p.singlet(5), AttributeError, None),
}


@pytest.fixture
def broken_template(parsers):
    original = ParameterError.__dict__.get("__strerror__")
    yield
    ParameterError.__strerror__ = original


@pytest.mark.parametrize("case", list(TEXT_CASES))
def test_text_conversion_that_raises(parsers, make_tree, outcome, broken_template, case):
    call, error, first = TEXT_CASES[case]
    if case == "parameter template":
        ParameterError.__strerror__ = Unprintable()
    kind, value = outcome(call, parsers, make_tree())
    assert kind == "raised" and type(value) is error, value
    if first is not None:
        assert value.args == (first,)


def test_application_name_with_an_impossible_length(parsers, make_tree, outcome):
    # The help screen measures the name with len(); a str subclass may claim
    # any length. The wide indent of the usage lines cannot be built then.
    class Endless(str):
        def __len__(self):
            return sys.maxsize

    g = make_tree(application_name=Endless("app"))
    kind, value = outcome(g.__helptext__, False)
    assert kind == "raised" and isinstance(value, (OverflowError, MemoryError)), value
    # Without the usage section nothing needs that width.
    assert outcome(g.__helptext__, False, usage=False) == ("returned", None)


# -------------------------------------------------- standard output attacks


class Output:
    """A stdout that runs ``action`` from its ``after``-th write on."""

    def __init__(self, action, after):
        self.action, self.after, self.writes = action, after, 0

    def write(self, text):
        self.writes += 1
        if self.writes > self.after:
            self.action(text)
        return len(text)

    def flush(self):
        pass


def write_fails(g, p):
    def action(text):
        raise OSError("write")

    return action


def clears_collection(g, p):
    return lambda text: g.collection.clear()


def grows_collection(g, p):
    def action(text):
        if len(g.collection) < 300:
            extra = p.singlets("x", reference=[], skip=0)
            extra.__singlet__("xb", "-q", base=True)
            g.collection[f"x{len(g.collection)}"] = extra

    return action


def replaces_members(g, p):
    def action(text):
        for key in list(g.collection):
            g.collection[key] = 42

    return action


def scrambles_records(g, p):
    def action(text):
        g.base, g.name, g.help_notations, g.application_name = "nope", 5, None, None
        for member in list(g.collection.values()):
            if isinstance(member, p.singlet):
                member.notations = member.helptext = None
            elif isinstance(member, p.singlets):
                member.collection.clear()
                member.base = None

    return action


OUTPUT_ATTACKS = {
    "write raises": write_fails,
    "clears the collection": clears_collection,
    "grows the collection": grows_collection,
    "replaces the members": replaces_members,
    "scrambles the records": scrambles_records,
}

PRINTING = {
    "group help": lambda p, g: g.__helptext__(False),
    "group help on parse": lambda p, g: g.__parse__([g]),
    "argument help": lambda p, g: g.collection["f"].__helptext__(False),
    "argument help on construction": lambda p, g: p.singlet("q", "-q", auto_help=True, reference=["-q", "-h"],
                                                            skip=0),
}


@pytest.mark.parametrize("after", [0, 1, 3, 6, 10])
@pytest.mark.parametrize("attack", list(OUTPUT_ATTACKS))
@pytest.mark.parametrize("op", list(PRINTING))
def test_hostile_standard_output(parsers, make_tree, monkeypatch, attack, op, after):
    g = make_tree(argv=("-x", "-h", "-f", "a"), auto_help=True, help_notations=("--help", "-h"))
    out = Output(OUTPUT_ATTACKS[attack](g, parsers), after)
    monkeypatch.setattr(sys, "stdout", out)
    try:
        PRINTING[op](parsers, g)
    except SystemError:
        raise
    except SystemExit as exc:
        assert exc.code == 0
    except OSError as exc:
        assert attack == "write raises" and exc.args == ("write",)
    except Exception:  # noqa: BLE001 - a scrambled group may refuse anything else
        assert attack != "write raises"
    else:
        assert attack != "write raises" or out.writes <= after
    # Whatever the writes did, the group can be walked again.
    monkeypatch.setattr(sys, "stdout", Output(lambda text: None, 10**9))
    for again in (lambda: g.__helptext__(False), lambda: g.__parse__([g]), lambda: g.__object__("k")):
        try:
            again()
        except (SystemError, MemoryError):
            raise
        except BaseException:  # noqa: BLE001
            pass


# -------------------------------------- collections mutated during a walk


def walker_class(parsers):
    """An argument whose presence read (done by every walk) runs ``action``."""

    class Walker(parsers.singlet):
        action = None

        @property
        def __present__(self):
            if Walker.action is not None:
                Walker.action()
            return self.__ispresent__

    return Walker


def collection_mutations(parsers, g):
    def add():
        if len(g.collection) < 200:
            g.collection[f"n{len(g.collection)}"] = parsers.singlet("n", "-n", reference=[], skip=0)

    def remove():
        for key in list(g.collection)[:1]:
            del g.collection[key]

    def replace():
        for key in list(g.collection):
            g.collection[key] = parsers.singlets("r", reference=[], skip=0)

    def swap_out():
        g.collection = {}

    def child():
        c = g.collection.get("c")
        if isinstance(c, parsers.singlets):
            c.collection.clear()
            c.collection["junk"] = object()

    return {"add": add, "remove": remove, "replace": replace, "swap the dict": swap_out,
            "empty the child": child, "clear": g.collection.clear}


WALKS = {
    "lookup": lambda p, g: g.__object__("k"),
    "lookup missing": lambda p, g: g.__object__("missing"),
    "value search": lambda p, g: p.singlet.__value_in_reference__(g, value="-k"),
    "index search": lambda p, g: p.singlet.__indices_of_reference__(g, index_to_check=-1),
    "help": lambda p, g: g.__helptext__(False),
    "parse": lambda p, g: g.__parse__([g]),
    "ordered parse": lambda p, g: g.__parse__([g], order=["w", "f", ("c", "k"), "w"]),
    "register by name": lambda p, g: g.__register_singlet_for_this_singlets_object__("c", "z", "-z"),
    "argument parse": lambda p, g: g.collection["f"].__parse__(g),
}


@pytest.mark.parametrize("mutation", ["add", "remove", "replace", "swap the dict", "empty the child", "clear"])
@pytest.mark.parametrize("walk", list(WALKS))
def test_collection_mutated_during_walk(parsers, make_tree, outcome, walk, mutation):
    Walker = walker_class(parsers)
    g = make_tree(argv=("-x", "v", "-f", "a", "-w", "-k"))
    g.collection["w"] = Walker("w", "-w", reference=g.reference, skip=0, capture="boolean")
    g.collection["c"].collection["w2"] = Walker("w2", "-w", reference=g.reference, skip=0, capture="boolean")
    Walker.action = collection_mutations(parsers, g)[mutation]
    try:
        no_system_error(outcome(WALKS[walk], parsers, g))
    finally:
        Walker.action = None
    no_system_error(outcome(WALKS[walk], parsers, g))


class HostileDict(dict):
    """A collection whose views misbehave."""

    mode = None

    def values(self):
        if HostileDict.mode == "raise":
            raise LookupError("values")
        if HostileDict.mode == "mutate":
            return self._mutating(dict.values(self))
        return dict.values(self)

    def items(self):
        if HostileDict.mode == "raise":
            raise LookupError("items")
        if HostileDict.mode == "mutate":
            return self._mutating(dict.items(self))
        return dict.items(self)

    def __getitem__(self, key):
        if HostileDict.mode == "raise":
            raise LookupError("getitem")
        return dict.__getitem__(self, key)

    def _mutating(self, view):
        for item in list(view):
            self.clear()
            yield item

    def __iter__(self):
        if HostileDict.mode == "raise":
            raise LookupError("iter")
        return dict.__iter__(self)


@pytest.mark.parametrize("mode", ["raise", "mutate"])
@pytest.mark.parametrize("walk", [w for w in WALKS if w != "argument parse"])
def test_collection_subclass_with_hostile_views(parsers, make_tree, outcome, walk, mode):
    g = make_tree()
    g.collection = HostileDict(g.collection)
    HostileDict.mode = mode
    try:
        kind, value = outcome(WALKS[walk], parsers, g)
    finally:
        HostileDict.mode = None
    no_system_error((kind, value))
    if mode == "raise" and walk != "register by name":
        assert kind == "raised" and isinstance(value, LookupError), value


# ------------------------------------------ members of neither class


class Impostor:
    """Claims to be an argument through ``__class__`` but has no record."""

    def __init__(self, cls):
        self._cls = cls

    @property
    def __class__(self):
        return self._cls


@pytest.mark.parametrize(
    "stranger",
    [42, None, "-k", b"-k", object(), [1, 2], {"-k": 1}],
    ids=["int", "None", "str", "bytes", "object", "list", "dict"],
)
def test_strangers_are_skipped_by_the_searches(parsers, make_tree, stranger):
    g = make_tree()
    g.collection["stranger"] = stranger
    f = g.collection["f"]
    assert parsers.singlet.__value_in_reference__(stranger, g, value="-k") is True
    assert parsers.singlet.__value_in_reference__(stranger, value="-k") is False
    assert parsers.singlet.__indices_of_reference__(stranger, g, stranger, index_to_check=2) == (5,)
    assert g.__object__("k") is g.collection["c"].collection["k"]
    assert g.__object__("missing") is None
    assert f.__parse__(stranger, g) == ("a", "b")


@pytest.mark.parametrize("stranger", [42, None, object()], ids=["int", "None", "object"])
def test_strangers_in_a_collection_fail_parse_and_help_cleanly(parsers, make_tree, outcome, stranger):
    g = make_tree()
    g.collection["stranger"] = stranger
    for call in (lambda: g.__parse__([g]), lambda: g.__helptext__(False)):
        kind, value = outcome(call)
        # Anything not an argument is treated as a child group, which these
        # are not.
        assert kind == "raised" and type(value) is AttributeError, value


@pytest.mark.parametrize("claims", ["singlet", "singlets"])
def test_impostors_claiming_either_class(parsers, make_tree, outcome, claims):
    g = make_tree()
    impostor = Impostor(getattr(parsers, claims))
    g.collection["impostor"] = impostor
    calls = [
        lambda: g.__object__("missing"),
        lambda: g.__parse__([g]),
        lambda: g.__helptext__(False),
        lambda: parsers.singlet.__value_in_reference__(impostor, g, value="zz"),
        lambda: parsers.singlet.__indices_of_reference__(impostor, g, index_to_check=0),
        lambda: g.__parse__([impostor], order=["f"]),
    ]
    for call in calls:
        kind, value = outcome(call)
        no_system_error((kind, value))
        if kind == "raised":
            assert isinstance(value, AttributeError), value


# -------------------------------------------------- deep and cyclic trees

DEEP_SETUP = """
import sys
import tamsel.parsers as p
LIMIT = {limit}
if LIMIT:
    sys.setrecursionlimit(LIMIT)
def group(name):
    g = p.singlets(name, reference=['-x', 'v'], skip=0, application_name='a')
    return g.__singlet__('b', '-x', base=True, capture='single')
top = group('top')
if {cyclic}:
    top.collection['self'] = top
else:
    # Registration would rescan at every level; the records of a registered
    # child are copied instead, and each level owns its own collection.
    model = group('model')
    cur = top
    for i in range({depth}):
        nxt = p.singlets.__new__(p.singlets)
        nxt.__dict__.update(model.__dict__)
        nxt.collection = {{'b': model.collection['b']}}
        cur.collection['n'] = nxt
        cur = nxt
b = top.collection['b']
walks = {{
    'lookup': lambda: top.__object__('missing'),
    'parse': lambda: top.__parse__([top]),
    'ordered parse': lambda: top.__parse__([top], order=['missing']),
    'help': lambda: top.__helptext__(False),
    'value search': lambda: p.singlet.__value_in_reference__(top, value='missing'),
    'index search': lambda: p.singlet.__indices_of_reference__(top, index_to_check=-1),
    'argument parse': lambda: b.__parse__(top),
}}
import contextlib, io
class Null:
    def write(self, text): return len(text)
    def flush(self): pass
for name, walk in walks.items():
    try:
        with contextlib.redirect_stdout(Null()):
            walk()
    except RecursionError:
        print(name, 'RecursionError', flush=True)
    except BaseException as exc:
        print(name, type(exc).__name__, exc, flush=True)
    else:
        print(name, 'returned', flush=True)
del top, b, walks
globals().pop('cur', None)
globals().pop('nxt', None)
print('freed', flush=True)
"""


@pytest.mark.slow
@pytest.mark.parametrize(
    "cyclic, depth, limit",
    [
        pytest.param(True, 0, 0, id="group holding itself"),
        pytest.param(False, 100_000, 0, id="100000 levels"),
        pytest.param(True, 0, 1_000_000, id="group holding itself, raised recursion limit"),
        pytest.param(False, 100_000, 1_000_000, id="100000 levels, raised recursion limit"),
    ],
)
def test_deep_and_cyclic_trees_end_in_recursion_error(run_python, cyclic, depth, limit):
    started = time.monotonic()
    proc = run_python(DEEP_SETUP.format(cyclic=cyclic, depth=depth, limit=limit), timeout=300,
                      env={"PYTHONFAULTHANDLER": "1"})
    lines = proc.stdout.splitlines()
    assert proc.returncode == 0, (
        f"child ended with {proc.returncode} after: {lines[-1:] or 'nothing'}\n{proc.stderr[-3000:]}"
    )
    assert lines[-1] == "freed"
    for line in lines[:-1]:
        assert line.endswith(" RecursionError"), line
    assert len(lines) == 8
    assert time.monotonic() - started < 60


# ---------------------------------------------------------- big inputs


@pytest.mark.slow
def test_reference_of_a_million_tokens(parsers):
    tokens = [f"t{i}" for i in range(1_000_000)]
    argv = ["-a", *tokens, "-b", "x"]
    g = parsers.singlets("g", reference=argv, skip=0, application_name="app")
    g.__singlet__("a", "-a", base=True, capture="auto")
    g.__singlet__("b", "-b", capture="single")
    g.__singlet__("c", "-c", capture="auto")
    result = g.__parse__([g])
    assert result["a"] == tuple(tokens)
    assert (result["b"], result["c"]) == ("x", None)
    lone = parsers.singlet("s", "-s", reference=["-s", *tokens], skip=0)
    assert lone.__parse__(lone) == tuple(tokens)
    assert g.collection["b"]["index"] == 1_000_001


@pytest.mark.slow
def test_ten_thousand_members(parsers, capsys, columns):
    present = range(0, 10_000, 997)
    argv = ["-x", "v"] + [t for i in present for t in (f"--m{i}", f"v{i}")]
    g = parsers.singlets("g", reference=argv, skip=0, application_name="app", help_notations=("--help",))
    g.__singlet__("b", "-x", base=True, capture="single")
    for i in range(10_000):
        g.__singlet__(f"m{i}", f"--m{i}", f"-{i}", capture=("auto", "single", "boolean")[i % 3],
                      helptext=f"member {i}")
    result = g.__parse__([g])
    assert len(result) == 10_001
    for i in present:
        expected = True if i % 3 == 2 else f"v{i}"
        assert result[f"m{i}"] == expected
    assert g.__object__("m9999") is g.collection["m9999"]
    assert parsers.singlet.__indices_of_reference__(g, index_to_check=0) == tuple(range(2, len(argv), 2))
    capsys.readouterr()
    g.__helptext__(False)
    screen = capsys.readouterr().out.splitlines()
    assert screen[-1].startswith("--m9999 | -9999") and screen[-1].endswith(": member 9999")
    assert sum(1 for line in screen if ": member " in line) == 10_000


# ------------------------------------------------- subclasses that override


def overriding_classes(parsers, mode):
    class Arg(parsers.singlet):
        @property
        def __present__(self):
            if mode["value"] == "raise":
                raise LookupError("present")
            if mode["value"] == "hostile":
                return Hostile()
            return self.__ispresent__

        @property
        def __index__(self):
            value = mode["value"]
            if value == "hostile":
                return Hostile()
            if value == "huge":
                return 2**80
            if value == "negative":
                return -10
            if value == "str":
                return "x"
            return vars(self).get("__index_in_ref__", -1)

        @property
        def __notation__(self):
            return Hostile() if mode["value"] == "hostile" else vars(self).get("__notation_in_ref__", "")

        @property
        def __usage__(self):
            if mode["value"] == "hostile":
                return Hostile()
            return parsers.singlet.__usage__.fget(self)

        def __str__(self):
            if mode["value"] == "hostile":
                raise LookupError("str")
            return "Arg!"

    class Group(parsers.singlets):
        def __parse__(self, reference, order=None):
            if mode["value"] == "hostile":
                return Hostile()
            if mode["value"] == "raise":
                raise LookupError("parse")
            return super().__parse__(reference, order)

        @property
        def collection(self):
            if mode["value"] == "hostile":
                return Hostile()
            if mode["value"] == "str":
                return "abc"
            return vars(self)["_members"]

        @collection.setter
        def collection(self, value):
            vars(self)["_members"] = value

    return Arg, Group


OVERRIDE_MODES = [None, "raise", "hostile", "huge", "negative", "str"]


@pytest.mark.parametrize("mode", OVERRIDE_MODES)
@pytest.mark.parametrize("walk", [w for w in WALKS if w != "register by name"])
def test_subclasses_overriding_what_walks_read(parsers, outcome, sound, mode, walk):
    state = {"value": None}
    Arg, Group = overriding_classes(parsers, state)
    argv = ["-x", "v", "-w", "-f", "a", "b", "-k"]
    g = Group("g", reference=argv, skip=0, application_name="app")
    g.__singlet__("b", "-x", base=True, capture="single")
    g.collection["f"] = Arg("f", "-f", reference=argv, skip=0)
    g.collection["w"] = Arg("w", "-w", "-k", reference=argv, skip=0, capture="single")
    c = Group("c", reference=argv, skip=0)
    c.collection["k"] = Arg("k", "-k", reference=argv, skip=0, capture="boolean")
    c.base = "k"
    g.collection["c"] = c
    state["value"] = mode
    result = outcome(WALKS[walk], parsers, g)
    state["value"] = None
    no_system_error(result)
    kind, value = result
    if mode is None and walk == "parse":
        assert value == {"b": "v", "f": ("a", "b"), "w": None, "c": {"k": True}} or kind == "raised"
    if mode == "hostile" and kind == "raised":
        assert isinstance(value, (ZeroDivisionError, LookupError, TypeError, AttributeError)), value
    sound(g)


def test_overridden_text_form_and_parse_are_used(parsers, make_tree):
    class Loud(parsers.singlet):
        def __str__(self):
            return "LOUD"

    class Canned(parsers.singlets):
        def __parse__(self, reference, order=None):
            return "canned"

    loud = Loud("l", "-l", reference=[], skip=0)
    assert (str(loud), repr(loud)) == ("LOUD", "LOUD")
    g = make_tree()
    g.collection["canned"] = Canned("canned", reference=[], skip=0)
    assert g.__parse__([g])["canned"] == "canned"
    assert g.__parse__([g], order=[("canned",)]) == ("canned",)


@pytest.mark.parametrize(
    "allowed, capture, accepted",
    [
        (("x",), "x", True),
        (("x",), "auto", False),
        ("autosingle", "single", True),  # membership in a str is a substring test
        ([], "auto", False),
    ],
)
def test_overridden_capture_types(parsers, allowed, capture, accepted):
    class Custom(parsers.singlet):
        __allowed_capture_types__ = allowed

    if accepted:
        arg = Custom("n", "-n", capture=capture, reference=["-n", "v"], skip=0)
        assert arg.capture_type == capture
    else:
        with pytest.raises(ParameterError) as info:
            Custom("n", "-n", capture=capture, reference=[], skip=0)
        assert info.value.args == (ParameterError.__capturetyperror__.format(allowed),)


@pytest.mark.parametrize("allowed", [Hostile(), 5, None], ids=["hostile", "int", "None"])
def test_unusable_capture_types(parsers, allowed):
    class Custom(parsers.singlet):
        __allowed_capture_types__ = allowed

    with pytest.raises((TypeError, ZeroDivisionError)):
        Custom("n", "-n", reference=[], skip=0)


# ------------------------------------------------ bad-arity and bad-keyword calls


@pytest.mark.parametrize(
    "call",
    [
        lambda p: p.singlet(),
        lambda p: p.singlet("n", capture_type="auto"),
        lambda p: p.singlet("n", **{"name": "m"}),
        lambda p: p.singlet.__value_in_reference__(),
        lambda p: p.singlets("g", reference=[], skip=0).__getitem__(name="name"),
        lambda p: p.singlets("g", reference=[], skip=0).__parse__(),
        lambda p: p.singlets("g", None, "", [], 0, False, (), "a", "1.0", "", "extra"),
        lambda p: p.singlets("g", reference=[], skip=0).__singlet__("n", base=True, **{"x" * 100: 1}),
        lambda p: p.singlet("n", reference=[], skip=0).__helptext__(),
        lambda p: p.singlet.__init__(p.singlet.__new__(p.singlet), "n", *["-x"] * 1000, reference=[], skip=0,
                                     capture=5),
    ],
)
def test_calls_with_bad_arguments(parsers, call):
    with pytest.raises((TypeError, ParameterError)):
        call(parsers)


def test_replaced_defaults_of_the_operations(parsers, monkeypatch):
    # The defaults live on the functions and can be replaced by anyone.
    init = parsers.singlets.__init__
    monkeypatch.setattr(init, "__defaults__", (None,) * 40)
    with pytest.raises(ParameterError):
        parsers.singlets("g")
    monkeypatch.setattr(init, "__defaults__", ())
    with pytest.raises(TypeError):
        parsers.singlets("g")
    monkeypatch.undo()
    parse = parsers.singlet.__parse__
    monkeypatch.setattr(parse, "__kwdefaults__", {})
    arg = parsers.singlet("n", "-n", reference=["-n"], skip=0)
    with pytest.raises(TypeError):
        arg.__parse__(arg)
    monkeypatch.setattr(parse, "__kwdefaults__", {"capture_type": Hostile(), "raise_errors": Hostile()})
    with pytest.raises(ZeroDivisionError):
        arg.__parse__(arg)


def test_errors_of_the_library_keep_their_classes(parsers, make_tree):
    # A sanity anchor for the outcomes above: the library's own errors are
    # still raised as such after all the hostility in this module.
    g = make_tree()
    with pytest.raises(ParseError):
        g.__parse__([g], order=["missing"])
    with pytest.raises(ArgumentError):
        parsers.singlet("n", "-n", required=True, reference=[], skip=0)
