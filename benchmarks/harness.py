"""Timing harness for side-by-side comparisons on a noisy machine.

The question every case asks is a ratio ("how many times faster than
argparse"), so the libraries of one case are timed *interleaved* in one
process: each round runs one timed batch of every library, in a fresh random
order, and a ratio is taken per round from the two batches of that round.
Slow drifts of the machine (frequency, neighbours, thermal) then hit both
sides of a ratio alike. The reported figures are medians over the rounds,
with the interquartile range (IQR) as spread.

- Calibration: each callable gets its own loop count so that one batch runs
  for at least ``target`` seconds (timer resolution and call overhead stay
  negligible); a callable slower than that runs once per batch.
- Warm-up: ``warmup`` unrecorded rounds first (caches, specialisation of the
  interpreter's bytecode, lazily built tables).
- A full collection runs before every batch, so that one library's garbage
  is not collected on another's clock. Inside a batch the cyclic garbage
  collector runs as it does in programs (``collector=True``, the default),
  or is off as ``timeit`` has it (``collector=False``).

Whole programs are timed the same way: rounds of one run of each command in
a random order, wall time from spawn to exit plus the child's CPU time.
"""

from __future__ import annotations

import gc
import math
import os
import random
import statistics
import time
from dataclasses import dataclass

perf_counter_ns = time.perf_counter_ns


@dataclass
class Spread:
    median: float
    q1: float
    q3: float
    n: int

    @classmethod
    def of(cls, values) -> Spread:
        values = sorted(values)
        if len(values) == 1:
            return cls(values[0], values[0], values[0], 1)
        q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
        return cls(statistics.median(values), q1, q3, len(values))

    @property
    def rel_iqr(self) -> float:
        """Half the IQR relative to the median (the "±" shown in tables)."""
        return (self.q3 - self.q1) / 2 / self.median if self.median else 0.0


def batch(fn, loops: int, collect: bool = True, collector: bool = True) -> float:
    """Seconds per call of ``fn`` over one batch of ``loops`` calls, with the
    cyclic garbage collector running (``collector``) or off."""
    if collect:
        gc.collect()
    enabled = gc.isenabled()
    if collector:
        gc.enable()
    else:
        gc.disable()
    try:
        it = range(loops)
        start = perf_counter_ns()
        for _ in it:
            fn()
        stop = perf_counter_ns()
    finally:
        if enabled:
            gc.enable()
        else:
            gc.disable()
    return (stop - start) / loops / 1e9


def calibrate(fn, target: float, max_loops: int = 10**7, collector: bool = True) -> int:
    """A loop count for which one batch of ``fn`` lasts at least ``target``."""
    fn()  # a first, cold call is not representative
    loops = 1
    while True:
        per_call = batch(fn, loops, collect=False, collector=collector)
        if per_call * loops >= target or loops >= max_loops:
            return loops
        if per_call <= 0:
            loops *= 10
            continue
        # Aim a little past the target, at most 100x more per step.
        wanted = math.ceil(target * 1.2 / per_call)
        loops = min(max_loops, max(loops * 2, min(wanted, loops * 100)))


@dataclass
class Comparison:
    """Per-call seconds of every callable, one value per round."""

    samples: dict          # label -> [seconds per call, one per round]
    loops: dict            # label -> calls per batch

    def spread(self, label: str) -> Spread:
        return Spread.of(self.samples[label])

    def ratio(self, numerator: str, denominator: str) -> Spread:
        """The per-round ratio numerator/denominator, summarised."""
        pairs = zip(self.samples[numerator], self.samples[denominator], strict=True)
        return Spread.of([a / b for a, b in pairs if b > 0])


