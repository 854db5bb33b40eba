"""Benchmark suite: tamsel.parsers side by side with argparse, click, typer and
the pure-Python rendering (the top-level package pyref), all measured in one run.

    python benchmarks/run.py            # the full suite (several minutes)
    python benchmarks/run.py --quick    # a smoke run (about a minute)
    python benchmarks/run.py --only parse,process --sizes 10,100

Sections:

1. In-process cases (build, parse, help, build+parse) for N = 10, 30, 100,
   1000 arguments in one group and for 5 child groups of 6 arguments, each
   library timed interleaved with the others (see harness.py); per-call
   medians with their spread, and the per-round ratios to tamsel.parsers.
2. Whole process: an example program per library (benchmarks/programs) and
   the import floor ``python -c "import typing, shutil, sys"``, run
   interleaved; hyperfine, when installed, adds a (non-interleaved) check.
3. Scaling of tamsel.parsers' build and full parse with N up to 10,000
   arguments and command lines up to 1,000,000 tokens, with fitted growth
   exponents.
4. The front end, tamsel.cli, in-process: the whole-process program's 30
   options in two subcommands, each command line parsed, converted and handed
   to the functions, beside argparse and click; once with the definitions
   made once, once with them made for every line.
5. The goals, each marked met or unmet.

The figures are only ever compared within this run; nothing here is a fixed
threshold in seconds.
"""

from __future__ import annotations

import argparse
import json
import math
import os
import platform
import random
import shutil
import subprocess
import sys
import tempfile
import time

os.environ["COLUMNS"] = "80"   # help screens of every library at one width
os.environ["LINES"] = "24"

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cases  # noqa: E402
import harness  # noqa: E402
from harness import Spread, format_seconds as fs  # noqa: E402

COMPARATORS = ("argparse", "click", "pyref")

# (operation, comparator, minimum ratio comparator/tamsel, the case it is set for),
# judged on the figures with the collector on
GOALS = [
    ("build", "argparse", 20.0, "flat-30"),
    ("build", "argparse", 3.0, "flat-1000"),
    ("parse", "argparse", 15.0, "flat-30"),
    ("parse", "argparse", 15.0, "flat-1000"),
    ("help", "argparse", 25.0, "flat-30"),
]
# whole process / import floor, at most: the example program, the same program
# with both companions (tamsel.strict, tamsel.completion), the import alone, and
# the program on the front end
PROCESS_GOALS = [("tamsel", 1.02), ("companions", 1.03), ("import", 1.01), ("cli", 1.05)]
# import tamsel.cli beyond import tamsel.parsers, at most (seconds)
CLI_IMPORT_GOAL = 0.002
# the front end, definitions made once: comparator / tamsel.cli, at least
CLI_GOALS = [("click", 10.0), ("argparse", 2.0)]

OPERATIONS = {
    "build": "defining the arguments (group and registrations / ArgumentParser and"
             " add_argument / Option objects and Command); times per argument",
    "parse": "a full parse of the command line (group.__parse__([group]) / parse_args /"
             " make_context and invoke)",
    "help": "the help screen (group.__helptext__(False) into a captured stdout /"
            " format_help / get_help)",
    "build+parse": "defining and parsing together, in-process (no goal; for context)",
}


def out(line: str = "") -> None:
    print(line, flush=True)


def section(title: str) -> None:
    out()
    out("=" * len(title))
    out(title)
    out("=" * len(title))


def ratio_text(spread: Spread) -> str:
    return f"{spread.median:.2f}x [{spread.q1:.2f}-{spread.q3:.2f}]"


def time_text(spread: Spread, scale: float = 1.0) -> str:
    return f"{fs(spread.median / scale)} ±{spread.rel_iqr * 100:.1f}%"


def table(rows, header) -> None:
    widths = [max(len(str(r[i])) for r in [header, *rows]) for i in range(len(header))]
    for k, row in enumerate([header, *rows]):
        out("  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w)
                      for i, (c, w) in enumerate(zip(row, widths, strict=True))).rstrip())
        if k == 0:
            out("  ".join("-" * w for w in widths))


