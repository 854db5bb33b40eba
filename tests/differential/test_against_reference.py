"""The extension module against its pure-Python twin, on random trees and command lines.

Every scenario is run once per implementation.  Each side records a
transcript of (label, outcome, printed text) entries, where an outcome is a
returned value, a raised error (type name and arguments) or a process exit
(its code); the transcripts must agree entry by entry.  Values that cannot
be shared between the sides (one-shot iterators, members of a tree) are
described by small recipes and materialised separately on each side.
"""

import contextlib
import dataclasses
import io
import itertools
import os

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st


def fuzz(examples):
    """Moderate by default; TAMSEL_FUZZ_EXAMPLES raises the count for long runs."""
    override = os.environ.get("TAMSEL_FUZZ_EXAMPLES")
    return settings(
        max_examples=int(override) if override else examples,
        derandomize=True,
        deadline=None,
        database=None,
        suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large],
    )


# ---------------------------------------------------------------- recipes


@dataclasses.dataclass(frozen=True)
class OneShot:
    """A fresh one-shot iterator over `items` on each side."""

    items: tuple


@dataclasses.dataclass(frozen=True)
class Ref:
    """The tree object registered under `name` on each side (None if it never got built)."""

    name: str


def materialise(value, objects):
    if isinstance(value, OneShot):
        return iter(list(value.items))
    if isinstance(value, Ref):
        return objects.get(value.name)
    if isinstance(value, list):
        return [materialise(item, objects) for item in value]
    if isinstance(value, tuple):
        return tuple(materialise(item, objects) for item in value)
    return value


# ------------------------------------------------------------ transcripts


def shape(value):
    """A side-independent picture of a value; containers keep their kind and order."""
    kind = type(value).__name__
    if kind in ("singlet", "singlets"):
        return (kind, shape(getattr(value, "name", None)))
    if isinstance(value, dict):
        return ("dict", tuple((shape(k), shape(v)) for k, v in value.items()))
    if isinstance(value, (list, tuple)):
        return (kind, tuple(shape(item) for item in value))
    return (kind, repr(value))


class Transcript:
    def __init__(self):
        self.entries = []

    def call(self, label, func, *args, **kwargs):
        buffer = io.StringIO()
        value = None
        try:
            with contextlib.redirect_stdout(buffer):
                value = func(*args, **kwargs)
        except SystemExit as exc:
            outcome = ("exit", shape(exc.code))
        except Exception as exc:
            # The host names the function's module in some messages.
            args = tuple(a.replace("pyref.parsers.", "tamsel.parsers.") if isinstance(a, str) else a for a in exc.args)
            outcome = ("raise", type(exc).__name__, shape(args))
        else:
            outcome = ("return", shape(value))
        self.entries.append((label, outcome, buffer.getvalue()))
        return value


def assert_same(native, reference):
    for index, (ours, theirs) in enumerate(zip(native.entries, reference.entries, strict=False)):
        assert ours[0] == theirs[0], f"transcripts diverge in shape at entry {index}"
        if ours != theirs:
            pytest.fail(
                f"entry {index}, {ours[0]}:\n"
                f"  extension: {ours[1]!r}\n  printed:\n{ours[2]}\n"
                f"  reference: {theirs[1]!r}\n  printed:\n{theirs[2]}"
            )
    assert len(native.entries) == len(reference.entries)


def run_both(implementations, scenario):
    transcripts = []
    for module in implementations:
        transcript = Transcript()
        scenario(module, transcript)
        transcripts.append(transcript)
    assert_same(*transcripts)


@contextlib.contextmanager
def terminal_width(columns):
    with pytest.MonkeyPatch.context() as mp:
        mp.setenv("COLUMNS", str(columns))
        yield


# ---------------------------------------------------------------- vocabulary

SINGLET_KEYS = (
    "name", "notations", "capture-type", "helptext", "default", "required", "reference",
    "auto-help", "help-notations", "application-name", "application-version",
    "application-description", "present", "notation", "notpresent", "index",
)
SINGLETS_KEYS = (
    "name", "parent", "helptext", "reference", "auto-help", "help-notations", "application-name",
    "application-version", "application-description", "collection", "present", "notpresent", "base",
)
STATE = ("__present__", "__notpresent__", "__notation__", "__index__", "__usage__")
NOT_KEYS = ("capture_type", "usage", "auto_help", 5, "bogus")

