"""The extension against its pure-Python twin on random trees in which
planted objects run code in the middle of an operation and change the tree.

A scenario builds the same tree on both sides, then turns some of its parts
into objects that run code: a property on an argument or a group (one of
the attributes the operations read), a str subclass compared as a token, a
notation, a help notation or a capture type, a position whose `+ 1`, index
conversion or comparison runs code, a terminal width whose subtraction or
comparison runs code, a standard output whose `write` runs code. Each such
object calls the scenario's `Planter` whenever it runs; a plant chosen up
front acts on the N-th call of its object, with a change chosen up front
(setting or deleting an attribute, replacing, removing or adding a member,
changing an argument list in place, an item write, a presence scan, a
property put on a class).

A plant acts directly in that call, or through code that the host runs at
its own moments: a ``gc.callbacks`` entry (the collector's threshold at 1)
or a signal handler that returns normally, armed by the N-th call; they act
at the next call of planted code, where both implementations let the host
run pending code (until then they decline, and a signal waits again). A
finaliser (``__del__``, a weakref callback) acts in the next call too, when
a collection frees its garbage. The polls of long walks, where only the
extension runs such code, are the subject of
tests/reliability/test_code_at_polls.py.

Both sides run the same operations (full and ordered parse, group and
argument help, item writes, lookup, registration, searches, presence scans)
and must agree on every outcome (value, error or exit), on what was printed,
on where each plant acted (in which call of which planted object) and what
its change raised, and on the state of every object afterwards.
"""

import contextlib
import ctypes
import dataclasses
import functools
import gc
import os
import signal
import sys
import types
import weakref

import pytest
from hypothesis import HealthCheck, Phase, given, settings, strategies as st

import pyref.parsers


def fuzz(examples):
    override = os.environ.get("TAMSEL_FUZZ_EXAMPLES")
    return settings(
        max_examples=int(override) if override else examples,
        derandomize=True,
        deadline=None,
        database=None,
        # The explain phase traces every line, and the tracer is Python code
        # where collections and signal handlers would run too.
        phases=[Phase.explicit, Phase.reuse, Phase.generate, Phase.target, Phase.shrink],
        suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large,
                               HealthCheck.function_scoped_fixture],
    )


@pytest.fixture
def sides(fresh_parsers):
    """The extension (a module object whose classes no other test changed)
    and the plain Python rendering, in this order."""
    return fresh_parsers, pyref.parsers


# --------------------------------------------------------- planted objects


class PlantedStr(str):
    """A str whose comparisons run planted code."""

    def __new__(cls, value, planter, site):
        self = super().__new__(cls, value)
        self.planter, self.site = planter, site
        return self

    def __eq__(self, other):
        self.planter.hook(self.site)
        return str.__eq__(self, other)

    def __ne__(self, other):
        self.planter.hook(self.site)
        return str.__ne__(self, other)

    __hash__ = str.__hash__


class PlantedIndex:
    """The sum `position + 1` of a planted position: converting it to a list
    index runs planted code."""

    def __init__(self, value, planter, site):
        self.value, self.planter, self.site = value, planter, site

    def __index__(self):
        self.planter.hook(self.site)
        return self.value


class PlantedPosition(int):
    """A recorded position whose `+ 1` ("add", "index") or comparisons
    ("compare") run planted code."""

    def __new__(cls, value, planter, site, behaviour):
        self = super().__new__(cls, value)
        self.planter, self.site, self.behaviour = planter, site, behaviour
        return self

    def __add__(self, other):
        if self.behaviour == "compare":
            return int(self) + other
        self.planter.hook(self.site)
        if self.behaviour == "index":
            return PlantedIndex(int(self) + other, self.planter, self.site)
        return int(self) + other

    def _compared(self):
        if self.behaviour == "compare":
            self.planter.hook(self.site)

    def __gt__(self, other):
        self._compared()
        return int(self) > other

    def __lt__(self, other):
        self._compared()
        return int(self) < other

    def __ge__(self, other):
        self._compared()
        return int(self) >= other

    def __le__(self, other):
        self._compared()
        return int(self) <= other

    def __eq__(self, other):
        self._compared()
        return int(self) == other

    __hash__ = int.__hash__


class PlantedColumns(int):
    """A terminal width whose subtraction and comparisons run planted code."""

    def __new__(cls, value, planter):
        self = super().__new__(cls, value)
        self.planter = planter
        return self

    def __sub__(self, other):
        self.planter.hook("columns")
        return PlantedColumns(int(self) - other, self.planter)

    def __lt__(self, other):
        self.planter.hook("columns")
        return int(self) < other

    def __gt__(self, other):
        self.planter.hook("columns")
        return int(self) > other