# --------------------------------------------------------------------------
# Header


def versions() -> dict:
    found = {"python": platform.python_version()}
    import tamsel.parsers

    found["tamsel.parsers"] = os.path.dirname(tamsel.parsers.__file__)
    for name in ("click", "typer", "pyperf"):
        try:
            from importlib.metadata import version

            found[name] = version(name)
        except Exception:
            found[name] = "not installed"
    return found


def machine_metadata() -> dict:
    try:
        import pyperf

        return pyperf.Run([1.0], metadata={"name": "metadata"},
                          collect_metadata=True).get_metadata()
    except Exception:
        return {"cpu_count": os.cpu_count(), "platform": platform.platform(),
                "python_version": platform.python_version()}


def header(args, meta) -> None:
    section("tamsel.parsers benchmark suite")
    found = versions()
    out(f"python      {sys.executable} ({found['python']}, {platform.python_implementation()})")
    cpu = meta.get("cpu_model_name", platform.processor() or "?")
    out(f"machine     {cpu}, {meta.get('cpu_count', os.cpu_count())} cores, "
        f"{meta.get('platform', platform.platform())}")
    if "load_avg_1min" in meta:
        out(f"load        {meta['load_avg_1min']} (1 min average at start)")
    out(f"libraries   tamsel.parsers from {found['tamsel.parsers']}; click {found['click']}; "
        f"typer {found['typer']}; pyperf {found['pyperf']}")
    mode = "quick" if args.quick else "full"
    out(f"settings    {mode}: {args.rounds} interleaved rounds (fewer for slow cases), "
        f"{args.warmup} warm-up rounds, batches of >= {args.target * 1000:.0f} ms, "
        f"{args.process_rounds} runs per program")
    out("spread      times are medians ± half the interquartile range; ratios are medians of")
    out("            per-round ratios [first quartile - third quartile]; higher = tamsel faster")
    if cases.missing:
        for name, reason in cases.missing.items():
            out(f"missing     {name}: {reason}")


# --------------------------------------------------------------------------
# 1. In-process cases


def check_results(case, adapters) -> dict:
    """Parse once with every library; leave out any that parses wrongly, so
    that no timing compares different work."""
    expected = case.expected()
    good = {}
    for label, adapter in adapters.items():
        argv = adapter.argv(case)
        try:
            got = adapter.normalize(case, adapter.parse(adapter.build(case, argv)))
        except Exception as error:  # a broken comparator must not stop the suite
            out(f"  ! {label} fails on {case.key}: {type(error).__name__}: {error}; left out")
            continue
        if got != expected:
            diff = {k: (got.get(k), v) for k, v in expected.items() if got.get(k) != v}
            out(f"  ! {label} parses {case.key} differently (got, expected): "
                f"{dict(list(diff.items())[:3])}; left out")
            continue
        good[label] = adapter
    return good


def callables(op, case, adapters) -> dict:
    fns = {}
    for label, adapter in adapters.items():
        argv = adapter.argv(case)
        built = adapter.build(case, argv)
        if op == "build":
            fns[label] = lambda a=adapter, c=case, v=argv: a.build(c, v)
        elif op == "parse":
            fns[label] = lambda a=adapter, b=built: a.parse(b)
        elif op == "help":
            fns[label] = lambda a=adapter, b=built: a.help(b)
        elif op == "build+parse":
            fns[label] = lambda a=adapter, c=case, v=argv: a.parse(a.build(c, v))
    return fns