# Non-ASCII spellings keep widths honest: help columns count characters, not bytes.
NOTATIONS = ("--alpha", "-a", "--beta", "-b", "--größe", "-🙂", "run", "-x")
BASE_NOTATIONS = ("build", "sub", "more", "run")
PLAIN = ("a", "b", "-5", "")
HELPS = ((), ("--help", "-h"), ("-?",), ("--help",), ["-h", "-?"])
CAPTURES = ("auto", "single", "boolean")
DEFAULTS = (..., ..., ..., None, "d", 0, ("x", "y"))
APP_NAMES = ("tool", "t", "wërkzeug", "a-rather-long-application-name-that-squeezes-the-usage")
WIDTHS = (10, 30, 50, 80, 120)


def maybe_one_shot(strategy):
    return st.one_of(strategy, strategy.map(lambda items: OneShot(tuple(items))))


# ---------------------------------------------------------------- group trees


@dataclasses.dataclass
class Tree:
    settings: dict
    ops: list
    groups: list
    arguments: list
    tokens: tuple


@st.composite
def argument_specs(draw, base):
    if base:
        notations = draw(st.one_of(
            st.sampled_from(BASE_NOTATIONS).map(lambda n: (n,)),
            st.lists(st.sampled_from(BASE_NOTATIONS + NOTATIONS), max_size=2, unique=True).map(tuple),
        ))
        capture = draw(st.sampled_from(("boolean", "boolean", "single", "auto")))
    else:
        notations = tuple(draw(st.lists(st.sampled_from(NOTATIONS), min_size=0, max_size=2, unique=True)))
        capture = draw(st.sampled_from(CAPTURES + ("Auto",) if draw(st.integers(0, 9)) == 0 else CAPTURES))
    options = {
        "base": base if draw(st.integers(0, 14)) else "yes",
        "capture": capture,
        "helptext": draw(st.sampled_from(("", "some help", "a longer text of help", "naïve ✓"))),
        "required": draw(st.booleans()),
    }
    chosen_default = draw(st.sampled_from(DEFAULTS))
    if chosen_default is not ...:
        options["default"] = chosen_default
    return notations, options


@st.composite
def trees(draw):
    help_notations = draw(maybe_one_shot(st.sampled_from(HELPS)))
    group_settings = {
        "helptext": draw(st.sampled_from(("", "The root group."))),
        "skip": draw(st.sampled_from((0, 1, 1, 1, 2))),
        "auto_help": draw(st.booleans()),
        "help_notations": help_notations,
        "application_name": draw(st.sampled_from(APP_NAMES)),
        "application_version": "2.1",
        "application_description": draw(st.sampled_from(("", "Sample tool."))),
    }
    ops, groups, arguments = [], ["root"], []
    for index in range(draw(st.integers(1, 3))):
        if index:
            group = f"g{index}"
            host = draw(st.sampled_from(groups))
            ops.append((
                "group", host, group,
                draw(st.sampled_from((None, "root", host))),
                draw(st.sampled_from(("direct", "by-name"))),
                draw(st.sampled_from(("", f"About {group}."))),
            ))
            groups.append(group)
        group = groups[-1]
        specs = draw(st.lists(argument_specs(False), max_size=3))
        if draw(st.integers(0, 5)):
            specs.insert(draw(st.integers(0, len(specs))), draw(argument_specs(True)))
        if draw(st.integers(0, 7)) == 0:  # a second base argument is refused
            specs.append(draw(argument_specs(True)))
        for notations, options in specs:
            # A reused name replaces the earlier member, base argument included.
            reuse = arguments and draw(st.integers(0, 7)) == 0
            name = draw(st.sampled_from(arguments)) if reuse else f"a{len(arguments)}"
            arguments.append(name)
            target = group if draw(st.integers(0, 11)) else "nowhere"
            how = "by-name" if target == "nowhere" else draw(st.sampled_from(("direct", "by-name")))
            ops.append(("argument", target, name, notations, options, how))
    used = sorted({n for op in ops if op[0] == "argument" for n in op[3]})
    helps = tuple(help_notations.items if isinstance(help_notations, OneShot) else help_notations)
    tokens = tuple(used) + helps + PLAIN
    # The command line can only be drawn once the notations in use are known.
    reference = ["prog"] + draw(st.lists(st.sampled_from(tokens), max_size=8))
    group_settings["reference"] = OneShot(tuple(reference)) if draw(st.integers(0, 5)) == 0 else reference
    return Tree(group_settings, ops, groups, arguments, tokens + ("--help", "nothing"))


