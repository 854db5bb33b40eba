"""Growth of the parses and lookups with the size of the tree.

Prints, for each workload, the time per call at each size and the log-log
slope between the sizes (1.0 is linear; N log N over a decade is about 1.1).
Every workload is measured on plain objects of the library's classes, on a
trivial subclass, with odd reference objects (a list subclass holding None
and a str besides the group), and "generic": each object carries an
instance-dict key that is no exact str, which makes the extension read it
through the generic protocol.

    python benchmarks/growth.py [--sizes 1000,10000] [--budget 1.0]
"""

from __future__ import annotations

import argparse
import gc
import math
import sys
import time

import tamsel.parsers as p


class GenericKey(str):
    pass


def force_generic(group):
    stack = [group]
    while stack:
        obj = stack.pop()
        vars(obj)[GenericKey("~generic")] = None
        if isinstance(obj, p.singlets):
            stack.extend(obj.collection.values())


class Group(p.singlets):
    """A trivial subclass, as programs write them."""


class Strange(list):
    """A list of reference objects that is no exact list."""


def auto_tree(n, cls=p.singlets):
    """n "auto" arguments, every other one given with two values."""
    argv = []
    for i in range(0, n, 2):
        argv += [f"--a{i}", f"v{i}", f"w{i}"]
    g = cls("g", reference=argv, skip=0, application_name="app")
    g.__singlet__("a0", "--a0", base=True, capture="auto")
    for i in range(1, n):
        g.__singlet__(f"a{i}", f"--a{i}", capture="auto", default=())
    return g


def per_call(fn, budget):
    """Median seconds per call over repeated batches, collector on."""
    fn()
    start = time.perf_counter()
    fn()
    once = max(time.perf_counter() - start, 1e-7)
    reps = max(1, int(0.05 / once))
    samples = []
    deadline = time.perf_counter() + budget
    while len(samples) < 3 or (time.perf_counter() < deadline and len(samples) < 25):
        t0 = time.perf_counter()
        for _ in range(reps):
            fn()
        samples.append((time.perf_counter() - t0) / reps)
    samples.sort()
    return samples[len(samples) // 2]


def slope(xs, ys):
    return math.log(ys[-1] / ys[0]) / math.log(xs[-1] / xs[0])


WAYS = ("plain", "subclass", "odd references", "generic")


def workloads(n, way):
    g = auto_tree(n, Group if way == "subclass" else p.singlets)
    if way == "generic":
        force_generic(g)
    refs = Strange([None, g, "junk"]) if way == "odd references" else [g]
    names = list(g.collection)
    members = list(g.collection.values())
    yield "full parse", lambda: g.__parse__(refs)
    yield "ordered parse", lambda: g.__parse__(refs, order=names)
    yield "member by member", lambda: [m.__parse__(*refs) for m in members]


def registration(n):
    """n child groups, each registered by name into the one before it."""

    def run():
        g = p.singlets("g0", reference=[], skip=0, application_name="app")
        g.__singlets__("c0")
        for i in range(1, n):
            g.__register_singlets_for_this_singlets_object__("g0", f"c{i}")
            g.__register_singlet_for_this_singlets_object__(f"c{i}", "x", "-x")
        return g

    return run


def many_notations(n):
    notations = [f"--n{i}" for i in range(n)]
    argv = [f"t{i}" for i in range(n)]
    return lambda: p.singlet("a", *notations, reference=argv, skip=0)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="1000,10000")
    parser.add_argument("--budget", type=float, default=1.0, help="seconds per measurement")
    args = parser.parse_args(argv)
    sizes = [int(s) for s in args.sizes.split(",")]
    print(f"CPython {sys.version.split()[0]}; collector {'on' if gc.isenabled() else 'off'}; sizes {sizes}")
    print(f"{'workload':34} " + " ".join(f"{n:>12}" for n in sizes) + "   slope")
    rows = {}
    for way in WAYS:
        results = {}
        for n in sizes:
            for name, fn in workloads(n, way):
                results.setdefault(name, []).append(per_call(fn, args.budget))
        for name, times in results.items():
            rows[(name, way)] = times
            print(f"{name + ' (' + way + ')':34} " + " ".join(f"{t * 1e3:10.3f}ms" for t in times)
                  + f"   {slope(sizes, times):5.2f}")
    for name, make in (("register groups by name", registration), ("notations x tokens", many_notations)):
        times = [per_call(make(n), args.budget) for n in sizes]
        print(f"{name:34} " + " ".join(f"{t * 1e3:10.3f}ms" for t in times) + f"   {slope(sizes, times):5.2f}")
    ordered, full = rows[("ordered parse", "plain")], rows[("full parse", "plain")]
    print("ordered / full parse (plain): " + ", ".join(f"{o / f:.2f}x" for o, f in zip(ordered, full, strict=False)))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