class Output:
    """Standard output of one call; with a planter, each write runs planted code."""

    def __init__(self, planter=None):
        self.parts, self.planter = [], planter

    def write(self, text):
        if self.planter:
            self.planter.hook("write")
        self.parts.append(text)
        return len(text)

    def flush(self):
        pass


# Simulates the arrival of a signal; an attribute read ends in no check of
# pending calls, so the handler cannot run before the planted code returns.
_set_interrupt = ctypes.pythonapi.PyErr_SetInterruptEx
_set_interrupt.argtypes = [ctypes.c_int]
_set_interrupt.restype = ctypes.c_int
SIGNAL = signal.SIGUSR2


class _SignalNumber(int):
    pend = property(_set_interrupt)


class _Allocation:
    """Counted by the collector, built without running Python code."""


class _Garbage:
    """A reference cycle: freed only by a collection, which runs `on_free`."""

    def __init__(self, on_free=None):
        self.me = self
        self.on_free = on_free

    def __del__(self):
        if self.on_free:
            self.on_free()


# ------------------------------------------------------------------ planter


def shape(value):
    """A side-independent picture of a value (objects of the tree by name)."""
    for cls in type(value).__mro__:
        if cls.__name__ in ("singlet", "singlets") and cls.__module__ in ("tamsel.parsers", "pyref.parsers"):
            return (cls.__name__, shape(vars(value).get("name")))
    if isinstance(value, dict):
        return ("dict", tuple((shape(k), shape(v)) for k, v in value.items()))
    if isinstance(value, (list, tuple)):
        return (type(value).__name__, tuple(shape(item) for item in value))
    if isinstance(value, BaseException):
        return (type(value).__name__, shape(value.args))
    if isinstance(value, (str, int, float)) or value is None or value is ...:
        return (type(value).__name__, repr(value))
    return (type(value).__name__,)


class Planter:
    """What the planted objects of one side call, and the plants that act."""

    def __init__(self, module, plants):
        self.module, self.plants = module, plants
        self.objects = {}
        self.entries = 0
        self.counts = {}
        self.log = []
        self.active = False
        self.closed = False
        self.waiting = {}  # plant number -> entries when it was armed
        self.where = None
        self._refs = []
        self._threshold = gc.get_threshold()
        self._handler = signal.signal(SIGNAL, self._on_signal)
        gc.callbacks.append(self._on_collection)

    def hook(self, site):
        self.entries += 1
        count = self.counts[site] = self.counts.get(site, 0) + self.active
        self.where = (site, count)
        if self.waiting:
            self._leave_garbage()
        # With the collector armed, a collection is now due (lists and tuples
        # come from free lists, which the collector does not count)...
        keep = (_Allocation(), _Allocation())
        len(keep)  # ...and runs at this call, as a pending signal handler does
        if not self.active:
            return
        for number, plant in enumerate(self.plants):
            if plant.site == site and plant.n == count:
                self._start(number, plant)

    def _start(self, number, plant):
        if plant.runner == "direct":
            self._act(number)
            return
        self.waiting[number] = self.entries
        if plant.runner == "signal":
            _SignalNumber(SIGNAL).pend  # noqa: B018 - the read pends the signal
        else:
            gc.set_threshold(1)

    def _leave_garbage(self):
        # Garbage for the finalisers that are due, freed by a collection in
        # this call: an automatic one may already have moved the new objects
        # out of the youngest generation while they were still referenced.
        made = False
        for number, armed in list(self.waiting.items()):
            runner = self.plants[number].runner
            if self.entries > armed and runner in ("__del__", "weakref"):
                garbage = object.__new__(_Garbage)
                garbage.me = garbage
                if runner == "__del__":
                    garbage.on_free = functools.partial(self._on_free, number)
                else:
                    garbage.on_free = None
                    self._refs.append(weakref.ref(garbage, functools.partial(self._on_free, number)))
                del garbage
                made = True
        if made:
            gc.collect()

    def _due(self, number, depth):
        # Pending code acts in the next planted call after the arming one;
        # `depth` says where the frame it interrupted is.
        if self.closed or number not in self.waiting:
            return False
        try:
            frame = sys._getframe(depth + 1)
        except ValueError:
            return False
        return frame.f_code in _PLANTER_CODE and self.entries > self.waiting[number]

    def _act(self, number):
        where = self.where  # (the change may run planted code again)
        self.waiting.pop(number, None)
        plant = self.plants[number]
        try:
            mutate(self.module, self.objects, plant.change)
        except BaseException as exc:  # noqa: BLE001 - recorded and compared
            outcome = shape(exc)
        else:
            outcome = "done"
        # Where it acted: in which call of which planted object.
        self.log.append((number, where, outcome))

    def _waiting_for(self, runner):
        return [n for n in self.waiting if self.plants[n].runner == runner]

    def _on_collection(self, phase, _info):
        if phase == "start":
            for number in self._waiting_for("gc.callbacks"):
                if self._due(number, 1):
                    self._act(number)

    def _on_free(self, number, _ref=None):
        # Called by the finaliser (`__del__`, one frame more) or the weakref.
        if self._due(number, 2 if _ref is None else 1):
            self._act(number)

    def _on_signal(self, _signum, _frame):
        for number in self._waiting_for("signal"):
            if self._due(number, 1):
                self._act(number)
        if not self.closed and self._waiting_for("signal"):
            _SignalNumber(SIGNAL).pend  # noqa: B018 - wait for the next planted call

    def close(self):
        self.closed = True
        self.active = False
        signal.signal(SIGNAL, self._handler)
        if self._on_collection in gc.callbacks:
            gc.callbacks.remove(self._on_collection)
        gc.set_threshold(*self._threshold)