def build_tree(module, t, tree):
    settings_ = {k: materialise(v, {}) for k, v in tree.settings.items()}
    root = t.call("root group", module.singlets, "root", None, **settings_)
    objects = {"root": root}
    for op in tree.ops:
        if op[0] == "group":
            _, host, name, parent, how, helptext = op
            if how == "direct":
                parent_object = None if parent is None else objects.get(parent)
                t.call(f"{host}.__singlets__({name})", objects[host].__singlets__, name, parent_object, helptext)
            else:
                t.call(f"register group {name} in {host}",
                       root.__register_singlets_for_this_singlets_object__, host, name, helptext)
            objects[name] = objects[host].collection.get(name)
        else:
            _, group, name, notations, options, how = op
            if how == "direct":
                t.call(f"{group}.__singlet__({name})", objects[group].__singlet__, name, *notations, **options)
            else:
                t.call(f"register {name} in {group}",
                       root.__register_singlet_for_this_singlets_object__, group, name, *notations, **options)
            if group in objects:
                objects[name] = objects[group].collection.get(name)
    return root, {name: obj for name, obj in objects.items() if obj is not None}


def observe_objects(module, t, objects):
    """Items, parse state, text forms and guards of every object built."""
    for name, obj in objects.items():
        if type(obj).__name__ == "singlet":
            for key in SINGLET_KEYS:
                t.call(f"{name}[{key!r}]", obj.__getitem__, key)
            for prop in STATE:
                t.call(f"{name}.{prop}", getattr, obj, prop)
                t.call(f"{name}.{prop} = 1", setattr, obj, prop, 1)
                t.call(f"del {name}.{prop}", delattr, obj, prop)
            t.call(f"str({name})", str, obj)
            t.call(f"repr({name})", repr, obj)
            t.call(f"{name}.__helptext__(False)", obj.__helptext__, False)
            t.call(f"{name}.__dict__ state", lambda o: sorted(k for k in vars(o) if k.endswith("_in_ref__")), obj)
        else:
            for key in SINGLETS_KEYS:
                t.call(f"{name}[{key!r}]", obj.__getitem__, key)
            t.call(f"{name}.__base__", getattr, obj, "__base__")
            t.call(f"{name}.__base__ = 1", setattr, obj, "__base__", 1)
            t.call(f"del {name}.__base__", delattr, obj, "__base__")
        t.call(f"{name}.__readonly__", getattr, obj, "__readonly__")
        for key in NOT_KEYS:
            t.call(f"{name}[{key!r}]", obj.__getitem__, key)
            t.call(f"del {name}[{key!r}]", obj.__delitem__, key)


def parse_everything(module, t, root, objects, checks):
    for selection in checks["selections"]:
        refs = materialise(selection, objects)
        tag = repr(selection)
        t.call(f"root.__parse__({tag})", root.__parse__, refs)
        t.call(f"root.__parse__(one-shot {tag})", root.__parse__, iter(list(refs)))
        # A str is expanded into one-letter junk objects; None cannot be expanded.
        t.call(f"root.__parse__('ab') after {tag}", root.__parse__, "ab")
        t.call(f"root.__parse__(None) after {tag}", root.__parse__, None)
        for name, obj in objects.items():
            if type(obj).__name__ == "singlets":
                if name != "root":
                    t.call(f"{name}.__parse__({tag})", obj.__parse__, refs)
                continue
            t.call(f"{name}.__parse__(*{tag})", obj.__parse__, *refs)
            for capture in ("single", "auto", "boolean", "other"):
                t.call(f"{name}.__parse__(*{tag}, capture_type={capture})",
                       obj.__parse__, *refs, capture_type=capture, raise_errors=False)
                t.call(f"{name}.__parse__(*{tag}, capture_type={capture}, raise)",
                       obj.__parse__, *refs, capture_type=capture)
        for value in checks["values"]:
            t.call(f"__value_in_reference__(*{tag}, value={value!r})",
                   module.singlet.__value_in_reference__, *refs, value=value)
        for index in checks["indices"]:
            t.call(f"__indices_of_reference__(*{tag}, index_to_check={index})",
                   module.singlet.__indices_of_reference__, *refs, index_to_check=index)
    for order in checks["orders"]:
        refs = materialise(checks["selections"][0], objects)
        t.call(f"root.__parse__(order={order!r})", root.__parse__, refs, order=materialise(order, objects))
    for name in objects:
        t.call(f"root.__object__({name!r})", root.__object__, name)


