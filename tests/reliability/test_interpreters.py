"""Subinterpreters with their own GIL, re-imports, and module objects that
never share state."""

import importlib
import sys

import pytest

import tamsel.parsers

# Runs inside each subinterpreter: a whole tree defined, parsed and printed,
# many times, so that interpreters running in parallel overlap.
WORKLOAD = r'''
import contextlib, io, sys
import tamsel.parsers as p
from tamsel.exceptions import ParseError
assert p.singlet.__module__ == p.__name__
for _ in range({rounds}):
    g = p.singlets('g', reference=['-x', 'v', '-f', 'a', 'b', '-k'], skip=0, application_name='app',
                   help_notations=('--help',))
    g.__singlet__('b', '-x', base=True, capture='single')
    g.__singlet__('f', '-f', capture='auto')
    g.__singlets__('c')
    g.__register_singlet_for_this_singlets_object__('c', 'k', '-k', base=True, capture='boolean')
    assert g.__parse__([g]) == {{'b': 'v', 'f': ('a', 'b'), 'c': {{'k': True}}}}
    assert g.__parse__([g], order=[('c', 'k'), 'b']) == ((True,), 'v')
    try:
        g.__parse__([g], order=['zz'])
    except ParseError:
        pass
    else:
        raise AssertionError('no ParseError')
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        g.__helptext__(False)
    assert 'show this helptext and exit.' in out.getvalue()
'''

DRIVER = r'''
import sys, threading
WORKLOAD = {workload!r}
try:
    import _interpreters as interpreters          # 3.13
    def create():
        return interpreters.create('isolated')
    def run(interp, code):
        failure = interpreters.exec(interp, code)
        if failure is not None:
            raise RuntimeError(failure.formatted if hasattr(failure, 'formatted') else failure)
    def own_gil(interp):
        return interpreters.get_config(interp).gil == 'own'
except ImportError:
    import _xxsubinterpreters as interpreters     # 3.12
    def create():
        return interpreters.create(isolated=True)
    def run(interp, code):
        interpreters.run_string(interp, code)
    def own_gil(interp):
        return True  # isolated=True is the own-GIL configuration on 3.12

interps = [create() for _ in range({count})]
assert all(own_gil(i) for i in interps)
errors = []
def body(interp):
    try:
        run(interp, WORKLOAD)
    except BaseException as exc:
        errors.append(repr(exc))
threads = [threading.Thread(target=body, args=(i,)) for i in interps]
for t in threads:
    t.start()
for t in threads:
    t.join()
for interp in interps:
    interpreters.destroy(interp)
assert not errors, errors
# The main interpreter imports its own copy afterwards, and a fresh
# interpreter after the others are gone.
exec(WORKLOAD)
last = create()
run(last, WORKLOAD)
interpreters.destroy(last)
print('ok')
'''


@pytest.mark.slow
def test_subinterpreters_with_their_own_gil(run_python):
    proc = run_python(DRIVER.format(workload=WORKLOAD.format(rounds=200), count=4), timeout=300)
    assert proc.returncode == 0, proc.stderr[-4000:]
    assert proc.stdout.split() == ["ok"]


@pytest.mark.slow
def test_subinterpreter_that_imports_and_exits_at_once(run_python):
    # Module state torn down right after creation, many times over.
    code = DRIVER.format(workload="import tamsel.parsers", count=1).replace(
        "interps = [create()", "for _ in range(20):\n    interpreters.destroy(create())\ninterps = [create()"
    )
    proc = run_python(code, timeout=300)
    assert proc.returncode == 0, proc.stderr[-4000:]


@pytest.fixture
def fresh_module():
    """Imports a second module object and puts the first one back after."""
    first = sys.modules["tamsel.parsers"]
    del sys.modules["tamsel.parsers"]
    try:
        second = importlib.import_module("tamsel.parsers")
        yield first, second
    finally:
        sys.modules["tamsel.parsers"] = first
        tamsel.parsers = first