# ------------------------------------------------------------ the scenario


@dataclasses.dataclass(frozen=True)
class Ref:
    """The object of the tree called `name` on each side."""

    name: str


@dataclasses.dataclass(frozen=True)
class NewArgument:
    """A new argument built on each side, on the argument list of `on`."""

    name: str
    notations: tuple
    capture: str
    on: str


@dataclasses.dataclass(frozen=True)
class Plant:
    site: str  # what runs: "<object>.<attribute>", "token 3", "write", ...
    n: int  # acts on the n-th call of the site
    runner: str  # "direct", "gc.callbacks", "__del__", "weakref", "signal"
    change: tuple


@dataclasses.dataclass(frozen=True)
class Scenario:
    settings: dict
    groups: tuple  # (name, host group)
    arguments: tuple  # (group, name, notations, options)
    line: tuple
    plantings: tuple  # what is made to run code: (kind, ...)
    plants: tuple
    operations: tuple


def materialise(module, objects, value):
    if isinstance(value, Ref):
        return objects.get(value.name)
    if isinstance(value, NewArgument):
        on = objects.get(value.on)
        reference = vars(on).get("reference", []) if on is not None else []
        return module.singlet(value.name, *value.notations, capture=value.capture, reference=reference, skip=0)
    if isinstance(value, list):
        return [materialise(module, objects, v) for v in value]
    if isinstance(value, tuple):
        return tuple(materialise(module, objects, v) for v in value)
    # A dict of the scenario is made anew for each side: shared, what one
    # side stored in it would show on the other.
    if isinstance(value, dict):
        return {k: materialise(module, objects, v) for k, v in value.items()}
    return value


def mutate(module, objects, change):
    kind, target, *rest = change
    obj = objects.get(target)
    if obj is None:
        return
    if kind == "set":
        attribute, value = rest
        setattr(obj, attribute, materialise(module, objects, value))
    elif kind == "del":
        delattr(obj, rest[0])
    elif kind == "member":
        key, value = rest
        collection = vars(obj).get("collection")
        if value is None:
            collection.pop(key, None)
        else:
            collection[key] = materialise(module, objects, value)
    elif kind == "tokens":
        how, token = rest
        tokens = vars(obj).get("reference")
        if how == "append":
            tokens.append(token)
        elif how == "insert":
            tokens.insert(0, token)
        elif how == "replace" and tokens:
            tokens[-1] = token
        elif how == "clear":
            tokens.clear()
    elif kind == "item":
        key, value = rest
        obj[key] = materialise(module, objects, value)
    elif kind == "rescan":
        obj.__partial__(False)
    elif kind == "class":
        attribute, value = rest
        cls = type(obj)
        if cls.__name__.startswith("planted "):
            setattr(cls, attribute, property(lambda self, value=value: value))
    else:
        raise AssertionError(kind)


ARGUMENT_PROPERTIES = ("__present__", "__index__", "__notation__", "__usage__")
ARGUMENT_ATTRIBUTES = ("notations", "capture_type", "reference", "default", "name", "helptext", "auto_help",
                       "help_notations", "application_name", "required")
GROUP_PROPERTIES = ("__base__",)
# What nearly every operation reads, drawn more often.
OFTEN_READ_BY_ARGUMENTS = ("__present__", "notations", "__index__", "capture_type", "reference")
OFTEN_READ_BY_GROUPS = ("collection", "auto_help", "help_notations", "base")
GROUP_ATTRIBUTES = ("collection", "base", "auto_help", "help_notations", "name", "application_name", "helptext",
                    "parent", "reference")


