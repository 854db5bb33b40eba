"""The fixed workload whose instruction count callgrind.sh records.

    python callgrind_workload.py PHASE REPS

PHASE is build, parse, help or all (the three in a row); the workload is the
flat case of 100 arguments and the groups case (5 child groups of 6
arguments), both built once beforehand so that parse and help have groups to
work on. callgrind.sh runs it with REPS 1 and 1+K and divides the difference
by K: the steady-state count of one repetition, without start-up, imports
and first-call costs.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cases  # noqa: E402

adapter = cases.adapters(["tamsel"])["tamsel"]
workload = [cases.flat_case(100), cases.groups_case()]
lines = [case.argv() for case in workload]
groups = [adapter.build(case, argv) for case, argv in zip(workload, lines, strict=True)]


def build():
    for case, argv in zip(workload, lines, strict=True):
        adapter.build(case, argv)


def parse():
    for group in groups:
        adapter.parse(group)


def help():
    for group in groups:
        adapter.help(group)


def everything():
    build()
    parse()
    help()


phase = {"build": build, "parse": parse, "help": help, "all": everything}[sys.argv[1]]
for _ in range(int(sys.argv[2])):
    phase()
