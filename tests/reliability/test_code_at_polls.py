"""Code that runs at the library's own polls.

Long walks poll the host for signals, and since 3.12 that poll also runs a
pending collection: ``gc.callbacks``, ``__del__`` and weakref callbacks run
there, as do signal handlers that return normally. Such code may change the
tree like any other, and nothing read before it may be used after it.

Each case arms the code from inside the operation, at a member read early in
the walk (``PollCode.trip``), in a tree much longer than the poll spacing, so
that the extension runs it at a poll between two plain members while the
plain Python rendering runs it a few instructions after the read. The change
it makes is one whose effect on the rest of the walk does not depend on where
exactly it ran, as long as it ran before the last members were read: both
implementations are compared on the outcome, the printed text, the state
afterwards and on whether the planted code ran at all.
"""

import contextlib
import gc
import io
import sys

import pytest

import pyref.parsers
from tests.support.planted import KINDS, PollCode

# Absent members between the early and the last ones: past the spacing of
# the group parse's polls, and past that of the searches' too (whose first
# poll then comes while the search index is built).
LENGTHS = (1500, pytest.param(10000, marks=pytest.mark.slow))


@pytest.fixture
def implementations(fresh_parsers):
    return fresh_parsers, pyref.parsers


@pytest.fixture
def poll_code():
    """``make(kind, action, ready)``: a PollCode, closed after the test."""
    made = []

    def make(kind, action, ready=lambda: True):
        code = PollCode(kind, action, ready)
        made.append(code)
        return code

    yield make
    for code in made:
        code.close()


def arming_class(module, code):
    """A subclass whose presence read arms `code` once, then turns the
    object back into a plain argument of `module` (so that nothing after it
    runs Python code)."""

    class Arming(module.singlet):
        @property
        def __present__(self):
            present = vars(self)["__ispresent__"]
            self.__class__ = module.singlet
            code.trip  # noqa: B018 - arms the code; must stay the last read
            return present

    return Arming


def assert_ran_at_a_poll(module, code, caller):
    """The planted code acted; in the extension, while no Python code of the
    tree ran (so at one of its polls, the function that called it being the
    innermost Python code), not inside the read that armed it."""
    assert code.acted, f"the planted code never acted in {module.__name__}"
    if module is not pyref.parsers:
        assert code.ran_in == caller, f"the planted code ran in {code.ran_in}, not at a poll"


def outcome(call):
    """(outcome, printed text) of `call`: its value, error or exit code."""
    out = io.StringIO()
    try:
        with contextlib.redirect_stdout(out):
            value = call()
    except SystemExit as exc:
        result = ("exit", exc.code)
    except Exception as exc:  # noqa: BLE001 - the error is part of the answer
        result = ("raise", type(exc).__name__, str(exc))
    else:
        result = ("return", value)
    return result, out.getvalue()


def state_of(group):
    """What a later read sees: the group's settings and each member's."""
    members = {}
    for key, member in group.collection.items():
        members[key] = {k: v for k, v in vars(member).items() if isinstance(k, str)}
        members[key]["class"] = type(member).__name__
    settings = {k: v for k, v in vars(group).items() if k not in ("collection", "parent")}
    return settings, members


def _filler(key):
    return isinstance(key, str) and key[:1] == "m" and key[1:].isdigit()


def compact(value):
    """`value` with the long run of filler members folded into one entry."""
    if isinstance(value, dict):
        folded = {k: compact(v) for k, v in value.items() if not _filler(k)}
        fillers = [repr(v) for k, v in value.items() if _filler(k)]
        if fillers:
            folded["m*"] = (len(fillers), sorted(set(fillers)))
        return folded
    if isinstance(value, (tuple, list)) and len(value) > 8:
        return (*map(compact, value[:3]), ("...", len(value) - 4, sorted({repr(v) for v in value[3:-1]})),
                compact(value[-1]))
    if isinstance(value, tuple):
        return tuple(compact(v) for v in value)
    return value