def planted_class(module, base, attributes, planter, label):
    """A subclass of `base` whose `attributes` run planted code when read."""
    namespace = {}
    for attribute in attributes:
        site = f"{label}.{attribute}"
        if attribute in ARGUMENT_PROPERTIES + GROUP_PROPERTIES:
            inherited = vars(base)[attribute]

            def getter(self, site=site, inherited=inherited):
                planter.hook(site)
                return inherited.fget(self)

            namespace[attribute] = property(getter, inherited.fset, inherited.fdel)
        else:
            def getter(self, site=site, attribute=attribute):
                planter.hook(site)
                try:
                    return vars(self)[attribute]
                except KeyError:
                    raise AttributeError(attribute) from None

            def setter(self, value, attribute=attribute):
                vars(self)[attribute] = value

            def deleter(self, attribute=attribute):
                try:
                    del vars(self)[attribute]
                except KeyError:
                    raise AttributeError(attribute) from None

            namespace[attribute] = property(getter, setter, deleter)
    return type(f"planted {label}", (base,), namespace)


# Where pending code may act: inside the planter's own call.
_PLANTER_CODE = (Planter.hook.__code__, Planter._leave_garbage.__code__)


class Transcript:
    def __init__(self, planter):
        self.planter = planter
        self.entries = []
        self.recursed = False

    def call(self, label, func, *args, **kwargs):
        planted_output = any(kind == "stdout" for kind, *_ in self.planter.plantings)
        out = Output(self.planter if planted_output else None)
        self.planter.active = True
        try:
            with contextlib.redirect_stdout(out):
                value = func(*args, **kwargs)
        except SystemExit as exc:
            outcome = ("exit", shape(exc.code))
        except RecursionError:
            # Where it strikes depends on each side's own frames.
            outcome = ("raise", "RecursionError")
            self.recursed = True
        except Exception as exc:  # noqa: BLE001 - the error is the outcome
            args_ = tuple(a.replace("pyref.parsers.", "tamsel.parsers.") if isinstance(a, str) else a
                          for a in exc.args)
            outcome = ("raise", type(exc).__name__, shape(args_))
        else:
            outcome = ("return", shape(value))
        finally:
            self.planter.active = False
        self.entries.append((label, outcome, "".join(out.parts)))
        return None if outcome[0] != "return" else value

    def state(self, label, objects):
        # Read through the instance dicts: the planted properties stay quiet.
        seen = []
        for name, obj in objects.items():
            attributes = sorted((k, shape(v)) for k, v in vars(obj).items() if isinstance(k, str))
            seen.append((name, type(obj).__name__, tuple(attributes)))
        self.entries.append((f"state after {label}", tuple(seen), ""))
        if not self.recursed:
            self.entries.append((f"planted code after {label}", tuple(self.planter.log), ""))


def build(module, scenario, t, planter):
    plantings = scenario.plantings
    line = list(scenario.line)
    for kind, *where in plantings:
        if kind == "token" and where[0] < len(line):
            line[where[0]] = PlantedStr(line[where[0]], planter, f"token {where[0]}")
    root = t.call("root", module.singlets, "root", None, "Root.", ["prog", *line], 1, **scenario.settings)
    objects = {"root": root}
    for name, host in scenario.groups:
        if objects.get(host) is not None:
            t.call(f"group {name}", objects[host].__singlets__, name, None, f"About {name}.")
            objects[name] = vars(objects[host])["collection"].get(name)
    for group, name, notations, options in scenario.arguments:
        if objects.get(group) is not None:
            t.call(f"argument {name}", objects[group].__singlet__, name, *notations, **options)
            objects[name] = vars(objects[group])["collection"].get(name)
    objects = {name: obj for name, obj in objects.items() if obj is not None}
    # Then the parts that run code, each where the tree has it.
    properties = {}
    for kind, *where in plantings:
        target = objects.get(where[0]) if where and isinstance(where[0], str) else None
        if kind == "property" and target is not None:
            properties.setdefault(where[0], []).append(where[1])
        elif kind == "str" and target is not None:
            attribute, index = where[1], where[2]
            current = vars(target).get(attribute)
            if attribute == "capture_type" and isinstance(current, str):
                vars(target)[attribute] = PlantedStr(current, planter, f"{where[0]}.{attribute}")
            elif isinstance(current, tuple) and index < len(current):
                items = list(current)
                items[index] = PlantedStr(items[index], planter, f"{where[0]}.{attribute}[{index}]")
                vars(target)[attribute] = tuple(items)
        elif kind == "position" and target is not None:
            position = vars(target).get("__index_in_ref__")
            if type(position) is int:
                vars(target)["__index_in_ref__"] = PlantedPosition(position, planter, f"{where[0]} position",
                                                                   where[1])
    for name, attributes in properties.items():
        obj = objects[name]
        base = module.singlet if isinstance(obj, module.singlet) else module.singlets
        allowed = (ARGUMENT_PROPERTIES + ARGUMENT_ATTRIBUTES if base is module.singlet
                   else GROUP_PROPERTIES + GROUP_ATTRIBUTES)
        chosen = sorted({a for a in attributes if a in allowed})
        if chosen:
            obj.__class__ = planted_class(module, base, chosen, planter, name)
    return root, objects