def show_help_screens(module, t, objects, checks):
    exit_, exit_code, acknowledgement, usage = checks["help_call"]
    with terminal_width(checks["width"]):
        for name, obj in objects.items():
            if type(obj).__name__ == "singlets":
                t.call(f"{name}.__helptext__{checks['help_call']} at {checks['width']}",
                       obj.__helptext__, exit_, exit_code, acknowledgement, usage)
                t.call(f"{name}.__helptext__(False) at {checks['width']}", obj.__helptext__, False)


def every_check(module, t, root, objects, checks):
    observe_objects(module, t, objects)
    parse_everything(module, t, root, objects, checks)
    show_help_screens(module, t, objects, checks)


# --------------------------------------------------------------- item writes


def singlet_values(tokens):
    token_lists = st.lists(st.sampled_from(tokens), max_size=5)
    return {
        "name": st.sampled_from(("renamed", "", 5)),
        "notations": st.one_of(
            maybe_one_shot(st.lists(st.sampled_from(NOTATIONS), max_size=2)),
            st.lists(st.sampled_from(NOTATIONS), max_size=2).map(tuple),
            st.sampled_from(("-a", ["-a", 3], 7)),
        ),
        "capture-type": st.sampled_from(CAPTURES + ("Auto", None)),
        "helptext": st.sampled_from(("new help", 1)),
        "default": st.sampled_from((None, "dflt", 0, ...)),
        "required": st.sampled_from((True, False, 1)),
        "reference": st.one_of(maybe_one_shot(token_lists), st.sampled_from(("abc", ["a", 1], 3))),
        "auto-help": st.sampled_from((True, False, 0)),
        "help-notations": st.one_of(
            maybe_one_shot(st.sampled_from(HELPS).map(list)), st.sampled_from(("-h", [1], None))
        ),
        "application-name": st.sampled_from(("app", 2)),
        "application-version": st.sampled_from(("3.0", "3", 3.0, "a.b", ".")),
        "application-description": st.sampled_from(("desc", None)),
    }


def singlets_values(tokens, names, arguments):
    token_lists = st.lists(st.sampled_from(tokens), max_size=5)
    return {
        "name": st.sampled_from(("renamed", 5)),
        "parent": st.one_of(st.sampled_from((None, 5)), st.sampled_from(names).map(Ref)),
        "helptext": st.sampled_from(("h", 1)),
        "reference": st.one_of(maybe_one_shot(token_lists), st.sampled_from(("abc", ["a", 2], 3))),
        "auto-help": st.sampled_from((True, False, 1)),
        "help-notations": st.one_of(
            maybe_one_shot(st.sampled_from(HELPS).map(list)), st.sampled_from(("-h", [1], 3))
        ),
        "application-name": st.sampled_from(("app", 0)),
        "application-version": st.sampled_from(("3.0", "3", 2.0)),
        "application-description": st.sampled_from(("desc", None)),
        "base": st.one_of(
            st.sampled_from(arguments or names).map(Ref), st.sampled_from(names).map(Ref), st.just("x")
        ),
    }


@st.composite
def item_writes(draw, tree):
    names = ["root"] + tree.groups[1:] + tree.arguments
    writes = []
    for _ in range(draw(st.integers(1, 5))):
        target = draw(st.one_of(st.sampled_from(tree.groups), st.sampled_from(names)))
        if target in tree.groups:
            table = singlets_values(tree.tokens, names, tree.arguments)
            refused = ("present", "notpresent", "collection") + NOT_KEYS
            telling = ("base", "base", "reference", "help-notations", "auto-help", "name")
        else:
            table = singlet_values(tree.tokens)
            refused = ("present", "notpresent", "notation", "index") + NOT_KEYS
            telling = ("notations", "reference", "capture-type", "default", "help-notations", "auto-help")
        # Writes that change parsing or membership are the interesting ones;
        # the rest mostly exercise validation messages.
        key = draw(st.one_of(st.sampled_from(telling), st.sampled_from(tuple(table) + refused)))
        value = draw(table[key]) if key in table else True
        writes.append((target, key, value))
    return writes