def assert_agree(native, reference):
    """Both sides ran the planted code, and agree on (outcome, printed text,
    state, ...)."""
    (result, printed, *rest), (their_result, their_printed, *their_rest) = native, reference
    assert compact(result) == compact(their_result)
    assert result == their_result
    lines, their_lines = printed.split("\n"), their_printed.split("\n")
    for number, (line, theirs) in enumerate(zip(lines, their_lines, strict=False)):
        assert line == theirs, f"printed line {number} differs"
    assert len(lines) == len(their_lines), "printed texts differ in length"
    assert compact(rest) == compact(their_rest)
    assert rest == their_rest


# ------------------------------------------------------------- group parse


def long_group(module, tail, length, z="single", q="-qq", cls=None, **settings):
    """root 'g' on ['run', '-first', 'v0', '-s', 'v1', *tail]: base 'run',
    'first' (the arming member, present), 's' ("single": its parse reads the
    search index), 'q' (flag with the notation `q`), 'p' (absent, of class
    `cls`), `length` absent flags 'm<i>', then 'y' ('-y', "single") and 'z'
    ('-z', capture `z`, of class `cls`). So 'q' and 'p' are read before
    the walks poll, and 'y' and 'z' parsed after."""
    argv = ["run", "-first", "v0", "-s", "v1", *tail]
    settings.setdefault("help_notations", ("--help", "-h"))
    g = module.singlets("g", reference=argv, skip=0, application_name="app", **settings)
    g.__singlet__("run", "run", base=True, capture="boolean")
    g.__singlet__("first", "-first", capture="boolean")
    g.__singlet__("s", "-s", capture="single")
    g.__singlet__("q", q, capture="boolean")
    cls = cls or module.singlet
    g.collection["p"] = cls("p", "-p", capture="boolean", reference=g.reference, skip=0)
    for i in range(length):
        g.__singlet__(f"m{i}", f"-m{i}", capture="boolean")
    g.__singlet__("y", "-y", capture="single")
    g.collection["z"] = cls("z", "-z", capture=z, reference=g.reference, skip=0)
    return g


def _auto_help_on(g):
    g.auto_help = True


def _help_notations_changed(g):
    g.help_notations = ("-h",)


def _boundary_appears(g):
    # '-q' becomes the notation of a present argument: no value any more.
    q = g.collection["q"]
    q.notations = ("-q",)
    q.__partial__()


def _boundary_moves(g):
    # The present '-q' now stands right after z's first value.
    g.collection["q"].__index_in_ref__ = g.reference.index("b")


def _class_changes(g):
    type(g.collection["z"]).__present__ = property(lambda self: False)


def _renamed(g):
    # The name 'z' now belongs to 'y'.
    g.collection["z"].name = "old z"
    g.collection["y"].name = "z"


# mutation, tail of the command line, settings of long_group (a class
# "plain": z is of a plain subclass)
GROUP_CASES = {
    "auto-help switched on": (_auto_help_on, ["-y", "w", "-z", "-h"], {}),
    "help notations changed": (_help_notations_changed, ["-y", "w", "-z", "-h"],
                               {"auto_help": True, "help_notations": ("--help",)}),
    "boundary appears": (_boundary_appears, ["-y", "w", "-z", "-q"], {}),
    "boundary moves": (_boundary_moves, ["-y", "w", "-z", "a", "b", "-q"], {"z": "auto", "q": "-q"}),
    "class changes": (_class_changes, ["-y", "w", "-z", "a"], {"cls": "plain"}),
}


def run_group_case(module, poll_code, kind, case, length):
    mutate, tail, settings = GROUP_CASES[case]
    settings = dict(settings)
    if settings.get("cls") == "plain":
        settings["cls"] = type("plain", (module.singlet,), {})
    g = long_group(module, tail, length, **settings)
    code = poll_code(kind, lambda: mutate(g))
    g.collection["first"].__class__ = arming_class(module, code)
    result, printed = outcome(lambda: g.__parse__([g]))
    assert_ran_at_a_poll(module, code, "<lambda>")
    return result, printed, state_of(g)


# Every way of running code at a poll, each with a change that ends up deciding;
# and every change with the two that a test can run anywhere.
GROUP_RUNS = [(kind, "auto-help switched on") for kind in KINDS] + [
    (kind, case) for kind in ("gc.callbacks", "signal") for case in GROUP_CASES if case != "auto-help switched on"
]


