"""What `tamsel.strict` adds to a program: `unclaimed()` against one full parse.

    python benchmarks/unclaimed.py            # every case (about a minute)
    python benchmarks/unclaimed.py --quick    # a smoke run

A program that refuses unknown tokens runs `unclaimed()` (through `check()`)
once per command line, next to its one full parse, so the goal is that it
costs at most one full parse of the same tree and line. tamsel.strict reads
the tree in Python, through the same properties the parse reads (the goal
dates from a native scan, since removed). Both are timed interleaved in one
process (harness.py), on the trees and command lines of the main suite
(cases.py: N arguments in one group, or 5 subcommands of 6). `suspects()`,
`check()` and `check(misplaced=True, siblings=True)` (as the examples call
it) are shown for context.

Each line is run as given, and with one misspelt option in front. The second
is the error path: there the suggestions are worked out too (difflib compares
the token with every notation valid on the line), once, on the way to the
error that ends the program, so it has no goal; it is shown to say what it
costs. Ratios are medians of per-round ratios, with their interquartile range.
"""

from __future__ import annotations

import argparse
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cases  # noqa: E402
import harness  # noqa: E402
from harness import format_seconds  # noqa: E402

from tamsel import strict  # noqa: E402
from tamsel.exceptions import ParseError  # noqa: E402

GOAL = 1.0  # unclaimed / full parse, at most


def built(case: cases.Case, extra: list[str]):
    adapter = cases.adapters(("tamsel",))["tamsel"]
    return adapter.build(case, extra + adapter.argv(case))


def checking(group, **asked):
    def run() -> None:
        try:
            strict.check(group, **asked)
        except ParseError:
            pass
    return run


def main() -> int:
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--quick", action="store_true", help="fewer rounds, shorter batches")
    options.add_argument("--sizes", default="10,30,100,1000",
                         help="argument counts of the flat cases (default 10,30,100,1000)")
    args = options.parse_args()
    rounds, warmup, target = (7, 1, 0.005) if args.quick else (25, 3, 0.02)
    sizes = tuple(int(size) for size in args.sizes.split(","))
    rng = random.Random(0)

    print(f"python {sys.version.split()[0]}; {rounds} interleaved rounds, "
          f"batches of >= {target * 1000:.0f} ms")
    print("times are medians; ratios are medians of per-round ratios [IQR] to one full parse")
    header = ["case", "line", "tokens", "parse", "unclaimed", "unclaimed/parse",
              "suspects/parse", "check/parse", "check+/parse", "goal"]
    rows = []
    verdicts = []
    for case in cases.standard_cases(sizes):
        for label, extra in (("as given", []), ("+ misspelt", ["--verbos"])):
            group = built(case, extra)
            expected = ["--verbos"] if extra else []
            assert [f.token for f in strict.unclaimed(group)] == expected, case.key
            comparison = harness.compare({
                "parse": lambda g=group: g.__parse__([g]),
                "unclaimed": lambda g=group: strict.unclaimed(g),
                "suspects": lambda g=group: strict.suspects(g),
                "check": checking(group),
                "check+": checking(group, misplaced=True, siblings=True),
            }, rounds, warmup, target, rng)
            ratio = comparison.ratio("unclaimed", "parse")
            if extra:
                verdict = "error path"
            else:
                verdict = harness.verdict(ratio, maximum=GOAL)
                verdicts.append(verdict)
            rows.append([
                case.key, label, str(len(group["reference"])),
                format_seconds(comparison.spread("parse").median),
                format_seconds(comparison.spread("unclaimed").median),
                f"{ratio.median:.2f}x [{ratio.q1:.2f}-{ratio.q3:.2f}]",
                f"{comparison.ratio('suspects', 'parse').median:.2f}x",
                f"{comparison.ratio('check', 'parse').median:.2f}x",
                f"{comparison.ratio('check+', 'parse').median:.2f}x",
                verdict,
            ])
    widths = [max(len(row[i]) for row in [header, *rows]) for i in range(len(header))]
    for n, row in enumerate([header, *rows]):
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths, strict=False)).rstrip())
        if n == 0:
            print("  ".join("-" * width for width in widths))
    met = sum(verdict.startswith("met") for verdict in verdicts)
    print(f"\nunclaimed() at most one full parse on the lines as given: met in {met} of "
          f"{len(verdicts)} cases")
    return 0


if __name__ == "__main__":
    sys.exit(main())