def write_items(module, t, objects, writes):
    for target, key, value in writes:
        obj = objects.get(target)
        if obj is None:
            continue
        t.call(f"{target}[{key!r}] = {value!r}", obj.__setitem__, key, materialise(value, objects))


# ------------------------------------------------------------------- checks


@st.composite
def tree_checks(draw, tree):
    names = ["root"] + tree.groups[1:] + tree.arguments
    member = st.one_of(st.sampled_from(names).map(Ref), st.sampled_from((None, "text")))
    selections = [[Ref("root")]] + draw(st.lists(st.lists(member, max_size=4), min_size=1, max_size=2))
    order_name = st.sampled_from(tuple(names) + ("zz",))
    order_item = st.one_of(
        order_name,
        st.tuples(order_name, order_name).map(tuple),
        order_name.map(lambda n: (n,)),
        st.tuples(order_name, st.tuples(order_name, order_name)),
        st.lists(order_name, min_size=1, max_size=2),
    )
    orders = draw(st.lists(st.one_of(
        st.lists(order_item, max_size=3).map(tuple),
        st.lists(order_item, min_size=1, max_size=3).map(lambda items: OneShot(tuple(items))),
        st.just(None),
    ), min_size=1, max_size=3))
    return {
        "selections": selections,
        "values": draw(st.lists(st.sampled_from(tree.tokens), min_size=1, max_size=4)),
        "indices": draw(st.lists(st.integers(-2, 9), min_size=1, max_size=3)),
        "orders": orders,
        "width": draw(st.sampled_from(WIDTHS)),
        "help_call": draw(st.tuples(
            st.sampled_from((True, False, 1)), st.sampled_from((0, 2)), st.booleans(), st.booleans()
        )),
    }


@pytest.mark.slow
@pytest.mark.parametrize("way", ["plain", "generic"])
@fuzz(200)
@given(data=st.data())
def test_group_trees_agree(implementations, force_generic, way, data):
    # "generic": the extension reads every object through the generic
    # protocol instead of straight from its dict.
    tree = data.draw(trees(), label="tree")
    checks = data.draw(tree_checks(tree), label="checks")
    writes = data.draw(item_writes(tree), label="writes")

    def scenario(module, t):
        root, objects = build_tree(module, t, tree)
        if root is None:
            return
        if way == "generic" and module is implementations[0]:
            force_generic(root, *objects.values())
        every_check(module, t, root, objects, checks)
        write_items(module, t, objects, writes)
        if writes:
            every_check(module, t, root, objects, checks)

    run_both(implementations, scenario)


# --------------------------------------------------------- lone arguments

TOKENS = NOTATIONS + PLAIN + ("--help", "-h", "-?")
SOME_NOTATIONS = st.lists(st.sampled_from(("--alpha", "-a", "--größe", "-🙂")), min_size=1, max_size=2,
                          unique=True).map(tuple)

singlet_settings = st.fixed_dictionaries({}, optional={
    "capture": st.sampled_from(CAPTURES + CAPTURES + ("Auto", 1, "extra")),
    "helptext": st.sampled_from(("", "help of it", None)),
    "required": st.sampled_from((False, True, True, 1)),
    "default": st.sampled_from((None, "d", 0, ...)),
    "skip": st.sampled_from((0, 1, 1, 2, -2, True, "1", 20)),
    "auto_help": st.sampled_from((False, True, True, 0)),
    "help_notations": st.one_of(
        maybe_one_shot(st.sampled_from(HELPS).map(list)), st.sampled_from(("-h", "", [1], 3))
    ),
    "application_name": st.sampled_from(("app", 0)),
    "application_version": st.sampled_from(("1.0", "2", 2.0, ".5", "1.", "")),
    "application_description": st.sampled_from(("", "What it does.", None)),
})


@st.composite
def lone_arguments(draw):
    argv = ["prog"] + draw(st.lists(st.sampled_from(TOKENS), max_size=7))
    reference = draw(st.sampled_from((
        argv, argv, argv, tuple(argv), OneShot(tuple(argv)), "".join(argv), ["a", 1], None, 5,
    )))
    specs = []
    for _ in range(draw(st.integers(1, 3))):
        name = draw(st.sampled_from(("arg", "arg", "", 5)))
        notations = draw(st.one_of(SOME_NOTATIONS, st.just(()), st.just(("-a", 3))))
        specs.append((name, notations, draw(singlet_settings)))
    return reference, specs