def run_operation(module, t, objects, operation):
    kind, target, *rest = operation
    obj = objects.get(target)
    if obj is None:
        return
    label = f"{kind} {target} {rest!r}"
    if kind == "parse":
        refs, order = rest
        t.call(label, obj.__parse__, materialise(module, objects, refs), materialise(module, objects, order))
    elif kind == "help":
        t.call(label, obj.__helptext__, *rest)
    elif kind == "argument parse":
        refs, capture, raise_errors = rest
        t.call(label, obj.__parse__, *materialise(module, objects, refs), capture_type=capture,
               raise_errors=raise_errors)
    elif kind == "lookup":
        t.call(label, obj.__object__, rest[0])
    elif kind == "item":
        key, value = rest
        t.call(label, obj.__setitem__, key, materialise(module, objects, value))
    elif kind == "register":
        name, notations, options = rest
        t.call(label, obj.__singlet__, name, *notations, **options)
    elif kind == "register by name":
        group, name, notations, options = rest
        t.call(label, obj.__register_singlet_for_this_singlets_object__, group, name, *notations, **options)
    elif kind == "value search":
        refs, value = rest
        t.call(label, module.singlet.__value_in_reference__, *materialise(module, objects, refs), value=value)
    elif kind == "index search":
        refs, index = rest
        t.call(label, module.singlet.__indices_of_reference__, *materialise(module, objects, refs),
               index_to_check=index)
    elif kind == "rescan":
        t.call(label, obj.__partial__, *rest)
    else:
        raise AssertionError(kind)


def play(module, scenario):
    planter = Planter(module, scenario.plants)
    planter.plantings = scenario.plantings
    t = Transcript(planter)
    saved_shutil = module.shutil
    try:
        root, objects = build(module, scenario, t, planter)
        planter.objects = objects
        width = next((w for kind, *w in scenario.plantings if kind == "terminal"), None)
        if width:

            def query(*args):
                planter.hook("terminal query")
                return types.SimpleNamespace(columns=PlantedColumns(width[0], planter))

            module.shutil = types.SimpleNamespace(get_terminal_size=query)
        t.state("building", objects)
        for operation in scenario.operations:
            if t.recursed:
                break
            run_operation(module, t, objects, operation)
            t.state(operation[0], objects)
    finally:
        module.shutil = saved_shutil
        planter.close()
    return t


def difference(ours, theirs):
    """The objects and attributes in which two state entries differ."""
    lines = []
    for (name, cls, attributes), (_, their_cls, their_attributes) in zip(ours, theirs, strict=False):
        if cls != their_cls:
            lines.append(f"  {name}: class {cls} / {their_cls}")
        mine, others = dict(attributes), dict(their_attributes)
        for key in sorted(set(mine) | set(others)):
            if mine.get(key) != others.get(key):
                lines.append(f"  {name}.{key}: {mine.get(key, 'missing')!r} / {others.get(key, 'missing')!r}")
    return "\n".join(lines)


def assert_same(native, reference):
    for index, (ours, theirs) in enumerate(zip(native.entries, reference.entries, strict=False)):
        assert ours[0] == theirs[0], f"transcripts diverge in shape at entry {index}"
        if ours == theirs:
            continue
        if ours[0].startswith("state after"):
            pytest.fail(f"entry {index}, {ours[0]} (extension / reference):\n{difference(ours[1], theirs[1])}")
        pytest.fail(
            f"entry {index}, {ours[0]}:\n"
            f"  extension: {ours[1]!r}\n  printed:\n{ours[2]}\n"
            f"  reference: {theirs[1]!r}\n  printed:\n{theirs[2]}"
        )
    assert len(native.entries) == len(reference.entries)


# ------------------------------------------------------------- strategies

NOTATIONS = ("-a", "--bee", "-c", "run", "sub", "-x")
HELPS = ((), ("--help", "-h"), ("-?",), ("-h",))
VALUES = ("v", "w", "1", "")
CAPTURES = ("auto", "single", "boolean")
RUNNERS = ("direct", "direct", "direct", "gc.callbacks", "__del__", "weakref", "signal")


