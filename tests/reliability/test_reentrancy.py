"""Python code that runs in the middle of an operation (a help hook, a dict
key's __eq__, an __iter__, a property, a comparison) may change whatever the
operation is working on. Every operation then answers as if it had read
everything afresh through the generic protocol, and never touches freed
memory."""

import contextlib
import gc
import io
import sys

import pytest

import pyref.parsers
from tamsel.exceptions import ParseError


@pytest.fixture
def make_group(parsers):
    def make(name="g", argv=(), **settings):
        settings.setdefault("application_name", "app")
        return parsers.singlets(name, reference=list(argv), skip=0, **settings)

    return make


@pytest.fixture(params=["plain", "generic"])
def way(request, force_generic):
    """Each case runs on plain objects and again on objects read generically."""
    return force_generic if request.param == "generic" else None


def prepared(way, *objects):
    if way:
        way(*objects)
    return objects


@pytest.fixture
def hook_tree(parsers):
    """Group with automatic help: 'a' ("auto", '-a') then 'b' ("single", '-b')
    on the line ['-a', '--help', '-b', 'x']."""

    def build(hook, extra=()):
        g = parsers.singlets("g", reference=["-a", "--help", "-b", "x"], skip=0, auto_help=True,
                             help_notations=("--help", "-h"), application_name="app")
        g.__singlet__("a", "-a", base=True, capture="auto")
        g.__singlet__("b", "-b", capture="single")
        for name, notation in extra:
            g.__singlet__(name, notation, capture="single")
        g.__helptext__ = lambda *args, **kwargs: hook(g)
        return g

    return build


# ------------------------------------------------------------- help hooks


class _MovingHelpNotations(list):
    """Help notations whose membership test moves the argument's value."""

    def __contains__(self, item):
        self.argument.__dict__["reference"] = ["-a", "moved"]
        return super().__contains__(item)


class _MovingNotation(str):
    """A help notation whose comparison moves the argument's value."""

    def __eq__(self, other):
        self.argument.__dict__["reference"] = ["-a", "moved"]
        return str.__eq__(self, other)

    __hash__ = str.__hash__


@pytest.mark.parametrize("moving", ["container", "item"])
@pytest.mark.parametrize("capture, expected", [("single", "moved"), ("auto", "moved"), ("boolean", True)])
def test_help_test_that_moves_the_value(parsers, way, capture, expected, moving):
    # The help trigger finds 'x' after '-a'; asking whether that is a help
    # notation changes the argument's list, and its own parse reads it anew.
    if moving == "container":
        notations = mover = _MovingHelpNotations(["--help"])
    else:
        mover = _MovingNotation("--help")
        notations = ("-h", mover)
    g = parsers.singlets("g", reference=["-a", "x"], skip=0, auto_help=True, help_notations=notations,
                         application_name="app")
    g.__singlet__("a", "-a", base=True, capture=capture)
    mover.argument = g.collection["a"]
    prepared(way, g)
    assert g.__parse__([g]) == {"a": expected}
    assert g.__parse__([g], ("a",)) == (expected,)



def test_hook_replacing_a_member_dict(hook_tree, way):
    def hook(g):
        a = g.collection["a"]
        a.__dict__ = dict(a.__dict__)
        gc.collect()

    g = hook_tree(hook)
    prepared(way, g)
    assert g.__parse__([g]) == {"a": "--help", "b": "x"}


def test_hook_changing_a_boundary(hook_tree, way):
    # After the hook, '-b' is no notation of a present argument any more.
    g = hook_tree(lambda g: g.collection["b"].__setitem__("notations", ("-zz",)))
    prepared(way, g)
    assert g.__parse__([g]) == {"a": ("--help", "-b", "x"), "b": None}


def test_hook_runs_once_when_a_later_member_is_read_generically(hook_tree, parsers, way):
    calls = []
    g = hook_tree(calls.append, extra=[("c", "-c")])
    odd = g.collection["c"]
    odd.__parse__ = lambda *refs, **kw: "own"
    prepared(way, g)
    assert g.__parse__([g]) == {"a": "--help", "b": "x", "c": "own"}
    assert calls == [g]


def test_hook_emptying_the_reference_list(hook_tree, way):
    def hook(g):
        for member in g.collection.values():
            member.reference.clear()
            member.__partial__()

    g = hook_tree(hook)
    prepared(way, g)
    assert g.__parse__([g]) == {"a": None, "b": None}


# ------------------------------------------------------ colliding dict keys