@pytest.mark.parametrize("length", LENGTHS)
@pytest.mark.parametrize("kind, case", GROUP_RUNS)
def test_group_parse_reads_again_after_its_polls(implementations, poll_code, kind, case, length):
    assert_agree(*(run_group_case(module, poll_code, kind, case, length) for module in implementations))


@pytest.mark.parametrize("length", LENGTHS)
@pytest.mark.parametrize("kind", ["gc.callbacks", "signal"])
def test_ordered_parse_looks_names_up_again_after_its_polls(implementations, poll_code, kind, length):
    # A long order, so the walk over it polls too; once 'y' is called 'z',
    # the last item of the order is 'y'.
    def run(module):
        g = long_group(module, ["-y", "w", "-z", "u"], length)
        code = poll_code(kind, lambda: _renamed(g))
        g.collection["first"].__class__ = arming_class(module, code)
        order = ["first", "s", *["run"] * length, "z"]
        result, printed = outcome(lambda: g.__parse__([g], order))
        assert_ran_at_a_poll(module, code, "<lambda>")
        return result, printed, state_of(g)

    native, reference = (run(module) for module in implementations)
    assert reference[0][0] == "return" and reference[0][1][-1] == "w"
    assert_agree(native, reference)


# ------------------------------------------------------------ presence scan

NOTATIONS = tuple(f"n{i}" for i in range(3 * 4096))


@pytest.mark.parametrize("change", ["tokens", "required", "auto-help"])
def test_constructor_reads_its_settings_again_after_a_poll(implementations, poll_code, change):
    """A signal handler runs at a poll of the constructor's presence scan
    (an argument with many notations) once the argument's settings are
    stored, and changes the tokens in place or a setting. The plain Python
    rendering runs it as its scan starts; the answers agree either way."""

    def run(module):
        marker = "".join(["mark", "er"])  # an object of its own, found by identity
        tokens = [marker, "t1", "t2", "t3", *(f"t{i}" for i in range(4, 20))]
        if change == "auto-help":
            tokens[3:5] = [NOTATIONS[-1], "--help"]
        baseline = sys.getrefcount(marker)
        owners, copies = [], []

        def stored():
            # The constructor's copy of the tokens refers to the marker too.
            if sys.getrefcount(marker) > baseline:
                copies[:] = [h for h in gc.get_referrers(marker) if isinstance(h, list) and h is not tokens]
            return bool(copies)

        def mutate():
            (copy,) = copies
            if change == "tokens":
                copy[3] = NOTATIONS[-1]
                return
            holders = gc.get_referrers(copy)
            holders += [o for h in holders if isinstance(h, dict) for o in gc.get_referrers(h)]
            owners.extend({id(o): o for o in holders if isinstance(o, module.singlet)}.values())
            setattr(owners[0], "required" if change == "required" else "auto_help", True)

        code = poll_code("signal", mutate, stored)

        def construct():
            code.trip  # noqa: B018 - pends the signal for the constructor's polls
            a = module.singlet("a", *NOTATIONS, reference=tokens, skip=0)
            return a.__present__, a.__notation__, a.__index__

        result, printed = outcome(construct)
        assert_ran_at_a_poll(module, code, "construct")
        return result, printed, [(o.required, o.auto_help) for o in owners]

    assert_agree(*(run(module) for module in implementations))


@pytest.mark.parametrize("kind", KINDS)
def test_item_write_scans_the_tokens_again_after_a_poll(implementations, poll_code, kind):
    # The same tokens twice: the second scan may be answered from what the
    # first one found.
    def run(module):
        tokens = [f"t{i}" for i in range(20)]
        a = module.singlet("a", reference=tokens, skip=0)
        b = module.singlet("b", reference=list(tokens), skip=0)
        b["notations"] = NOTATIONS

        def mutate():
            a.reference[3] = NOTATIONS[-1]

        code = poll_code(kind, mutate)

        def write():
            code.trip  # noqa: B018 - arms the code for the scan's polls
            a["notations"] = NOTATIONS
            return a.__present__, a.__notation__, a.__index__

        result, printed = outcome(write)
        assert_ran_at_a_poll(module, code, "write")
        return result, printed

    native, reference = (run(module) for module in implementations)
    assert reference == (("return", (True, NOTATIONS[-1], 3)), "")
    assert_agree(native, reference)