def run_inprocess(args, results) -> None:
    section("1. In-process cases")
    libs = ["tamsel", *[c for c in COMPARATORS if c in args.libs]]
    adapters = cases.adapters(libs)
    if "tamsel" not in adapters:
        raise SystemExit("tamsel.parsers cannot be imported: " + cases.missing.get("tamsel", "?"))
    case_list = cases.standard_cases(args.sizes)
    checked = {case.key: check_results(case, adapters) for case in case_list}
    rng = random.Random(args.seed)
    for op in [o for o in OPERATIONS if o in args.only]:
        out()
        out(f"--- {op}: {OPERATIONS[op]}")
        time_rows, ratio_rows = [], []
        present = [lib for lib in libs if lib in adapters]
        for case in case_list:
            good = checked[case.key]
            if "tamsel" not in good:
                out(f"  ! tamsel.parsers parses {case.key} wrongly; case skipped")
                continue
            started = time.perf_counter()
            comparison = harness.compare(callables(op, case, good), args.rounds, args.warmup,
                                         args.target, rng, budget=args.budget, collector=True)
            results[(op, case.key)] = comparison
            off = None
            if args.collector_off:
                off = harness.compare(callables(op, case, good), args.rounds, args.warmup,
                                      args.target, rng, budget=args.budget, collector=False)
                results[(op, case.key, "off")] = off
            elapsed = time.perf_counter() - started
            scale = case.n if op == "build" else 1.0
            rounds = len(comparison.samples["tamsel"])
            time_rows.append([case.key, len(case.argv())] + [
                time_text(comparison.spread(lib), scale) if lib in good else "-" for lib in present]
                + ([time_text(off.spread("tamsel"), scale)] if off else [])
                + [f"{rounds}", f"{elapsed:.0f} s"])
            ratio_rows.append([case.key] + [
                ratio_text(comparison.ratio(lib, "tamsel")) if lib in good else "-"
                for lib in present if lib != "tamsel"] + [
                ratio_text(off.ratio(lib, "tamsel")) if lib in good else "-"
                for lib in present if lib != "tamsel" and off])
        per = " per argument" if op == "build" else ""
        off_columns = args.collector_off
        out(f"times{per} (median ± half IQR), cyclic garbage collector on as in programs"
            + ("; the last column with it off" if off_columns else "") + ":")
        table(time_rows, ["case", "tokens", *present] + (["tamsel (off)"] if off_columns else [])
              + ["rounds", "took"])
        out()
        out("ratios library/tamsel (median [IQR] of per-round ratios; >1: tamsel faster):")
        others = [lib for lib in present if lib != "tamsel"]
        table(ratio_rows, ["case", *[f"{lib}/tamsel" for lib in others]]
              + ([f"{lib}/tamsel (off)" for lib in others] if off_columns else []))


# --------------------------------------------------------------------------
# 2. Whole process


def hyperfine_check(commands, runs, env):
    exe = shutil.which("hyperfine")
    if not exe:
        return None
    import shlex

    with tempfile.TemporaryDirectory() as tmp:
        report = os.path.join(tmp, "hyperfine.json")
        argv = [exe, "-N", "--warmup", "3", "--runs", str(runs), "--style", "none",
                "--export-json", report]
        for label, command in commands.items():
            argv += ["-n", label, shlex.join(command)]
        done = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            out(f"  hyperfine failed: {done.stderr.strip()[:300]}")
            return None
        with open(report) as handle:
            return {r["command"]: r for r in json.load(handle)["results"]}