def plant(obj, key, action):
    """Put a Collider for `key` into the instance dict of `obj`, ahead of
    `key` itself, so that every lookup of `key` compares with it first."""
    d = vars(obj)
    value = d.pop(key)
    collider = Collider(key, None)
    d[collider] = None
    d[key] = value
    collider.action = action


class Collider:
    """A dict key whose hash equals a str's; comparing it runs ``action``."""

    def __init__(self, twin, action):
        self.twin, self.action = twin, action

    def __hash__(self):
        return hash(self.twin)

    def __eq__(self, other):
        action, self.action = self.action, None
        if action:
            action()
        return False


@pytest.mark.parametrize("key", ["__index_in_ref__", "__ispresent__", "notations", "reference", "capture_type"])
def test_member_dict_key_that_replaces_the_list(parsers, key):
    g = parsers.singlets("g", reference=["-a", "x", "-b", "y"], skip=0, application_name="app")
    g.__singlet__("a", "-a", base=True, capture="single")
    g.__singlet__("b", "-b", capture="auto")
    for member in g.collection.values():

        def replace(target=member):
            target.reference = ["-a", "z", "-b", "w", "v"]
            gc.collect()

        plant(member, key, replace)
    result = g.__parse__([g])
    # Which reads see the new list depends on when the key is looked up;
    # what matters is that every read is of a live object.
    assert list(result) == ["a", "b"]
    assert result["a"] in ("x", "z")
    assert result["b"] in ("y", ("w", "v"), "w")


@pytest.mark.parametrize("key", ["collection", "auto_help", "help_notations"])
def test_group_dict_key_that_replaces_the_collection(parsers, key):
    g = parsers.singlets("g", reference=["-a", "x"], skip=0, auto_help=True, application_name="app")
    g.__singlet__("a", "-a", base=True, capture="single")

    def replace():
        g.collection = {"a": g.collection["a"]}
        gc.collect()

    plant(g, key, replace)
    assert g.__parse__([g]) == {"a": "x"}


# ------------------------------------------------------ overflowing positions


@pytest.mark.parametrize("capture, message", [("auto", "'-a' expects atleast one value."),
                                              ("single", "'-a' expects a value.")])
@pytest.mark.parametrize("position", [sys.maxsize, sys.maxsize - 1, 2**80])
def test_position_past_any_list(parsers, way, capture, message, position):
    g = parsers.singlets("g", reference=["-a", "x"], skip=0, application_name="app")
    g.__singlet__("a", "-a", base=True, capture=capture)
    g.collection["a"].__index_in_ref__ = position
    prepared(way, g)
    with pytest.raises(ParseError) as raised:
        g.__parse__([g])
    assert raised.value.args == (message,)
    with pytest.raises(ParseError):
        g.collection["a"].__parse__(g)


@pytest.mark.parametrize("position, single, auto", [(-3, "x", ("x", "y")), (-2, "y", "y"),
                                                    (-(2**80), None, ("-a", "x", "y"))])
def test_negative_positions_index_from_the_end(parsers, way, position, single, auto):
    # As the host indexes and slices: list[position + 1] and list[position + 1:].
    a = parsers.singlet("a", "-a", capture="single", reference=["-a", "x", "y"], skip=0)
    a.__index_in_ref__ = position
    prepared(way, a)
    assert a.__parse__(a, raise_errors=False) == single
    assert a.__parse__(a, capture_type="auto") == auto


# ------------------------------------------------- positions that run code


class _Index:
    """A list index whose conversion runs `act` first."""

    def __init__(self, value, act):
        self.value, self.act = value, act

    def __index__(self):
        self.act()
        return self.value


def position_tree(module, change, where):
    """Group with automatic help on ['-c', 'v', '-a', 'x', '-b']: base 'c'
    ('-c', "single"), 'a' ('-a', "single"), 'b' ('-b', flag). The position of
    'a' is an int of a subclass: `where` is "add" (its `+ 1` runs the change)
    or "index" (the sum converts to a list index by running it). Returns the
    group and the list of calls made."""
    g = module.singlets("g", reference=["-c", "v", "-a", "x", "-b"], skip=0, auto_help=True,
                        help_notations=("--help", "-h"), application_name="app")
    g.__singlet__("c", "-c", base=True, capture="single")
    g.__singlet__("a", "-a", capture="single")
    g.__singlet__("b", "-b", capture="boolean")
    a, b = g.collection["a"], g.collection["b"]
    calls = []

    def act():
        calls.append(where)
        if change == "token":
            # The token after '-a', changed in place at every evaluation.
            a.reference[3] = f"v{len(calls)}"
        elif change == "boundary" and len(calls) == 1:
            # The token after '-a' becomes a notation of a present argument.
            b.notations = ("-b", "x")

    class Position(int):
        def __add__(self, other):
            if where == "index":
                return _Index(int(self) + other, act)
            act()
            return int(self) + other

    a.__index_in_ref__ = Position(2)
    return g, calls