@pytest.mark.slow
@pytest.mark.parametrize("way", ["plain", "generic"])
@fuzz(250)
@given(case=lone_arguments(), selection=st.lists(st.integers(0, 3), max_size=4),
       values=st.lists(st.sampled_from(TOKENS), min_size=1, max_size=3), subclass=st.booleans())
def test_lone_arguments_agree(implementations, force_generic, way, case, selection, values, subclass):
    reference, specs = case

    def scenario(module, t):
        # A subclass may widen the capture types the constructor accepts, and
        # its own text form must carry over to repr.
        custom = type("custom", (module.singlet,), {
            "__allowed_capture_types__": ("auto", "single", "boolean", "extra"),
            "__str__": lambda self: "custom(" + "/".join(self.notations) + ")",
        })
        built = []
        for number, (name, notations, options) in enumerate(specs):
            cls = custom if subclass else module.singlet
            obj = t.call(f"singlet #{number}", cls, name, *notations,
                         reference=materialise(reference, {}), **options)
            if obj is not None:
                built.append(obj)
        objects = {f"s{number}": obj for number, obj in enumerate(built)}
        if way == "generic" and module is implementations[0]:
            force_generic(*built)
        observe_objects(module, t, objects)
        refs = [built[i] if i < len(built) else None for i in selection]
        for number, obj in enumerate(built):
            t.call(f"s{number}.__parse__(itself)", obj.__parse__, obj)
            t.call(f"s{number}.__parse__()", obj.__parse__)
            t.call(f"s{number}.__parse__() quiet", obj.__parse__, raise_errors=False)
            t.call(f"s{number}.__parse__(*{selection})", obj.__parse__, *refs)
            for capture in ("single", "auto"):
                t.call(f"s{number}.__parse__(*{selection}, {capture}) quiet",
                       obj.__parse__, *refs, capture_type=capture, raise_errors=False)
            t.call(f"s{number}.__partial__(False)", obj.__partial__, False)
            for exit_ in (True, 1, "", 0):
                t.call(f"s{number}.__helptext__({exit_!r}, 3)", obj.__helptext__, exit_, 3)
        for value in values:
            t.call(f"value search {value!r}", module.singlet.__value_in_reference__, *refs, value=value)
        for index in (-1, 0, 2):
            t.call(f"index search {index}", module.singlet.__indices_of_reference__, *refs, index_to_check=index)
        for candidate in ("1.0", "1", ".5", "", 1.0, None, "rev.b"):
            t.call(f"version check {candidate!r}", module.singlet.__version_format_checker__, candidate)

    run_both(implementations, scenario)


@st.composite
def argument_writes(draw):
    values = singlet_values(TOKENS)
    keys = tuple(values) + ("present", "notpresent", "notation", "index") + NOT_KEYS
    plan = []
    for _ in range(draw(st.integers(0, 5))):
        key = draw(st.sampled_from(keys))
        plan.append((draw(st.integers(0, 1)), key, draw(values[key]) if key in values else 1))
    return plan


@pytest.mark.slow
@fuzz(150)
@given(argv=st.lists(st.sampled_from(TOKENS), max_size=6),
       specs=st.lists(st.tuples(SOME_NOTATIONS, singlet_settings), min_size=1, max_size=2),
       plan=argument_writes())
def test_argument_item_writes_agree(implementations, argv, specs, plan):
    def scenario(module, t):
        objects = {}
        for number, (notations, options) in enumerate(specs):
            obj = t.call(f"singlet #{number}", module.singlet, "arg", *notations,
                         reference=["prog"] + argv, **options)
            if obj is not None:
                objects[f"s{number}"] = obj
        for target, key, value in plan:
            obj = objects.get(f"s{target}")
            if obj is None:
                continue
            t.call(f"s{target}[{key!r}] = {value!r}", obj.__setitem__, key, materialise(value, objects))
            observe_objects(module, t, objects)
            for name, other in objects.items():
                t.call(f"{name}.__parse__(all)", other.__parse__, *objects.values(), raise_errors=False)

    run_both(implementations, scenario)


# ------------------------------------------------------------ lone groups