def run_process(args, results) -> None:
    section("2. Whole process")
    out("Each program imports its library, defines 30 arguments in 3 groups (a root group")
    out("and the subcommands 'serve' and 'build'), parses a 20-token command line (22 for")
    out("click and typer, which repeat the notation of a multi-valued option) and prints")
    out("the result ('companions' is the tamsel program that also offers its completion")
    out("script and refuses stray tokens with tamsel.strict, as the examples do); 'floor' is")
    out("python -c \"import typing, shutil, sys\", the imports that")
    out("tamsel.parsers itself needs, 'import' is python -c \"import tamsel.parsers\" and")
    out("'bare' is python -c pass. The programs run from byte code compiled beforehand, and")
    out("the libraries' byte code may be cached (PYTHONDONTWRITEBYTECODE is left out), as")
    out("installed programs run.")
    out("'cli' is the same program on tamsel.cli, 'import cli' python -c \"import tamsel.cli\".")
    env = dict(os.environ)
    env.pop("PYTHONDONTWRITEBYTECODE", None)
    compiled = tempfile.mkdtemp(prefix="tamsel-programs-")
    commands = {"bare": [sys.executable, "-c", "pass"],
                "import": [sys.executable, "-c", "import tamsel.parsers"],
                "import cli": [sys.executable, "-c", "import tamsel.cli"],
                **cases.app_commands(sys.executable, compiled)}
    # This first run also leaves each library's byte code cached, where the
    # installation allows it.
    for label, command in list(commands.items()):
        done = subprocess.run(command, env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            out(f"  ! {label} fails ({done.returncode}): {done.stderr.strip()[-300:]}; left out")
            del commands[label]
    if "tamsel" not in commands or "floor" not in commands:
        out("  ! cannot compare without both the tamsel program and the floor")
        shutil.rmtree(compiled, ignore_errors=True)
        return
    started = time.perf_counter()
    try:
        times = harness.compare_programs(commands, args.process_rounds, args.process_warmup, env,
                                         random.Random(args.seed))
    finally:
        shutil.rmtree(compiled, ignore_errors=True)
    results["process"] = times
    out()
    out(f"interleaved: {args.process_rounds} rounds of one run each, random order per round "
        f"({time.perf_counter() - started:.0f} s)")
    rows = []
    for label in commands:
        wall = Spread.of(times.wall[label])
        cpu = Spread.of(times.cpu[label])
        rows.append([label, time_text(wall), time_text(cpu),
                     ratio_text(times.ratio(label, "floor")),
                     ratio_text(times.ratio(label, "floor", cpu=True))])
    table(rows, ["program", "wall", "cpu (user+sys)", "wall/floor", "cpu/floor"])
    if "import cli" in times.wall and "import" in times.wall:
        extra = Spread.of([a - b for a, b in zip(times.wall["import cli"], times.wall["import"],
                                                 strict=True)])
        results["cli import"] = extra
        out()
        out(f"import tamsel.cli beyond import tamsel.parsers, per round: {signed_ms(extra.median)} "
            f"[{signed_ms(extra.q1)} - {signed_ms(extra.q3)}]")
        own = importtime(args.process_rounds, env)
        if own is not None:
            results["cli importtime"] = own
            out(f"python -X importtime: tamsel.cli itself (beyond what it imports) "
                f"{fs(own.median)} [{fs(own.q1)} - {fs(own.q3)}]")

    if not args.no_hyperfine:
        report = hyperfine_check({k: v for k, v in commands.items()},
                                 max(10, args.process_rounds), env)
        if report is None:
            out()
            out("hyperfine: not installed (apt-get install hyperfine), cross-check skipped")
        else:
            out()
            out("hyperfine cross-check (one command after the other, not interleaved):")
            floor = report["floor"]["median"]
            rows = [[label, f"{fs(r['median'])} ±{fs(r['stddev'])} sd",
                     f"{r['median'] / floor:.3f}x"] for label, r in report.items()]
            table(rows, ["program", "median", "median/floor"])
            results["hyperfine"] = report


def signed_ms(seconds: float) -> str:
    """A difference of two times, which noise can make negative."""
    return f"{seconds * 1e3:+.2f} ms"


def importtime(runs: int, env: dict) -> Spread | None:
    """The self time of tamsel.cli's import, as python -X importtime reports it
    (tamsel.parsers and the rest it imports excluded)."""
    found = []
    for _ in range(max(5, runs // 2)):
        done = subprocess.run([sys.executable, "-X", "importtime", "-c", "import tamsel.cli"],
                              env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL)
        for line in done.stderr.splitlines():
            parts = [part.strip() for part in line.split("|")]
            if len(parts) == 3 and parts[2] == "tamsel.cli":
                found.append(int(parts[0].rpartition(" ")[2]) / 1e6)
    return Spread.of(found) if found else None


# --------------------------------------------------------------------------
# 3. Scaling


def measure(fn, budget: float, max_single: float) -> Spread:
    """Median of repeated single calls of a slow ``fn`` within ``budget``."""
    start = time.perf_counter()
    fn()
    first = time.perf_counter() - start
    if first > max_single:
        return Spread.of([first])
    reps = int(min(15, max(3, budget / max(first, 1e-9))))
    loops = max(1, int(1e-3 / max(first, 1e-9)))   # batches of at least 1 ms
    return Spread.of([harness.batch(fn, loops) for _ in range(reps)])


def sweep(short, title, points, args, adapter, size_of, per):
    """Build and parse time of tamsel.parsers for each case of ``points``;
    skips the points whose predicted time is past the limit. ``per`` names
    the normalisation column: "N log N" or "token"."""
    out()
    out(title)
    rows, xs, builds, parses = [], [], [], []
    for case in points:
        size = size_of(case)
        # Predict from the points so far (growth at least linear).
        skip = None
        for series in (builds, parses):
            if series:
                slope = harness.loglog_slope(xs, series) if len(xs) > 1 else 2.0
                slope = max(1.0, slope if math.isfinite(slope) else 2.0)
                predicted = series[-1] * (size / xs[-1]) ** slope
                if predicted > args.max_single:
                    skip = predicted
        if skip is not None:
            rows.append([case.n, len(case.argv()), f"skipped: ~{fs(skip)} predicted", "", ""])
            continue
        argv = adapter.argv(case)
        build = measure(lambda case=case, argv=argv: adapter.build(case, argv), args.scaling_budget, args.max_single)
        built = adapter.build(case, argv)
        if adapter.normalize(case, adapter.parse(built)) != case.expected():
            rows.append([case.n, len(argv), "wrong parse result", "", ""])
            continue
        parse = measure(lambda built=built: adapter.parse(built), args.scaling_budget, args.max_single)
        del built
        n, t = case.n, len(argv)
        xs.append(size)
        builds.append(build.median)
        parses.append(parse.median)
        norm = parse.median / (n * math.log2(n)) if per == "N log N" else parse.median / t
        rows.append([n, t, time_text(build), time_text(parse), fs(norm)])
    table(rows, ["N", "tokens T", "build", "parse", f"parse per {per}"])
    if len(xs) >= 2:
        reference = [x * math.log2(x) for x in xs] if per == "N log N" else xs
        slope = harness.loglog_slope
        out(f"growth, log-log slope over all {len(xs)} points (last two): build ~ size^"
            f"{slope(xs, builds):.2f} ({slope(xs[-2:], builds[-2:]):.2f}), parse ~ size^"
            f"{slope(xs, parses):.2f} ({slope(xs[-2:], parses[-2:]):.2f}); {per} alone: "
            f"{slope(xs, reference):.2f} ({slope(xs[-2:], reference[-2:]):.2f})")
    return (short, per, xs, parses)


def run_scaling(args, results) -> None:
    section("3. Scaling of tamsel.parsers")
    out("build = one group with N registrations on a command line of T tokens (each")
    out("registration scans the command line once); parse = group.__parse__([group]).")
    adapters = cases.adapters(["tamsel"])
    adapter = adapters["tamsel"]
    sizes = [100, 1000, 10000] if args.quick else [100, 300, 1000, 3000, 10000]
    tokens = [1000, 10000, 100000] if args.quick else [1000, 10000, 100000, 1000000]
    results["scaling"] = [
        sweep("N, T ~ 30", "N grows, short command line (about 16 arguments given, T ~ 30):",
              [cases.spread_case(n) for n in sizes], args, adapter, lambda c: c.n, "N log N"),
        sweep("N, T ~ N", "N grows, half of the arguments given (T ~ N):",
              [cases.flat_case(n) for n in sizes], args, adapter, lambda c: c.n, "N log N"),
        sweep("T, N = 30",
              "T grows, N = 30 with half given (the multi-valued ones take the extra tokens):",
              [cases.long_line_case(30, t) for t in tokens], args, adapter,
              lambda c: len(c.argv()), "token"),
    ]


# --------------------------------------------------------------------------
# 4. The front end


def run_cli(args, results) -> None:
    section("4. The front end: tamsel.cli")
    out("The whole-process program's 30 options (the program's 10, and 'serve' and 'build'")
    out("with 10 each, their base words included) in tamsel.cli, argparse and click; each")
    out("timed call takes the 20-token command line (22 for click) as a program does: parsed,")
    out("converted and handed to the functions. 'definitions made once': the App (argparse's")
    out("parser, click's commands) is made before timing, as a program makes it at import;")
    out("tamsel.cli still builds the core's tree for each line. 'made for every line':")
    out("definitions included in each call.")
    programs = cases.cli_programs(("cli", *[c for c in ("argparse", "click") if c in args.libs]))
    if "cli" not in programs:
        out(f"  ! tamsel.cli cannot be imported: {cases.missing.get('cli', '?')}")
        return
    made = {label: kind() for label, kind in programs.items()}
    expected = made["cli"].normal(made["cli"].run(made["cli"].argv))
    for label, program in list(made.items()):
        if program.normal(program.run(program.argv)) != expected:
            out(f"  ! {label} gives other values than tamsel.cli; left out")
            del made[label], programs[label]
    rng = random.Random(args.seed)
    for key, fns in (
        ("once", {label: (lambda p=program: p.run(p.argv)) for label, program in made.items()}),
        ("every line", {label: (lambda k=kind: k().run(k.argv)) for label, kind in programs.items()}),
    ):
        comparison = harness.compare(fns, args.rounds, args.warmup, args.target, rng,
                                     budget=args.budget, collector=True)
        results[("cli", key)] = comparison
        out()
        out(f"--- definitions made {key}:")
        table([[label, time_text(comparison.spread(label))]
               + [ratio_text(comparison.ratio(label, "cli")) if label != "cli" else "-"]
               for label in fns], ["library", "per call", "library/cli"])


# --------------------------------------------------------------------------
# 5. Goals


def run_goals(args, results) -> None:
    section(f"5. Goals (CPython {platform.python_version()})")
    rows = []
    for op, comparator, minimum, key in GOALS:
        comparison = results.get((op, key))
        if comparison is None or comparator not in comparison.samples:
            continue
        spread = comparison.ratio(comparator, "tamsel")
        rows.append([f"{op}: {comparator}/tamsel >= {minimum:g}x", key, ratio_text(spread),
                     harness.verdict(spread, minimum=minimum)])
        off = results.get((op, key, "off"))
        if off is not None:
            spread = off.ratio(comparator, "tamsel")
            rows.append(["  (collector off, for comparison)", key, ratio_text(spread),
                         harness.verdict(spread, minimum=minimum)])
    comparison = results.get(("cli", "once"))
    for comparator, minimum in CLI_GOALS if comparison is not None else ():
        if comparator in comparison.samples:
            spread = comparison.ratio(comparator, "cli")
            rows.append([f"front end: {comparator}/cli >= {minimum:g}x", "app, once",
                         ratio_text(spread), harness.verdict(spread, minimum=minimum)])
    extra = results.get("cli import")
    if extra is not None:
        rows.append([f"import tamsel.cli - import tamsel.parsers <= {fs(CLI_IMPORT_GOAL)}",
                     "import", f"{signed_ms(extra.median)} [{signed_ms(extra.q1)}, "
                               f"{signed_ms(extra.q3)}]",
                     harness.verdict(extra, maximum=CLI_IMPORT_GOAL)])
    own = results.get("cli importtime")
    if own is not None:
        rows.append([f"import tamsel.cli itself (-X importtime) <= {fs(CLI_IMPORT_GOAL)}",
                     "import", f"{fs(own.median)} [{fs(own.q1)}-{fs(own.q3)}]",
                     harness.verdict(own, maximum=CLI_IMPORT_GOAL)])
    times = results.get("process")
    if times is not None:
        for label, most in PROCESS_GOALS:
            if label not in times.wall:
                continue
            for kind, cpu in (("wall", False), ("cpu", True)):
                spread = times.ratio(label, "floor", cpu=cpu)
                rows.append([f"process: {label}/floor <= {most}x ({kind})",
                             "import" if label == "import" else "app",
                             ratio_text(spread), harness.verdict(spread, maximum=most)])
    for name, per, xs, parses in results.get("scaling", ()):
        if len(xs) < 2:
            continue
        # The growth of the largest two points, against that of N log N (or T)
        # over the same step; 0.2 of slack for the constant part and noise.
        reference = [x * math.log2(x) for x in xs[-2:]] if per == "N log N" else xs[-2:]
        got = harness.loglog_slope(xs[-2:], parses[-2:])
        wanted = harness.loglog_slope(xs[-2:], reference)
        rows.append([f"scaling: parse ~ {per} ({name})", f"{name[0]} {xs[-2]}-{xs[-1]}",
                     f"slope {got:.2f} (vs {wanted:.2f})",
                     "met" if got <= wanted + 0.2 else "UNMET"])
    if rows:
        table(rows, ["goal", "case", "measured", "verdict"])
    judged = [r for r in rows if not r[0].startswith("  ")]
    met = sum(1 for r in judged if r[3].startswith("met"))
    out(f"{met} of {len(judged)} goal checks met (collector on)")


def dump_json(path, results) -> None:
    """Write the in-process and whole-process samples as a pyperf suite (read
    it with python -m pyperf stats/hist/compare_to)."""
    try:
        import pyperf
    except ImportError:
        out(f"pyperf is not installed; {path} not written")
        return
    benchmarks = []
    for key, value in results.items():
        if isinstance(key, tuple):
            name = "/".join(key)
            for label, values in value.samples.items():
                run = pyperf.Run(values, metadata={"name": f"{name}/{label}",
                                                   "loops": value.loops[label],
                                                   "unit": "second"}, collect_metadata=False)
                benchmarks.append(pyperf.Benchmark([run]))
        elif key == "process":
            for label, values in value.wall.items():
                run = pyperf.Run(values, metadata={"name": f"process/{label}", "unit": "second"},
                                 collect_metadata=False)
                benchmarks.append(pyperf.Benchmark([run]))
    if benchmarks:
        pyperf.BenchmarkSuite(benchmarks).dump(path, replace=True)
        out(f"samples written to {path}")


def parse_args(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="a fast smoke run")
    parser.add_argument("--only", default="build,parse,help,build+parse,process,scaling,cli",
                        help="comma-separated sections: build, parse, help, build+parse,"
                             " process, scaling, cli (default: all)")
    parser.add_argument("--sizes", default="10,30,100,1000",
                        help="argument counts N of the flat cases (default: 10,30,100,1000)")
    parser.add_argument("--libs", default="argparse,click,pyref",
                        help="in-process comparators (default: argparse,click,pyref)")
    parser.add_argument("--rounds", type=int, help="interleaved rounds per case")
    parser.add_argument("--process-rounds", type=int, help="runs of each program")
    parser.add_argument("--seed", type=int, default=1, help="seed of the round order")
    parser.add_argument("--no-hyperfine", action="store_true", help="skip the hyperfine check")
    parser.add_argument("--collector-off", action="store_true",
                        help="also time every in-process case with the cyclic garbage collector off")
    parser.add_argument("--json", metavar="FILE", help="also write the samples as a pyperf suite")
    args = parser.parse_args(argv)
    args.only = set(args.only.split(","))
    args.sizes = tuple(int(s) for s in args.sizes.split(",") if s)
    args.libs = tuple(s for s in args.libs.split(",") if s)
    if args.quick:
        args.rounds = args.rounds or 7
        args.warmup, args.target, args.budget = 1, 0.005, 6.0
        args.process_rounds = args.process_rounds or 10
        args.process_warmup = 1
        args.scaling_budget, args.max_single = 0.5, 3.0
    else:
        args.rounds = args.rounds or 25
        args.warmup, args.target, args.budget = 2, 0.02, 40.0
        args.process_rounds = args.process_rounds or 40
        args.process_warmup = 3
        args.scaling_budget, args.max_single = 3.0, 20.0
    return args


def main(argv=None) -> int:
    args = parse_args(argv)
    started = time.perf_counter()
    meta = machine_metadata()
    header(args, meta)
    results = {}
    if args.only & set(OPERATIONS):
        run_inprocess(args, results)
    if "process" in args.only:
        run_process(args, results)
    if "scaling" in args.only:
        run_scaling(args, results)
    if "cli" in args.only:
        run_cli(args, results)
    run_goals(args, results)
    if args.json:
        dump_json(args.json, results)
    out(f"total time {time.perf_counter() - started:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
