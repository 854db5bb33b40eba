"""Allocation failures: each operation of a workload (define a tree, parse
it, print help, and the error paths) is run once for every allocation it
makes, with that one allocation failing. Each run must end in MemoryError
or in the operation's correct result, leave no broken record behind, and
leave the module working; the process must never die.

Only the one operation runs while allocations can fail: the interpreter
itself does not survive every failed allocation in its own machinery
(frames, function objects, tracebacks), and such crashes would say nothing
about the extension. The sweep runs in a child interpreter that forks once
per point, so every point starts from the same state, and a point whose
process dies is reported as a crash at that point while the sweep goes on.
"""

import collections
import pathlib

import pytest

_testcapi = pytest.importorskip("_testcapi")
if not hasattr(_testcapi, "set_nomemory"):
    pytest.skip("this interpreter's _testcapi cannot fail allocations", allow_module_level=True)

pytestmark = pytest.mark.slow

INVARIANTS = pathlib.Path(__file__).resolve().parents[1] / "support" / "invariants.py"
# Bounds that keep a workload that grows from making the sweep unbounded;
# every operation here needs far fewer.
MAX_POINTS_PER_STEP = 3_000
POINT_TIMEOUT = 30  # seconds one forked point may take before it counts as hung

CHILD = r'''
import gc, importlib.util, io, os, signal, sys, time
import _testcapi

spec = importlib.util.spec_from_file_location("invariants", sys.argv[1])
invariants = importlib.util.module_from_spec(spec)
spec.loader.exec_module(invariants)
WORKLOAD, MAX_POINTS, POINT_TIMEOUT = sys.argv[2], int(sys.argv[3]), float(sys.argv[4])

import tamsel.parsers as p
from tamsel.exceptions import ArgumentError, ParameterError, ParseError

# A workload is a list of steps. Each step names one public call of the
# extension: prepare() returns (callable, args, kwargs, finish), evaluated
# before allocations can fail, so that only the call itself runs in the
# window; finish(value, error) turns what it gave into a comparable result
# afterwards. The callables are the extension's own bound methods and
# classes (or C built-ins such as getattr), so no Python frame of this
# script runs while allocations fail.

class Lazy:
    """An argument resolved just before the call."""
    def __init__(self, get):
        self.get = get

def resolve(value):
    return value.get() if isinstance(value, Lazy) else value

def step(label, fn, *args, finish=None, **kwargs):
    def prepare():
        return (resolve(fn), tuple(resolve(a) for a in args),
                {k: resolve(v) for k, v in kwargs.items()}, finish)
    return label, prepare

def captured(out):
    # Help goes through print() to sys.stdout: swap it in before the window
    # and read it back after.
    def finish(value, error):
        sys.stdout = sys.__stdout__
        return (value, error, out.getvalue())
    return finish

def tree(objects):
    out = io.StringIO()
    env = {}
    g = Lazy(lambda: env["g"])
    def group(value, error):
        if error is None:
            env["g"] = value
            objects.append(value)
        return (value, error)
    method = lambda name: Lazy(lambda: getattr(env["g"], name))
    def screen():
        out.seek(0)
        out.truncate()
        sys.stdout = out
        return env["g"].__helptext__
    return [
        step("group", p.singlets, "g", reference=["-x", "v", "-f", "a", "b", "sub", "-k", "--n", "1"], skip=0,
             application_name="app", application_version="2.1", application_description="Tool.",
             help_notations=("--help", "-h"), finish=group),
        step("base", method("__singlet__"), "b", "-x", "--base", base=True, capture="single", helptext="base"),
        step("auto member", method("__singlet__"), "f", "-f", capture="auto", helptext="files"),
        step("flag member", method("__singlet__"), "o", "-o", capture="boolean", helptext="flag"),
        step("defaulted member", method("__singlet__"), "d", "-d", capture="single", default="dflt"),
        step("child group", method("__singlets__"), "sub", helptext="child group"),
        step("child base", method("__register_singlet_for_this_singlets_object__"), "sub", "s", "sub",
             base=True, capture="boolean"),
        step("child member", method("__register_singlet_for_this_singlets_object__"), "sub", "k", "-k",
             capture="boolean"),
        step("grandchild", method("__register_singlets_for_this_singlets_object__"), "sub", "leaf", "leaf"),
        step("grandchild base", method("__register_singlet_for_this_singlets_object__"), "leaf", "n", "--n",
             base=True, capture="auto"),
        step("full parse", method("__parse__"), Lazy(lambda: [env["g"]])),
        step("ordered parse", method("__parse__"), Lazy(lambda: [env["g"]]),
             order=["d", ("sub", "k", ("leaf", "n")), "f"]),
        step("help screen", Lazy(screen), False, finish=captured(out)),
        step("lookup", method("__object__"), "n"),
        step("item write", method("__setitem__"), "help-notations", ["-?"]),
        step("item read", method("__getitem__"), "base"),
        step("base read", getattr, g, "__base__"),
    ]

def argument(objects):
    out = io.StringIO()
    env = {}
    a, o = Lazy(lambda: env["a"]), Lazy(lambda: env["o"])
    def keep(name):
        def finish(value, error):
            if error is None:
                env[name] = value
                objects.append(value)
            return (value, error)
        return finish
    of = lambda name, attr: Lazy(lambda: getattr(env[name], attr))
    def text_of():
        out.seek(0)
        out.truncate()
        sys.stdout = out
        return env["a"].__helptext__
    steps = [
        step("construct", p.singlet, "files", "--files", "-f", capture="auto", helptext="the files", default=(),
             reference=["prog", "-f", "a", "b", "-o", "x"], skip=1, help_notations=["-?"],
             application_name="app", application_version="1.2", application_description="d", finish=keep("a")),
        step("construct single", p.singlet, "out", "-o", capture="single",
             reference=["-f", "a", "b", "-o", "x"], skip=0, finish=keep("o")),
    ]
    steps += [step(f"read {key}", of("a", "__getitem__"), key) for key in p.singlet.__attrs__]
    steps += [
        step("write helptext", of("a", "__setitem__"), "helptext", "other"),
        step("write notations", of("a", "__setitem__"), "notations", ["-f", "--files"]),
        step("write reference", of("o", "__setitem__"), "reference", Lazy(lambda: env["a"].reference)),
        step("parse auto", of("a", "__parse__"), a, o),
        step("parse single", of("o", "__parse__"), a, o),
        step("parse quietly", of("a", "__parse__"), capture_type="single", raise_errors=False),
        step("text form", str, a),
        step("usage", getattr, a, "__usage__"),
        step("single usage", getattr, o, "__usage__"),
        step("value search", p.singlet.__value_in_reference__, a, o, value="-o"),
        step("index search", p.singlet.__indices_of_reference__, o, a, index_to_check=-1),
        step("presence scan", of("a", "__partial__")),
        step("help text", Lazy(text_of), False, finish=captured(out)),
    ]
    return steps

def errors(objects):
    env = {}
    g = p.singlets("g", reference=["-x", "v", "-f"], skip=0, application_name="app")
    g.__singlet__("b", "-x", base=True, capture="single")
    g.__singlet__("f", "-f", capture="auto")
    a = p.singlet("n", "-n", "--name", capture="single", reference=["-n"], skip=0)
    bare = p.singlets("e", reference=[], skip=0)
    objects.extend((g, a, bare))
    return [
        step("bad name", p.singlet, 5),
        step("bad capture", p.singlet, "n", capture="Auto"),
        step("bad version", p.singlet, "n", application_version="1"),
        step("required", p.singlet, "n", "-q", required=True, reference=[], skip=0),
        step("bad parent", p.singlets, "g", parent=5),
        step("expects a value", a.__parse__, a),
        step("expects values", g.__parse__, [g]),
        step("unknown order", g.__parse__, [g], order=["zz"]),
        step("tuple order", g.__parse__, [g], order=[("b",)]),
        step("bad key", a.__getitem__, "nope"),
        step("bad value", a.__setitem__, "capture-type", "x"),
        step("bad group key", g.__getitem__, "nope"),
        step("group delete", g.__delitem__, "name"),
        step("second base", g.__singlet__, "c", "-c", base=True),
        step("unknown group", g.__register_singlet_for_this_singlets_object__, "zz", "c"),
        step("mandatory member", g.__singlet__, "m", "-m", required=True),
        step("no base", bare.__helptext__, False),
        step("read-only read", getattr, a, "__readonly__"),
        step("read-only write", setattr, a, "__present__", 1),
    ]

WORKLOADS = {"tree": tree, "argument": argument, "errors": errors}

def plain(value):
    # Results compared across runs: our objects by their record, not
    # identity; errors by class and arguments.
    if isinstance(value, BaseException):
        return (type(value).__name__, plain(value.args))
    if isinstance(value, (p.singlet, p.singlets)):
        return (type(value).__name__, value.name)
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, (tuple, list)):
        return type(value)(plain(v) for v in value)
    return value

def call_step(prepare):
    fn, args, kwargs, finish = prepare()
    try:
        value, error = fn(*args, **kwargs), None
    except Exception as exc:
        value, error = None, exc
    return plain(finish(value, error) if finish else (value, error))

def run_all():
    objects = []
    return [call_step(prepare) for _, prepare in WORKLOADS[WORKLOAD](objects)]

expected = run_all()
assert expected == run_all(), "workload is not repeatable"

def problems_of(objects):
    found = []
    for obj in objects:
        try:
            found.extend(invariants.problems_of(obj, p))
        except Exception as exc:
            found.append(f"check failed: {exc!r}")
    return found

def lost_by_interpreter(error):
    # When a constructor fails, the interpreter frees the half-built
    # instance; on 3.13 that may allocate (to detach its attribute dict), and
    # when that allocation fails it reports it as unraisable and drops the
    # constructor's error, so the class call ends in this SystemError. The
    # extension's own calls would name the function, not the class.
    return (isinstance(error, SystemError) and len(error.args) == 1 and isinstance(error.args[0], str)
            and error.args[0].startswith("<class 'tamsel.parsers.")
            and error.args[0].endswith("returned NULL without setting an exception"))

def one_point(k, prepare, n, objects):
    """Fail allocation n of step k; return the outcome text."""
    fn, args, kwargs, finish = prepare()
    # This frame's own object must exist before the window: the interpreter
    # builds it when an error first passes through, and loses the error when
    # that allocation fails.
    sys._getframe()
    value = error = None
    _testcapi.set_nomemory(n, n + 1)
    try:
        value = fn(*args, **kwargs)
        # Still armed means the failure point lies beyond the call.
        try:
            probe = [None] * 64
            pending = False
        except MemoryError:
            pending = True
    except BaseException as exc:
        error = exc
        # An error path may also end before the failure point.
        try:
            probe = [None] * 64
            pending = False
        except MemoryError:
            pending = True
        _testcapi.remove_mem_hooks()
    else:
        _testcapi.remove_mem_hooks()
    if pending:
        if finish:
            finish(value, error)
        return "END"
    if isinstance(error, MemoryError):
        if finish:
            finish(None, error)
        outcome = "MemoryError"
    elif lost_by_interpreter(error):
        if finish:
            finish(None, error)
        outcome = "lost by the interpreter"
    else:
        result = plain(finish(value, error) if finish else (value, error))
        outcome = "ok" if result == expected[k] else "WRONG " + repr(result)[:300]
    problems = problems_of(objects)
    if problems:
        return "CORRUPT " + "; ".join(problems)[:300]
    # The module must still do the whole workload right.
    try:
        again = run_all()
    except BaseException as exc:
        return f"BROKEN after {outcome}: {exc!r}"[:300]
    if again != expected:
        return f"BROKEN after {outcome}: {again!r}"[:300]
    return outcome

def forked(k, prepare, n, objects):
    """Runs one point in a fork; returns its outcome, or how it died."""
    sys.stdout.flush()
    sys.stderr.flush()
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        os.dup2(write_end, 2)  # a crash report goes to the parent too
        text = one_point(k, prepare, n, objects)
        os.write(write_end, ("\x00" + text).encode("utf-8", "replace"))
        os._exit(0)
    os.close(write_end)
    os.set_blocking(read_end, False)
    chunks, deadline, status = [], time.monotonic() + POINT_TIMEOUT, None
    while True:
        try:
            chunk = os.read(read_end, 65536)
        except BlockingIOError:
            chunk = None
        if chunk:
            chunks.append(chunk)
            continue
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            os.close(read_end)
            return "HANG"
        time.sleep(0.001)
    while True:
        try:
            chunk = os.read(read_end, 65536)
        except BlockingIOError:
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(read_end)
    data = b"".join(chunks).decode("utf-8", "replace")
    _, _, text = data.rpartition("\x00")
    if os.WIFSIGNALED(status):
        name = signal.Signals(os.WTERMSIG(status)).name
        return f"CRASH {name} " + data[-1500:].replace("\n", "\\n")
    if os.waitstatus_to_exitcode(status) != 0:
        return f"EXIT {os.waitstatus_to_exitcode(status)} " + data[-1500:].replace("\n", "\\n")
    return text

gc.disable()
objects = []
steps = WORKLOADS[WORKLOAD](objects)
for k, (label, prepare) in enumerate(steps):
    for n in range(1, MAX_POINTS + 1):
        text = forked(k, prepare, n, objects)
        if text == "END":
            break
        print(f"{k}\t{label}\t{n}\t{text}".replace("\n", " "), flush=True)
    else:
        print(f"{k}\t{label}\tTOO MANY POINTS", flush=True)
    # Then the step for real, so the next one finds the state it expects.
    if call_step(prepare) != expected[k]:
        print(f"{k}\t{label}\tDIFFERENT RESULT", flush=True)
print("END", flush=True)
'''