singlets_settings = st.fixed_dictionaries({}, optional={
    "parent": st.sampled_from((None, Ref("other"), 5)),
    "helptext": st.sampled_from(("", "help", None)),
    "reference": st.one_of(
        maybe_one_shot(st.lists(st.sampled_from(TOKENS), max_size=4)),
        st.sampled_from(("abc", ["a", 1], None)),
    ),
    "skip": st.sampled_from((0, 1, 2, -1, True, "1")),
    "auto_help": st.sampled_from((False, True, 0)),
    "help_notations": st.one_of(
        maybe_one_shot(st.sampled_from(HELPS).map(list)), st.sampled_from(("-h", [1], 3))
    ),
    "application_name": st.sampled_from(("app", 0)),
    "application_version": st.sampled_from(("1.0", "2", 2.0)),
    "application_description": st.sampled_from(("", "d", None)),
})


@pytest.mark.slow
@fuzz(150)
@given(name=st.sampled_from(("g", "", 5)), options=singlets_settings, positional=st.booleans(),
       registrations=st.lists(st.tuples(st.sampled_from(("g", "other", "m", 5)), st.sampled_from(("m", "n")),
                                        st.booleans(), st.sampled_from((True, False, "yes"))), max_size=3))
def test_lone_groups_agree(implementations, name, options, positional, registrations):
    order = ("parent", "helptext", "reference", "skip", "auto_help", "help_notations",
             "application_name", "application_version", "application_description")

    def scenario(module, t):
        other = module.singlets("other", reference=["x"], application_name="app")
        objects = {"other": other}
        given_ = {k: materialise(v, objects) for k, v in options.items()}
        if positional and given_:
            last = max(order.index(k) for k in given_)
            defaults = {"parent": None, "helptext": "", "reference": ["prog"], "skip": 1, "auto_help": False,
                        "help_notations": (), "application_name": "app", "application_version": "1.0",
                        "application_description": ""}
            args = [given_.get(k, defaults[k]) for k in order[: last + 1]]
            group = t.call("singlets(positional)", module.singlets, name, *args)
        else:
            given_.setdefault("reference", ["prog"])
            given_.setdefault("application_name", "app")
            group = t.call("singlets(keywords)", module.singlets, name, **given_)
        if group is None:
            return
        objects["g"] = group
        observe_objects(module, t, objects)
        for target, member, as_group, base in registrations:
            if as_group:
                t.call(f"register group {member} in {target!r}",
                       group.__register_singlets_for_this_singlets_object__, target, member, "h")
            else:
                t.call(f"register {member} in {target!r} base={base!r}",
                       group.__register_singlet_for_this_singlets_object__, target, member, "-m", base=base)
        observe_objects(module, t, objects)
        t.call("g.__parse__([g])", group.__parse__, [group])
        t.call("g.__helptext__(False)", group.__helptext__, False)

    run_both(implementations, scenario)


# ------------------------------------------------------------ help triggers

# A str of help notations is accepted and tested with `in`, so '-' or '' after
# an argument, or nothing at all, reach corners that tuples never do.
HELP_FORMS = (("--help", "-h"), ["-?"], "-h", "", (), OneShot(("-h", "--help")))
TRIGGER_TOKENS = ("--help", "-h", "-?", "-", "h", "", "a", "-a", "--alpha", "run")


@st.composite
def trigger_cases(draw):
    members = draw(st.lists(st.tuples(st.sampled_from(("-a", "--alpha", "-x")), st.sampled_from(CAPTURES)),
                            min_size=1, max_size=2))
    # The token right after an argument decides, so put one argument's
    # notation in front of a chosen follower (or at the very end).
    notation = draw(st.sampled_from([notation for notation, _ in members] + ["run"]))
    follower = draw(st.sampled_from(TRIGGER_TOKENS + (None,)))
    argv = draw(st.lists(st.sampled_from(TRIGGER_TOKENS), max_size=3)) + [notation]
    if follower is not None:
        argv.append(follower)
    argv += draw(st.lists(st.sampled_from(TRIGGER_TOKENS), max_size=2))
    return members, argv


@pytest.mark.slow
@pytest.mark.parametrize("way", ["plain", "generic"])
@fuzz(150)
@given(help_notations=st.sampled_from(HELP_FORMS), case=trigger_cases(), auto_help=st.booleans(),
       width=st.sampled_from(WIDTHS))