def test_reimport_gives_a_module_of_its_own(fresh_module):
    first, second = fresh_module
    assert second is not first
    for name in ("singlet", "singlets", "default"):
        assert getattr(second, name) is not getattr(first, name)
    assert second.singlet.__init__ is not first.singlet.__init__
    # Both work, on their own and side by side.
    for module in (first, second):
        g = module.singlets("g", reference=["-x", "v"], skip=0, application_name="app")
        g.__singlet__("b", "-x", base=True, capture="single")
        assert g.__parse__([g]) == {"b": "v"}


def test_module_objects_do_not_share_state(fresh_module):
    first, second = fresh_module
    # Each module knows only its own classes: an argument of the other
    # module is no argument to it, in searches and in collections alike.
    foreign = second.singlet("f", "-f", reference=["-f", "a"], skip=0)
    own = first.singlet("o", "-o", reference=["-o", "-f"], skip=0, capture="single")
    assert first.singlet.__value_in_reference__(foreign, value="-f") is False
    assert second.singlet.__value_in_reference__(foreign, value="-f") is True
    assert own.__parse__(own, foreign) == "-f"
    g = first.singlets("g", reference=["-f"], skip=0)
    g.collection["foreign"] = foreign
    assert g.__object__("f") is None
    # Changing what one module's classes offer leaves the other's alone.
    first.singlet.__allowed_capture_types__ = ("only",)
    try:
        assert second.singlet("x", capture="auto", reference=[], skip=0).capture_type == "auto"
    finally:
        first.singlet.__allowed_capture_types__ = ("auto", "single", "boolean")


def test_old_module_objects_keep_working_after_it_is_dropped(run_python):
    code = r'''
import gc, importlib, sys, typing, weakref
import tamsel.parsers as first
g = first.singlets("g", reference=["-x", "v"], skip=0, application_name="app")
g.__singlet__("b", "-x", base=True, capture="single")
arg = first.singlet("a", "-a", reference=["-a", "1"], skip=0, capture="single")
alive = weakref.ref(first)
del sys.modules["tamsel.parsers"], first
import tamsel
del tamsel.parsers
gc.collect()
# The objects keep their module alive; a new import is a different module.
assert alive() is not None
second = importlib.import_module("tamsel.parsers")
assert second is not alive()
assert g.__parse__([g]) == {"b": "v"} and arg.__parse__(arg) == "1"
# Objects, classes and the module itself are freed together at the end.
del g, arg, second
sys.modules.pop("tamsel.parsers")
del tamsel.parsers
for cleanup in getattr(typing, "_cleanups", ()):
    cleanup()  # typing's caches of the annotation aliases hold the classes
gc.collect()
assert alive() is None, gc.get_referrers(alive())
print("ok")
'''
    proc = run_python(code)
    assert proc.returncode == 0, proc.stderr[-3000:]
    assert proc.stdout.split() == ["ok"]


def test_operations_of_a_cleared_module(run_python):
    # Clearing a module's namespace, as interpreter shutdown does, must leave
    # its functions answering with an exception, not a crash.
    code = r'''
import contextlib, io
import tamsel.parsers as p
g = p.singlets("g", reference=["-x", "v"], skip=0, application_name="app")
g.__singlet__("b", "-x", base=True, capture="single")
arg = p.singlet("a", "-a", reference=["-a", "1"], skip=0, capture="single")
vars(p).clear()
for call in (lambda: g.__helptext__(False), lambda: g.__parse__([g]), lambda: arg.__parse__(arg),
             lambda: arg["name"]):
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            call()
    except Exception as exc:
        print(type(exc).__name__)
    else:
        print("returned")
'''
    proc = run_python(code)
    assert proc.returncode == 0, proc.stderr[-3000:]
    # The help screen reads the terminal through the module's own binding.
    assert proc.stdout.split() == ["NameError", "returned", "returned", "returned"]