def sweep(run_python, workload, child=CHILD):
    """Runs the sweep; returns {(step label, point): outcome text}."""
    env = {"PYTHONHASHSEED": "0", "COLUMNS": "80", "LINES": "24", "PYTHONFAULTHANDLER": "1"}
    proc = run_python(child, argv=[str(INVARIANTS), workload, str(MAX_POINTS_PER_STEP), str(POINT_TIMEOUT)],
                      env=env, timeout=900)
    assert proc.returncode == 0, proc.stderr[-3000:]
    lines = proc.stdout.splitlines()
    assert lines and lines[-1] == "END", proc.stdout[-2000:]
    outcomes = {}
    for line in lines[:-1]:
        fields = line.split("\t")
        if len(fields) == 3:
            outcomes[(fields[1], "-")] = fields[2]
        else:
            outcomes[(fields[1], int(fields[2]))] = fields[3]
    return outcomes


# Module initialisation is left out: it runs typing's own Python code, and a
# pure-Python module doing the same work already crashes this interpreter
# under the same sweep.
@pytest.mark.parametrize("workload", ["tree", "argument", "errors"])
def test_every_allocation_failure_is_survived(run_python, workload):
    outcomes = sweep(run_python, workload)
    tally = collections.Counter(text if text == "lost by the interpreter" else text.split(" ", 1)[0].split(":", 1)[0]
                                for text in outcomes.values())
    print(f"{workload}: {len(outcomes)} points: {dict(tally)}")
    bad = {key: text for key, text in outcomes.items()
           if text not in ("ok", "MemoryError", "lost by the interpreter")}
    assert not bad, "\n".join(f"{label} #{n}: {text}" for (label, n), text in list(bad.items())[:20])
    # A sweep that never reached the library would pass trivially.
    assert tally["MemoryError"] > 50


def test_the_sweep_reports_a_dying_point(run_python):
    # The harness itself: a point whose process dies must show up as a crash
    # at that point, and the sweep must go on after it. (SIGKILL, because a
    # sanitizer runtime would report a SIGSEGV as an error of its own.)
    killer = CHILD.replace(
        "    _testcapi.set_nomemory(n, n + 1)\n",
        "    if k == 0 and n == 3:\n        os.kill(os.getpid(), signal.SIGKILL)\n"
        "    _testcapi.set_nomemory(n, n + 1)\n",
        1,
    )
    assert killer != CHILD
    outcomes = sweep(run_python, "argument", child=killer)
    label = "construct"
    assert outcomes[(label, 3)].startswith("CRASH SIGKILL")
    assert outcomes[(label, 2)] in ("ok", "MemoryError")
    assert any(key[0] == "help text" for key in outcomes)