def test_help_triggers_agree(implementations, force_generic, way, help_notations, case, auto_help, width):
    members, argv = case

    def scenario(module, t):
        group = t.call("group", module.singlets, "root", None, "", ["prog"] + argv, 1, auto_help,
                       materialise(help_notations, {}), "tool")
        t.call("base", group.__singlet__, "cmd", "run", base=True, capture="boolean")
        for number, (notation, capture) in enumerate(members):
            t.call(f"member m{number}", group.__singlet__, f"m{number}", notation, capture=capture)
        if way == "generic" and module is implementations[0] and group is not None:
            force_generic(group)
        with terminal_width(width):
            t.call("full parse", group.__parse__, [group])
            t.call("ordered parse", group.__parse__, [group], order=tuple(reversed(group.collection)))
        for number, (notation, capture) in enumerate(members):
            t.call(f"lone m{number}", module.singlet, f"m{number}", notation, capture=capture,
                   reference=["prog"] + argv, auto_help=auto_help, help_notations=materialise(help_notations, {}),
                   application_name="tool")

    run_both(implementations, scenario)


# --------------------------------------------------------- validation order

# Each parameter with a value that passes and values that must fail; breaking
# several at once shows which check comes first.
SINGLET_PARAMETERS = {
    "name": ("arg", (5, None)),
    "notations": (("-a",), (("-a", 3), (None,))),
    "capture": ("single", ("Auto", 1)),
    "helptext": ("h", (None, 1)),
    "required": (False, (1, "yes")),
    "reference": (["prog", "-a", "v"], (5, ["a", 1], None)),
    "skip": (1, ("1", 1.0)),
    "auto_help": (False, (0, None)),
    "help_notations": (("-?",), (3, [1])),
    "application_name": ("app", (0, None)),
    "application_version": ("1.0", ("2", 2.0)),
    "application_description": ("", (None, 1)),
}
SINGLETS_PARAMETERS = {
    "name": ("g", (5, None)),
    "parent": (None, (5, "g")),
    "helptext": ("h", (None, 1)),
    "reference": (["prog", "-a"], (5, ["a", 1])),
    "skip": (1, ("1", None)),
    "auto_help": (False, (0, "yes")),
    "help_notations": ((), (3, [1])),
    "application_name": ("app", (0,)),
    "application_version": ("1.0", ("2", 2.0)),
    "application_description": ("", (None,)),
}


@st.composite
def broken_parameters(draw, table):
    broken = draw(st.sets(st.sampled_from(sorted(table)), min_size=1))
    return {
        name: draw(st.sampled_from(bad)) if name in broken else good
        for name, (good, bad) in table.items()
    }


@pytest.mark.slow
@fuzz(150)
@given(singlet_parameters=broken_parameters(SINGLET_PARAMETERS),
       singlets_parameters=broken_parameters(SINGLETS_PARAMETERS))
def test_constructors_report_the_same_first_fault(implementations, singlet_parameters, singlets_parameters):
    def scenario(module, t):
        options = dict(singlet_parameters)
        name, notations = options.pop("name"), options.pop("notations")
        t.call(f"singlet({singlet_parameters!r})", module.singlet, name, *notations, **options)
        t.call(f"singlets({singlets_parameters!r})", module.singlets, **singlets_parameters)
        t.call(f"singlets positional({singlets_parameters!r})", module.singlets,
               *(singlets_parameters[k] for k in SINGLETS_PARAMETERS))

    run_both(implementations, scenario)


@pytest.mark.parametrize("table, build", [
    (SINGLET_PARAMETERS, lambda module, p: module.singlet(
        p.pop("name"), *p.pop("notations"), **p)),
    (SINGLETS_PARAMETERS, lambda module, p: module.singlets(**p)),
], ids=["singlet", "singlets"])
def test_every_pair_of_faults_reports_the_same_one(implementations, table, build):
    # Two faults at a time cover every ordering between checks, which random
    # subsets reach only by luck.
    def scenario(module, t):
        for first, second in itertools.combinations(table, 2):
            for bad_first, bad_second in itertools.product(table[first][1], table[second][1]):
                parameters = {name: good for name, (good, _) in table.items()}
                parameters[first], parameters[second] = bad_first, bad_second
                t.call(f"{first}={bad_first!r}, {second}={bad_second!r}", build, module, parameters)

    run_both(implementations, scenario)