@st.composite
def scenarios(draw):
    help_notations = draw(st.sampled_from(HELPS))
    tree_settings = {
        "auto_help": draw(st.booleans()),
        "help_notations": help_notations,
        "application_name": draw(st.sampled_from(("tool", "a-longer-tool-name"))),
        "application_version": "2.1",
        "application_description": draw(st.sampled_from(("", "Sample tool."))),
    }
    groups, names = [], ["root"]
    for number in range(draw(st.integers(0, 2))):
        groups.append((f"g{number}", draw(st.sampled_from(names))))
        names.append(f"g{number}")
    arguments, argument_names = [], []
    for group in names:
        count = draw(st.integers(1 if group == "root" else 0, 4))
        for number in range(count):
            name = f"{group[0]}{group[1:]}a{number}"
            notations = tuple(draw(st.lists(st.sampled_from(NOTATIONS), max_size=2, unique=True)))
            options = {
                "base": number == 0 and draw(st.integers(0, 4)) > 0,
                "capture": draw(st.sampled_from(CAPTURES)),
                "helptext": draw(st.sampled_from(("", "some help"))),
            }
            default = draw(st.sampled_from((..., ..., None, "d")))
            if default is not ...:
                options["default"] = default
            arguments.append((group, name, notations, options))
            argument_names.append(name)
    tokens = NOTATIONS + VALUES + ("--help", "-h", "-?")
    line = tuple(draw(st.lists(st.sampled_from(tokens), max_size=8)))
    everything = names + argument_names

    # What runs code.
    plantings, sites = [], []
    for _ in range(draw(st.integers(1, 5))):
        kind = draw(st.sampled_from(("property", "property", "property", "str", "token", "position",
                                     "terminal", "stdout")))
        if kind == "property":
            target = draw(st.sampled_from(everything))
            if target in argument_names:
                attribute = draw(st.sampled_from(OFTEN_READ_BY_ARGUMENTS + ARGUMENT_PROPERTIES + ARGUMENT_ATTRIBUTES))
            else:
                attribute = draw(st.sampled_from(OFTEN_READ_BY_GROUPS + GROUP_PROPERTIES + GROUP_ATTRIBUTES))
            plantings.append(("property", target, attribute))
            sites.append(f"{target}.{attribute}")
        elif kind == "str":
            target = draw(st.sampled_from(everything))
            attribute = draw(st.sampled_from(("notations", "help_notations", "capture_type")
                                             if target in argument_names else ("help_notations",)))
            index = draw(st.integers(0, 1))
            plantings.append(("str", target, attribute, index))
            sites.append(f"{target}.{attribute}" if attribute == "capture_type" else f"{target}.{attribute}[{index}]")
        elif kind == "token" and line:
            index = draw(st.integers(0, len(line) - 1))
            plantings.append(("token", index))
            sites.append(f"token {index}")
        elif kind == "position":
            target = draw(st.sampled_from(argument_names))
            plantings.append(("position", target, draw(st.sampled_from(("add", "index", "compare")))))
            sites.append(f"{target} position")
        elif kind == "terminal":
            plantings.append(("terminal", draw(st.sampled_from((20, 40, 80)))))
            sites += ["terminal query", "columns"]
        elif kind == "stdout":
            plantings.append(("stdout",))
            sites.append("write")
    if not sites:
        plantings.append(("stdout",))
        sites.append("write")

    operations = tuple(draw(st.lists(operations_on(names, argument_names, everything, tokens), min_size=1,
                                     max_size=5)))

    # What the planted code does, and when: mostly at calls that the
    # operations make (as a run of the plain Python rendering without any
    # plant counts them), so that most plants act.
    calls = play(pyref.parsers, Scenario(tree_settings, tuple(groups), tuple(arguments), line,
                                          tuple(plantings), (), operations)).planter.counts
    made = sorted((site, n) for site, count in calls.items() for n in range(1, min(count, 6) + 1))
    plants = []
    for _ in range(draw(st.integers(1, 3))):
        if made and draw(st.integers(0, 7)):
            site, n = draw(st.sampled_from(made))
        else:
            site, n = draw(st.sampled_from(sites)), draw(st.integers(1, 3))
        plants.append(Plant(site, n, draw(st.sampled_from(RUNNERS)),
                            draw(changes(everything, argument_names, names, tokens))))
    return Scenario(tree_settings, tuple(groups), tuple(arguments), line, tuple(plantings), tuple(plants),
                    operations)