@pytest.mark.parametrize("order", [None, ("c", "a", "b")], ids=["full", "ordered"])
@pytest.mark.parametrize("where", ["add", "index"])
@pytest.mark.parametrize("change", ["count", "token", "boundary"])
def test_position_that_runs_code(fresh_parsers, change, where, order):
    """The help trigger and then the parse itself each take the token at the
    position plus one; the search index over the other members ('b' and 'c')
    is read before. Code run by the position's `+ 1`, or by the conversion of
    the sum to a list index, may change the token or make it a boundary: the
    value is the plain Python rendering's, and `+ 1` is evaluated as often."""
    outcomes = []
    for module in (fresh_parsers, pyref.parsers):
        g, calls = position_tree(module, change, where)
        refs = [g.collection["b"], g.collection["c"]]
        try:
            outcomes.append((g.__parse__(refs, order), calls))
        except ParseError as exc:
            outcomes.append((exc.args, calls))
    native, reference = outcomes
    assert reference[1] == [where, where]
    assert native == reference


# ----------------------------------------------- walks over the live collection


def live_tree(module, read, change):
    """Group on ['-a', '-b', 'x', '-c', 'y']: base 'a' (flag), 'b', 'c'
    ('-c', "single"). Reading 'b' (its presence, its usage text, or, for
    `read` "lookup", a lookup in it: 'b' is then a child group) runs
    `change` once: "replace" puts a new member 'c2' ('-x', absent) under the
    key 'c', "grow" adds it under the key 'd'."""
    g = module.singlets("g", reference=["-a", "-b", "x", "-c", "y"], skip=0, application_name="app")
    g.__singlet__("a", "-a", base=True, capture="boolean", helptext="a")
    done = [True]  # until the tree is built

    def act():
        if done:
            return
        done.append(True)
        new = module.singlet("c2", "-x", capture="boolean", helptext="new c", reference=g.reference, skip=0)
        g.collection["c" if change == "replace" else "d"] = new

    if read == "lookup":
        class Child(module.singlets):
            def __object__(self, name, /):
                act()
                return None

        g.collection["b"] = Child("b", reference=g.reference, skip=0)
    else:
        class Member(module.singlet):
            @property
            def __present__(self):
                if read == "presence":
                    act()
                return vars(self)["__ispresent__"]

            @property
            def __usage__(self):
                if read == "usage":
                    act()
                return module.singlet.__usage__.fget(self)

        g.collection["b"] = Member("b", "-b", capture="single", helptext="b", reference=g.reference, skip=0)
    g.__singlet__("c", "-c", capture="single", helptext="old c")
    done.clear()
    return g


LIVE_WALKS = {
    "full parse": ("presence", lambda g: g.__parse__([g])),
    "help screen": ("usage", lambda g: g.__helptext__(False)),
    "lookup": ("lookup", lambda g: g.__object__("c2")),
    # The value search walks the values as they were when it started.
    "value search": ("presence", lambda g: type(g.collection["a"]).__value_in_reference__(g, value="-x")),
}


@pytest.mark.parametrize("change", ["replace", "grow"])
@pytest.mark.parametrize("operation", list(LIVE_WALKS))
def test_walks_over_the_live_collection(fresh_parsers, operation, change, columns):
    """A member replaced during a walk over the collection is met when the
    walk reaches it; a member added ends the walk with the host's own
    RuntimeError: as the plain Python rendering iterates the dict itself."""
    outcomes = []
    for module in (fresh_parsers, pyref.parsers):
        read, call = LIVE_WALKS[operation]
        g = live_tree(module, read, change)
        out = io.StringIO()
        try:
            with contextlib.redirect_stdout(out):
                value = call(g)
        except RuntimeError as exc:
            value = ("RuntimeError", exc.args)
        value = getattr(value, "name", value)
        outcomes.append((value, out.getvalue().split("\n"), list(g.collection)))
    native, reference = outcomes
    assert native == reference


# --------------------------------------------- classes changed in place


@pytest.fixture
def reinit(parsers):
    """Re-initialise a property of `singlet` in place (its identity and the
    class's version tag stay); restored afterwards."""
    changed = []

    def change(name, getter):
        prop = parsers.singlet.__dict__[name]
        changed.append((prop, prop.fget, prop.fset, prop.fdel))
        prop.__init__(getter, prop.fset, prop.fdel)

    yield change
    for prop, fget, fset, fdel in changed:
        prop.__init__(fget, fset, fdel)