def compare(fns: dict, rounds: int, warmup: int, target: float,
            rng: random.Random | None = None, budget: float | None = None,
            collector: bool = True) -> Comparison:
    """Time the callables of ``fns`` interleaved over ``rounds`` rounds.

    With ``budget`` (seconds) the number of rounds is cut down, never below
    5, when the calibrated batches would not fit in it.
    """
    rng = rng or random.Random(0)
    loops = {label: calibrate(fn, target, collector=collector) for label, fn in fns.items()}
    labels = list(fns)
    for _ in range(warmup):
        for label in labels:
            batch(fns[label], loops[label], collector=collector)
    samples = {label: [] for label in labels}
    started = time.perf_counter()
    done = 0
    while done < rounds:
        rng.shuffle(labels)
        for label in labels:
            samples[label].append(batch(fns[label], loops[label], collector=collector))
        done += 1
        if budget is not None and done >= 5:
            elapsed = time.perf_counter() - started
            if elapsed / done * (done + 1) > budget:
                break
    return Comparison(samples, loops)


# --------------------------------------------------------------------------
# Whole programs


@dataclass
class ProgramTimes:
    wall: dict   # label -> [seconds per run]
    cpu: dict    # label -> [child user + system seconds per run]

    def ratio(self, numerator: str, denominator: str, cpu: bool = False) -> Spread:
        data = self.cpu if cpu else self.wall
        return Spread.of([a / b for a, b in zip(data[numerator], data[denominator], strict=True) if b > 0])


def run_once(argv: list, env: dict) -> tuple:
    """Spawn ``argv`` with stdin and stdout on /dev/null; returns (wall
    seconds, child CPU seconds, exit status)."""
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
    ]
    start = perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = (perf_counter_ns() - start) / 1e9
    return wall, usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def compare_programs(commands: dict, rounds: int, warmup: int, env: dict,
                     rng: random.Random | None = None) -> ProgramTimes:
    """Run each command once per round, in a fresh random order each round."""
    rng = rng or random.Random(0)
    labels = list(commands)
    for _ in range(warmup):
        for label in labels:
            _, _, status = run_once(commands[label], env)
            if status != 0:
                raise RuntimeError(f"{label}: {' '.join(commands[label])} exited with {status}")
    wall = {label: [] for label in labels}
    cpu = {label: [] for label in labels}
    for _ in range(rounds):
        rng.shuffle(labels)
        for label in labels:
            w, c, status = run_once(commands[label], env)
            if status != 0:
                raise RuntimeError(f"{label} exited with {status}")
            wall[label].append(w)
            cpu[label].append(c)
    return ProgramTimes(wall, cpu)


def verdict(spread: Spread, minimum=None, maximum=None) -> str:
    """The verdict on a ratio that must be at least ``minimum`` (or at most
    ``maximum``): met or UNMET by the median, borderline when the IQR
    reaches across the goal."""
    if minimum is not None:
        met, sure = spread.median >= minimum, spread.q1 >= minimum
        unsure = spread.q3 >= minimum
    else:
        met, sure = spread.median <= maximum, spread.q3 <= maximum
        unsure = spread.q1 <= maximum
    if met:
        return "met" if sure else "met (borderline: IQR crosses the goal)"
    return "UNMET (borderline: IQR crosses the goal)" if unsure else "UNMET"


def loglog_slope(xs, ys) -> float:
    """Least-squares slope of log(y) against log(x): the growth exponent."""
    lx = [math.log(x) for x in xs]
    ly = [math.log(y) for y in ys]
    mx, my = sum(lx) / len(lx), sum(ly) / len(ly)
    sxx = sum((x - mx) ** 2 for x in lx)
    if sxx == 0:
        return float("nan")
    return sum((x - mx) * (y - my) for x, y in zip(lx, ly, strict=True)) / sxx


def format_seconds(seconds: float) -> str:
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if seconds >= scale or unit == "ns":
            value = seconds / scale
            if value >= 100:
                return f"{value:.0f} {unit}"
            if value >= 10:
                return f"{value:.1f} {unit}"
            return f"{value:.2f} {unit}"
    return str(seconds)