ARGUMENT_VALUES = {
    "notations": st.sampled_from(((), ("-a",), ("-c", "w"), ("--help",))),
    "capture_type": st.sampled_from(CAPTURES + ("other",)),
    "default": st.sampled_from((None, "d", 0)),
    "helptext": st.just("changed"),
    "auto_help": st.booleans(),
    "help_notations": st.sampled_from(HELPS),
    "application_name": st.sampled_from(("renamed", "")),
    "required": st.booleans(),
    "__ispresent__": st.booleans(),
    "__index_in_ref__": st.integers(-1, 5),
    "__notation_in_ref__": st.sampled_from(NOTATIONS),
}
GROUP_VALUES = {
    "auto_help": st.booleans(),
    "help_notations": st.sampled_from(HELPS),
    "application_name": st.sampled_from(("renamed", "")),
    "helptext": st.just("changed"),
}
ITEM_KEYS = {
    "argument": ("notations", "reference", "capture-type", "default", "auto-help", "help-notations", "required"),
    "group": ("auto-help", "help-notations", "base", "name", "reference"),
}


@st.composite
def changes(draw, everything, argument_names, group_names, tokens):
    target = draw(st.sampled_from(everything))
    is_argument = target in argument_names
    kind = draw(st.sampled_from(("set", "set", "set", "del", "member", "tokens", "item", "rescan", "class")))
    if kind == "set":
        if is_argument:
            attribute = draw(st.sampled_from(sorted(ARGUMENT_VALUES) + ["name", "reference"]))
        else:
            attribute = draw(st.sampled_from(sorted(GROUP_VALUES) + ["base", "name", "collection", "reference"]))
        if attribute == "name":
            value = draw(st.sampled_from(everything + ["renamed"]))
        elif attribute == "base":
            value = draw(st.sampled_from(argument_names + [None]))
        elif attribute == "collection":
            value = {}
        elif attribute == "reference":
            value = draw(st.lists(st.sampled_from(tokens), max_size=4))
        else:
            value = draw((ARGUMENT_VALUES if is_argument else GROUP_VALUES)[attribute])
        return ("set", target, attribute, value)
    if kind == "del":
        attribute = draw(st.sampled_from(("default", "__index_in_ref__", "__notation_in_ref__", "__ispresent__")
                                         if is_argument else ("base", "auto_help")))
        return ("del", target, attribute)
    if kind == "member":
        group = draw(st.sampled_from(group_names))
        key = draw(st.sampled_from(everything + ["new"]))
        # Arguments only: a group put into its own tree makes every walk end
        # in RecursionError, after as many reads as each side's stack holds.
        value = draw(st.one_of(
            st.none(),
            st.sampled_from(argument_names).map(Ref),
            st.builds(NewArgument, st.just("new"), st.sampled_from((("-a",), ("-x", "--bee"), ())),
                      st.sampled_from(CAPTURES), st.just(group)),
        ))
        return ("member", group, key, value)
    if kind == "tokens":
        return ("tokens", target, draw(st.sampled_from(("append", "insert", "replace", "clear"))),
                draw(st.sampled_from(tokens)))
    if kind == "item":
        key = draw(st.sampled_from(ITEM_KEYS["argument" if is_argument else "group"]))
        if key in ("notations", "help-notations"):
            value = draw(st.sampled_from(HELPS + (("-a", "w"),)))
        elif key == "reference":
            value = draw(st.lists(st.sampled_from(tokens), max_size=4))
        elif key == "capture-type":
            value = draw(st.sampled_from(CAPTURES))
        elif key == "base":
            value = Ref(draw(st.sampled_from(argument_names)))
        elif key == "name":
            value = "renamed"
        else:
            value = draw(st.booleans())
        return ("item", target, key, value)
    if kind == "rescan":
        return ("rescan", draw(st.sampled_from(argument_names)))
    return ("class", draw(st.sampled_from(argument_names)),
            *draw(st.sampled_from((("__present__", False), ("__present__", True), ("__index__", 1),
                                   ("capture_type", "single"), ("notations", ("-a",))))))