def test_present_reinitialised_in_place(parsers, reinit):
    g = parsers.singlets("g", reference=["-a", "x"], skip=0, application_name="app")
    g.__singlet__("a", "-a", base=True, capture="single")
    assert g.__parse__([g]) == {"a": "x"}
    reinit("__present__", lambda self: False)
    assert g.__parse__([g]) == {"a": None}
    assert g.__parse__([g], order=["a"]) == (None,)
    assert g.collection["a"].__parse__(g) is None


def test_index_reinitialised_in_place(parsers, reinit):
    g = parsers.singlets("g", reference=["-a", "x", "-b", "y"], skip=0, application_name="app")
    g.__singlet__("a", "-a", base=True, capture="auto")
    g.__singlet__("b", "-b", capture="single")
    reinit("__index__", lambda self: 1 if self.name == "b" else self.__dict__.get("__index_in_ref__", -1))
    with pytest.raises(ParseError, match="'-a' expects atleast one value."):
        g.__parse__([g])


def test_usage_reinitialised_in_place(parsers, reinit, capsys, columns):
    g = parsers.singlets("g", reference=[], skip=0, application_name="app")
    g.__singlet__("a", "-a", base=True, capture="boolean")
    g.__singlet__("b", "-b", capture="boolean")
    reinit("__usage__", lambda self: "<" + self.name + ">")
    g.__helptext__(False)
    assert "usage:    app <a><b>" in capsys.readouterr().out


def test_presence_scan_after_reinit(parsers, reinit):
    reinit("__present__", lambda self: True)
    # The required check reads __present__, which now says present.
    a = parsers.singlet("a", "-a", required=True, reference=[], skip=0)
    assert a.__ispresent__ is False


def test_version_checker_reinitialised_in_place(parsers):
    sm = parsers.singlet.__dict__["__version_format_checker__"]
    original = sm.__func__
    sm.__init__(lambda candidate: True)
    try:
        a = parsers.singlet("a", reference=[], skip=0, application_version="no dots")
        assert a.application_version == "no dots"
    finally:
        sm.__init__(original)


# ------------------------------------------- decisions taken after the fact


def test_capture_comparison_replacing_the_scan(parsers):
    calls = []
    original = parsers.singlet.__partial__

    class Capture(str):
        def __eq__(self, other):
            parsers.singlet.__partial__ = lambda self, raise_error=True: calls.append(self.name)
            return str.__eq__(self, other)

        __hash__ = str.__hash__

    g = parsers.singlets("g", reference=["-a"], skip=0, application_name="app")
    try:
        g.__singlet__("a", "-a", capture=Capture("boolean"))
    finally:
        parsers.singlet.__partial__ = original
    assert calls == ["a"]


def switching_tree(module, line):
    """Group with automatic help on `line`: base 'a' ('-a', flag), then 'b'
    ('-b', "single"), whose presence read switches the automatic help off."""
    g = module.singlets("g", reference=line, skip=0, auto_help=True, help_notations=("--help", "-h"),
                        application_name="app")
    g.__singlet__("a", "-a", base=True, capture="boolean")
    armed = []

    class Switching(module.singlet):
        @property
        def __present__(self):
            if armed:
                g.auto_help = False
            return vars(self)["__ispresent__"]

    g.collection["b"] = Switching("b", "-b", capture="single", reference=g.reference, skip=0)
    armed.append(True)
    return g


@pytest.mark.parametrize("order", [None, ("a", "b")], ids=["full", "ordered"])
@pytest.mark.parametrize("line", [["-a", "-b", "-h"], ["-a", "v", "-b", "-h"]])
def test_presence_read_that_turns_automatic_help_off(fresh_parsers, order, line):
    """'b' comes after the plain 'a', whose help trigger read the group's
    settings first; the reference objects hold 'a' alone."""
    results = []
    for module in (fresh_parsers, pyref.parsers):
        g = switching_tree(module, line)
        with contextlib.redirect_stdout(io.StringIO()):
            try:
                results.append(g.__parse__([g.collection["a"]], order))
            except SystemExit as exc:
                results.append(("exit", exc.code))
    expected = {"a": True, "b": "-h"} if order is None else (True, "-h")
    assert results == [expected, expected]


