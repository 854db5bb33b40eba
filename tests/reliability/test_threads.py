"""Threads: the extension keeps no state of its own between calls, so
threads that build and parse their own groups at once get the results a
single thread gets, and threads sharing objects never crash."""

import os
import sys
import threading

import pytest

from tamsel.exceptions import ParseError
from tests.support.hostile import NullOutput

pytestmark = pytest.mark.slow

THREADS = 8
ROUNDS = 150


def workload(parsers, seed):
    """Build, parse and print one thread's own tree; returns what it saw."""
    value = f"v{seed}"
    argv = ["-x", value, "-f", "a", str(seed), "sub", "-k", "--n", "1", "2"]
    g = parsers.singlets(f"g{seed}", reference=argv, skip=0, application_name=f"app{seed}",
                         help_notations=("--help",))
    g.__singlet__("b", "-x", base=True, capture="single", helptext="base")
    g.__singlet__("f", "-f", capture="auto", helptext="files")
    g.__singlet__("q", "-q", capture="single", default=seed)
    g.__singlets__("sub", helptext="child")
    g.__register_singlet_for_this_singlets_object__("sub", "s", "sub", base=True, capture="boolean")
    g.__register_singlet_for_this_singlets_object__("sub", "k", "-k", capture="boolean")
    g.__register_singlet_for_this_singlets_object__("sub", "n", "--n", capture="auto")
    full = g.__parse__([g])
    ordered = g.__parse__([g], order=["q", ("sub", "n", "k"), "b"])
    try:
        g.__parse__([g], order=["missing"])
    except ParseError as exc:
        error = exc.args
    else:
        error = None
    g.collection["f"]["reference"] = ["-f", "only"]
    lone = g.collection["f"].__parse__(g.collection["f"])
    g.__helptext__(False)
    return full, ordered, error, lone


def expected(seed):
    return (
        {"b": f"v{seed}", "f": ("a", str(seed)), "q": seed,
         "sub": {"s": True, "k": True, "n": ("1", "2")}},
        (seed, (("1", "2"), True), f"v{seed}"),
        ("no object with name missing is registered in the collection pool.",),
        "only",
    )


def run_threads(target, count=THREADS):
    errors = []
    barrier = threading.Barrier(count)

    def body(i):
        try:
            barrier.wait()
            target(i)
        except BaseException as exc:  # noqa: BLE001 - reported below
            errors.append((i, exc))

    threads = [threading.Thread(target=body, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert not any(t.is_alive() for t in threads), "a thread hung"
    return errors


@pytest.fixture
def fast_switching(monkeypatch):
    # Switch threads as often as the interpreter allows, so that calls
    # interleave at every bytecode boundary they offer. Output goes to one
    # sink for the whole test: print() holds sys.stdout without a reference
    # while it writes, so threads must not swap it under each other.
    monkeypatch.setattr(sys, "stdout", NullOutput())
    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(old)


def test_threads_building_and_parsing_their_own_groups(parsers, fast_switching):
    seen = {}

    def body(i):
        results = [workload(parsers, i) for _ in range(ROUNDS)]
        seen[i] = results

    errors = run_threads(body)
    assert not errors, errors
    for i in range(THREADS):
        assert len(seen[i]) == ROUNDS
        assert all(result == expected(i) for result in seen[i]), seen[i][0]


def test_threads_sharing_one_tree(parsers, fast_switching):
    # One writer changes item values while the others parse, search and look
    # up: the results vary, the process must not.
    argv = ["-x", "v", "-f", "a", "b", "-k"]
    g = parsers.singlets("g", reference=argv, skip=0, application_name="app")
    g.__singlet__("b", "-x", base=True, capture="single")
    g.__singlet__("f", "-f", capture="auto")
    g.__singlets__("c")
    g.__register_singlet_for_this_singlets_object__("c", "k", "-k", base=True, capture="boolean")
    f = g.collection["f"]
    lists = [["-f", "x"], ["-x", "v", "-f", "a", "b", "-k"], [], ["-f"]]

    def body(i):
        for n in range(ROUNDS * 2):
            if i == 0:
                f["reference"] = lists[n % len(lists)]
                f["notations"] = ("-f",) if n % 2 else ("--files", "-f")
                g.collection[f"extra{n % 5}"] = parsers.singlet(f"e{n}", "-e", reference=argv, skip=0)
            else:
                try:
                    g.__parse__([g])
                except ParseError:
                    pass
                g.__object__("k")
                parsers.singlet.__value_in_reference__(g, value="-k")
                parsers.singlet.__indices_of_reference__(g, index_to_check=0)

    errors = run_threads(body)
    assert not errors, errors
    assert g.__object__("k") is g.collection["c"].collection["k"]


# A thread whose stack is almost used up when it first calls the extension:
# `dive` recurses through a built-in (each level costs C stack), then parses
# a chain of nested groups far deeper than the stack holds. With `depth` -1 it
# only recurses, writing each level, until the process dies of it.
NEAR_THE_END = """
    import os, sys, threading
    import tamsel.parsers as p

    depth = int(sys.argv[1])
    sys.setrecursionlimit(10**6)
    threading.stack_size(256 * 1024)
    g = cur = p.singlets('g', reference=['-x'], skip=0, application_name='a')
    g.__singlet__('b', '-x', base=True, capture='boolean')
    for i in range(20000):
        nxt = p.singlets('n%d' % i, reference=['-x'], skip=0, application_name='a')
        nxt.__singlet__('b', '-x', base=True, capture='boolean')
        cur.collection['n'] = cur = nxt

    def dive(n):
        if depth < 0:
            os.write(1, b'%d\\n' % n)
        elif n == depth:
            try:
                g.__parse__([g])
            except RecursionError:
                return 'RecursionError'
            return 'returned'
        return list(map(dive, [n + 1]))[0]

    result = []
    t = threading.Thread(target=lambda: result.append(dive(0)))
    t.start()
    t.join()
    print(result)
"""


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the probe dies of its stack overflow on purpose, which the sanitizer reports")
def test_first_call_near_the_end_of_a_thread_stack(run_python):
    probe = run_python(NEAR_THE_END, argv=["-1"])
    assert probe.returncode != 0, "the thread's recursion never ran out of stack"
    levels = int(probe.stdout.split()[-1])
    # Leave about 6 KiB of the 256 KiB stack: less than the extension may use
    # before it first asks where the stack ends.
    spare = -(-6 * 1024 * levels // (256 * 1024))
    done = run_python(NEAR_THE_END, argv=[str(levels - spare)])
    assert (done.returncode, done.stdout) == (0, "['RecursionError']\n"), done.stderr[-2000:]