@st.composite
def operations_on(draw, group_names, argument_names, everything, tokens):
    kind = draw(st.sampled_from(("parse", "parse", "parse", "help", "help", "argument help", "argument parse",
                                 "lookup", "item", "register", "register by name", "value search",
                                 "index search", "rescan")))
    refs = draw(st.one_of(st.just([Ref("root")]), st.lists(st.sampled_from(everything).map(Ref), max_size=3)))
    if kind == "parse":
        order = draw(st.one_of(st.none(), st.lists(st.one_of(
            st.sampled_from(everything),
            st.sampled_from(group_names).map(lambda g: (g,)),
        ), min_size=1, max_size=4).map(tuple)))
        return ("parse", draw(st.sampled_from(group_names)), refs, order)
    if kind == "help":
        return ("help", draw(st.sampled_from(group_names)), draw(st.sampled_from((False, True))), 0,
                draw(st.booleans()), draw(st.booleans()))
    if kind == "argument help":
        return ("help", draw(st.sampled_from(argument_names)), False)
    if kind == "argument parse":
        return ("argument parse", draw(st.sampled_from(argument_names)), refs,
                draw(st.sampled_from((None, "single", "auto"))), draw(st.booleans()))
    if kind == "lookup":
        return ("lookup", draw(st.sampled_from(group_names)), draw(st.sampled_from(everything + ["renamed"])))
    if kind == "item":
        target = draw(st.sampled_from(everything))
        if target in argument_names:
            key = draw(st.sampled_from(("notations", "reference", "capture-type", "auto-help")))
            value = {"notations": ("-a", "--bee"), "reference": ["-a", "v", "--help"], "capture-type": "single",
                     "auto-help": True}[key]
        else:
            key = draw(st.sampled_from(("base", "help-notations", "auto-help")))
            value = {"base": Ref(draw(st.sampled_from(argument_names))), "help-notations": ("-h",),
                     "auto-help": True}[key]
        return ("item", target, key, value)
    notations = tuple(draw(st.lists(st.sampled_from(NOTATIONS), max_size=2, unique=True)))
    options = {"capture": draw(st.sampled_from(CAPTURES)), "base": draw(st.booleans())}
    if kind == "register":
        return ("register", draw(st.sampled_from(group_names)), "added", notations, options)
    if kind == "register by name":
        return ("register by name", "root", draw(st.sampled_from(group_names + ["nowhere"])), "added",
                notations, options)
    if kind == "value search":
        return ("value search", "root", refs, draw(st.sampled_from(tokens)))
    if kind == "index search":
        return ("index search", "root", refs, draw(st.integers(-1, 4)))
    return ("rescan", draw(st.sampled_from(argument_names)), draw(st.booleans()))


# ------------------------------------------------------------------- tests

_SETTINGS = {"auto_help": False, "help_notations": ("--help", "-h"), "application_name": "tool",
             "application_version": "2.1", "application_description": ""}
_A = ("root", "a", ("-a",), {"base": True, "capture": "single", "helptext": ""})
_B = ("root", "b", ("-b",), {"base": False, "capture": "single", "helptext": ""})


def _case(plantings, plant, operation, line=(), arguments=(_A, _B)):
    return Scenario(_SETTINGS, (), arguments, line, plantings, (plant,), (operation,))


_HELP = ("help", "root", False, 0, False, True)
_PARSE = ("parse", "root", [Ref("root")], None)


# Found by longer runs: one case for each distinct fault.
REGRESSIONS = {
    # A lookup reads the name of every member it passes, here through a property.
    "lookup reads names": _case(
        (("property", "a", "name"),), Plant("a.name", 1, "direct", ("set", "b", "name", "a")),
        ("lookup", "root", "a")),
    # The full parse walks the live collection: a member added during the
    # walk ends it with the host's own RuntimeError, a member replaced is met.
    "parse meets an added member": _case(
        (("property", "a", "__present__"),),
        Plant("a.__present__", 1, "direct", ("member", "root", "new", NewArgument("new", ("-x",), "boolean", "root"))),
        _PARSE, line=("-a", "v")),
    "parse meets a replaced member": _case(
        (("property", "a", "__present__"),),
        Plant("a.__present__", 1, "direct", ("member", "root", "b", NewArgument("new", ("-x",), "boolean", "root"))),
        _PARSE, line=("-a", "v", "-b", "w")),
    # The help screen reads again after code has run: the collection after
    # the help notations are read, the help notations after the terminal
    # query, the application name after a usage text is read, the base after
    # the header is printed; and the width is columns - 10 - L - 1.
    "help reads the collection again": _case(
        (("property", "root", "help_notations"),),
        Plant("root.help_notations", 2, "direct", ("set", "root", "collection", {})), _HELP),
    "help reads the help notations again": _case(
        (("terminal", 80),),
        Plant("terminal query", 1, "direct", ("set", "root", "help_notations", ("-?",))), _HELP, arguments=(_A,)),
    "help reads the application name again": _case(
        (("property", "b", "__usage__"),),
        Plant("b.__usage__", 1, "direct", ("set", "root", "application_name", "renamed")), _HELP),
    "help reads the base again": _case(
        (("stdout",),), Plant("write", 1, "direct", ("set", "root", "base", "b")),
        ("help", "root", False, 0, True, True)),
    "help works the width out step by step": _case(
        (("terminal", 80),), Plant("columns", 2, "direct", ("set", "root", "application_name", "renamed")), _HELP),
}


@pytest.mark.parametrize("scenario", REGRESSIONS.values(), ids=REGRESSIONS)
def test_planted_code_regressions(sides, scenario):
    assert_same(*(play(module, scenario) for module in sides))


@pytest.mark.slow
@fuzz(200)
@given(scenario=scenarios())
def test_planted_code_agrees(sides, scenario):
    assert_same(*(play(module, scenario) for module in sides))