class ReplacingIterable:
    """Notations whose iteration replaces the owner's instance dict."""

    def __init__(self, owner_box, items):
        self.owner_box, self.items = owner_box, items

    def __iter__(self):
        owner = self.owner_box[0]
        if owner is not None:
            owner.__dict__ = dict(owner.__dict__)
        return iter(self.items)


@pytest.mark.parametrize("subclass", [False, True])
def test_scan_after_the_dict_was_replaced(parsers, subclass):
    cls = type("sub", (parsers.singlet,), {}) if subclass else parsers.singlet
    a = cls("a", "-q", capture="single", reference=["-a", "x"], skip=0)
    box = [a]
    a["notations"] = ReplacingIterable(box, ["-a"])
    assert (a.__present__, a.__notation__, a.__index__, a.__parse__(a)) == (True, "-a", 0, "x")


def test_registration_after_the_group_dict_was_replaced(parsers):
    g = parsers.singlets("g", reference=["-a"], skip=0, application_name="app")

    class Capture(str):
        def __eq__(self, other):
            g.__dict__ = dict(g.__dict__)
            return str.__eq__(self, other)

        __hash__ = str.__hash__

    g.__singlet__("a", "-a", base=True, capture=Capture("boolean"))
    assert list(g.collection) == ["a"] and g.base == "a" and g.__ispresent__ is True


# ------------------------------------- lists reached through the collector


def emptying_subclass(parsers, attribute):
    """A subclass whose property `attribute` empties every list and dict
    that refers to the instance, then answers as the base class would."""

    def getter(self):
        for holder in gc.get_referrers(self):
            if isinstance(holder, list):
                holder.clear()
        return getattr(parsers.singlet, attribute).fget(self)

    return type("emptying", (parsers.singlet,), {attribute: property(getter)})


@pytest.mark.parametrize("attribute", ["__present__", "__index__"])
def test_walks_over_lists_that_get_emptied(parsers, attribute):
    cls = emptying_subclass(parsers, attribute)
    g = parsers.singlets("g", reference=["-a", "x", "-b", "y", "z"], skip=0, application_name="app")
    g.__singlet__("a", "-a", base=True, capture="single")
    for name, notation in [("b", "-b"), ("c", "-c"), ("d", "-d")]:
        g.collection[name] = cls(name, notation, capture="auto", reference=g.reference, skip=0)
    assert parsers.singlet.__value_in_reference__(g, value="-b") is True
    assert parsers.singlet.__indices_of_reference__(g, index_to_check=0) == (2,)
    assert g.__parse__([g]) == {"a": "x", "b": ("y", "z"), "c": None, "d": None}
    assert g.__object__("d") is g.collection["d"]


# ------------------------------------------ references of singlets.__parse__


def test_reference_handed_on_unchanged(parsers, make_group):
    empty = make_group()
    assert empty.__parse__(None) == {}
    with pytest.raises(ParseError) as raised:
        empty.__parse__(None, ("zz",))
    assert raised.value.args == ("no object with name zz is registered in the collection pool.",)
    g = make_group(argv=["-a"])
    g.__singlet__("a", "-a", base=True, capture="boolean")
    with pytest.raises(TypeError) as raised:
        g.__parse__(None)
    assert raised.value.args == (
        "tamsel.parsers.singlet.__parse__() argument after * must be an iterable, not NoneType",)


def test_reference_iterated_at_every_member(parsers, make_group):
    walks = []

    class Objects:
        def __init__(self, items):
            self.items = items

        def __iter__(self):
            walks.append(1)
            return iter(self.items)

    g = make_group(argv=["-a", "x", "-b"])
    g.__singlet__("a", "-a", base=True, capture="single")
    g.__singlet__("b", "-b", capture="boolean")
    assert g.__parse__(Objects([g])) == {"a": "x", "b": True}
    assert len(walks) == 2
    one_shot = iter([g])
    assert g.__parse__(one_shot) == {"a": "x", "b": True}


# ---------------------------------------------- functions cleared by the collector


def test_cleared_function_stays_callable(run_python):
    code = """
import ctypes
import tamsel.parsers as p
f = p.singlet.__dict__['__parse__']
get_slot = ctypes.pythonapi.PyType_GetSlot
get_slot.restype = ctypes.c_void_p
get_slot.argtypes = [ctypes.py_object, ctypes.c_int]
clear = ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object)(get_slot(type(f), 51))  # Py_tp_clear
clear(f)
print(repr(f).startswith('<function  at'))
try:
    f(p.singlet('a', reference=[], skip=0), capture_type=None, raise_errors=True)
except BaseException as e:
    print(type(e).__name__)
"""
    proc = run_python(code)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.split() == ["True", "RuntimeError"]
