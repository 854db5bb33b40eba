"""The benchmark suite compares like with like.

Every library's builder must define the same arguments and parse the same
command line to the same values, every help screen must show every argument,
and the whole-process programs must print the same result; otherwise the
ratios that benchmarks/run.py prints would compare different work. No timing
is checked here.
"""

import ast
import math
import os
import subprocess
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BENCHMARKS = os.path.join(ROOT, "benchmarks")
sys.path.insert(0, BENCHMARKS)

import cases  # noqa: E402
import harness  # noqa: E402

LIBRARIES = ("tamsel", "argparse", "click", "pyref")
CASES = cases.standard_cases((10, 30, 100, 1000))


def adapter(name):
    if name == "click":
        pytest.importorskip("click")
    found = cases.adapters([name])
    assert name in found, cases.missing.get(name)
    return found[name]


# --------------------------------------------------------------------------
# The case definitions themselves


def test_flat_case_line_and_expected_values_by_hand():
    case = cases.flat_case(7)
    assert [a.name for a in case.args] == [
        "flag0", "single1", "multi2", "flag3", "single4", "multi5", "flag6"]
    assert (case.args[4].long, case.args[4].short) == ("--single4", "-s4")
    # every other argument, long and short notations alternating
    assert case.argv() == ["--flag0", "-m2", "a2", "b2", "--single4", "v4", "-f6"]
    assert case.argv(repeat_multi=True) == [
        "--flag0", "-m2", "a2", "-m2", "b2", "--single4", "v4", "-f6"]
    assert case.expected() == {
        "flag0": True, "single1": None, "multi2": ("a2", "b2"), "flag3": False,
        "single4": "v4", "multi5": None, "flag6": True}


def test_groups_case_line_and_expected_values_by_hand():
    case = cases.groups_case()
    assert case.n == 30
    assert [c.name for c in case.children] == ["cmd0", "cmd1", "cmd2", "cmd3", "cmd4"]
    assert all(len(c.args) == 6 for c in case.children)
    assert [a.name for a in case.children[2].args] == [
        "flag12", "single13", "multi14", "flag15", "single16", "multi17"]
    assert case.argv() == ["-v", "cmd2", "--flag12", "-m14", "a14", "b14", "--single16", "v16"]
    expected = case.expected()
    assert expected["command"] == "cmd2" and expected["verbose"] is True
    assert expected["multi14"] == ("a14", "b14") and expected["single16"] == "v16"
    assert expected["flag0"] is False and expected["single1"] is None


@pytest.mark.parametrize("case", CASES, ids=lambda c: c.key)
def test_kinds_are_a_third_each_and_about_half_given(case):
    args = case.all_args()
    assert len(args) == case.n
    counts = {kind: sum(1 for a in args if a.kind == kind) for kind in cases.KINDS}
    assert max(counts.values()) - min(counts.values()) <= 1
    notations = [n for a in args for n in (a.long, a.short)]
    assert len(set(notations)) == 2 * case.n
    given = len(case.given)
    pool = case.n if not case.children else len(case.children[0].args)
    assert given == math.ceil(pool / 2)
    kinds_given = {a.kind for a in args if a.name in case.given}
    assert kinds_given == set(cases.KINDS)


def test_long_line_case_reaches_the_token_count():
    for tokens in (1000, 10000):
        case = cases.long_line_case(30, tokens)
        assert abs(len(case.argv()) - tokens) <= 10
        assert len(set(case.argv())) == len(case.argv())  # no repeated value strings


def test_spread_case_gives_every_kind_on_a_short_line():
    case = cases.spread_case(10000)
    assert len(case.argv()) < 60
    assert {a.kind for a in case.args if a.name in case.given} == set(cases.KINDS)


# --------------------------------------------------------------------------
# Every library parses the same values


@pytest.mark.parametrize("library", LIBRARIES)
@pytest.mark.parametrize("case", CASES, ids=lambda c: c.key)
def test_every_library_parses_the_command_line_to_the_expected_values(library, case):
    lib = adapter(library)
    built = lib.build(case, lib.argv(case))
    assert lib.normalize(case, lib.parse(built)) == case.expected()


@pytest.mark.parametrize("library", LIBRARIES)
def test_parse_can_be_repeated_on_the_same_definitions(library):
    # The timed loop parses the same built object again and again.
    lib = adapter(library)
    case = cases.flat_case(30)
    built = lib.build(case, lib.argv(case))
    first = lib.normalize(case, lib.parse(built))
    assert lib.normalize(case, lib.parse(built)) == first == case.expected()


@pytest.mark.parametrize("library", LIBRARIES)
def test_a_wrong_line_is_not_taken_for_the_expected_values(library):
    # The comparison must be able to tell a wrong parse: dropping a given
    # argument from the line changes the normal form.
    lib = adapter(library)
    case = cases.flat_case(10)
    argv = lib.argv(case)
    cut = argv.index("--single4")
    built = lib.build(case, argv[:cut] + argv[cut + 2:])
    got = lib.normalize(case, lib.parse(built))
    assert got != case.expected()
    assert got["single4"] is None


@pytest.mark.parametrize("library", LIBRARIES)
@pytest.mark.parametrize("case", CASES[:3] + CASES[-1:], ids=lambda c: c.key)
def test_every_help_screen_shows_every_argument(library, case, monkeypatch):
    # Wide enough that no library wraps a help text across lines.
    monkeypatch.setenv("COLUMNS", "160")
    lib = adapter(library)
    text = lib.help(lib.build(case, lib.argv(case)))
    for arg in case.all_args():
        assert arg.long in text and arg.short in text, arg.name
        assert arg.help in text, arg.name


@pytest.mark.parametrize("library", ["tamsel", "pyref"])
def test_tamsel_builders_make_one_member_per_argument(library):
    lib = adapter(library)
    case = cases.flat_case(30)
    group = lib.build(case, lib.argv(case))
    members = group["collection"]
    assert list(members) == [a.name for a in case.args]
    assert group["base"] is members["flag0"]
    for arg in case.args:
        member = members[arg.name]
        assert member["notations"] == (arg.long, arg.short)
        assert member["capture-type"] == cases.CAPTURE[arg.kind]


def test_tamsel_groups_builder_makes_five_child_groups_with_a_base_each():
    lib = adapter("tamsel")
    case = cases.groups_case()
    group = lib.build(case, lib.argv(case))
    members = group["collection"]
    assert list(members) == ["verbose"] + [c.name for c in case.children]
    for child in case.children:
        sub = members[child.name]
        assert sub["base"] is sub["collection"][child.name]
        assert list(sub["collection"]) == [child.name] + [a.name for a in child.args]
        assert sub["present"] is (child.name == case.command)


def test_argparse_and_click_builders_define_n_options():
    case = cases.flat_case(30)
    parser, _, _ = adapter("argparse").build(case, case.argv())
    options = [a for a in parser._actions if a.dest != "help"]
    assert [tuple(a.option_strings) for a in options] == [(a.long, a.short) for a in case.args]
    assert [a.nargs for a in options if a.dest.startswith("multi")] == ["+"] * 10
    command, _ = adapter("click").build(case, case.argv())
    assert [tuple(p.opts) for p in command.params] == [(a.long, a.short) for a in case.args]
    assert [p.multiple for p in command.params] == [a.kind == "multi" for a in case.args]


# --------------------------------------------------------------------------
# Whole-process programs

APP_EXPECTED = {
    "verbose": True, "quiet": False, "color": False, "dry_run": False, "config": "app.toml",
    "log_level": "info", "profile": None, "include": ("src", "lib"), "exclude": None,
    "define": None, "command": "serve", "host": "0.0.0.0", "port": "8080", "workers": "4",
    "reload": True, "debug": True, "tls": False, "watch": ("src", "tests"), "env": None,
    "origins": None,
}
SUBCOMMANDS = ("serve", "build")


def flatten(printed: dict) -> dict:
    """One normal form for the four programs' printed results."""
    out = {"command": printed.get("command")}
    for key, value in printed.items():
        if key in SUBCOMMANDS and isinstance(value, dict):
            if value.pop(key, True):   # tamsel: the base flag; others: present at all
                out["command"] = key
                out.update(value)
        elif key != "command":
            out[key] = value
    for key, value in out.items():
        if isinstance(value, list):
            out[key] = tuple(value)
        if value == ():
            out[key] = None
    return out


@pytest.mark.slow
@pytest.mark.parametrize("compiled", [False, True])
@pytest.mark.parametrize("library", ["tamsel", "companions", "argparse", "click", "typer", "cli"])
def test_whole_process_programs_print_the_same_result(library, compiled, tmp_path):
    if library in ("click", "typer"):
        pytest.importorskip(library)
    # As the benchmark runs them: from byte code compiled into a folder.
    command = cases.app_commands(sys.executable, str(tmp_path) if compiled else None)[library]
    assert command[1].endswith(".pyc") == compiled
    done = subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                          timeout=120, env={**os.environ, "COLUMNS": "80"})
    assert done.returncode == 0, done.stderr
    printed = ast.literal_eval(done.stdout.strip())
    got = flatten(printed)
    # 'build' arguments are absent: tamsel reports them, the others do not.
    got = {k: v for k, v in got.items() if k in APP_EXPECTED}
    assert got == APP_EXPECTED


def test_whole_process_programs_define_thirty_arguments_and_a_twenty_token_line():
    assert len(cases.APP_ARGV) == 20
    source = open(os.path.join(cases.PROGRAMS_DIR, "app_tamsel.py")).read()
    assert source.count("capture=") == 30
    source = open(os.path.join(cases.PROGRAMS_DIR, "app_argparse.py")).read()
    assert source.count(".add_argument(") + source.count(".add_parser(") == 30


@pytest.mark.parametrize("library", ["cli", "argparse", "click"])
def test_the_front_end_programs_give_the_same_values(library):
    if library == "click":
        pytest.importorskip("click")
    program = cases.cli_programs((library,))[library]()
    assert program.normal(program.run(program.argv)) == APP_EXPECTED
    # the timed loop runs the same definitions again and again
    assert program.normal(program.run(program.argv)) == APP_EXPECTED


def test_the_front_end_program_defines_thirty_options():
    assert sum(len(options) for options in cases.APP_OPTIONS.values()) == 28
    # with the two command words, as the other programs count them
    source = open(os.path.join(cases.PROGRAMS_DIR, "app_cli.py")).read()
    assert source.count("cli.Option(") == 28 and source.count("@app.command(") == 2


def test_import_floor_command_runs():
    command = cases.app_commands(sys.executable)["floor"]
    assert command[1:] == ["-c", "import typing, shutil, sys"]
    assert subprocess.run(command, timeout=60).returncode == 0


# --------------------------------------------------------------------------
# Harness arithmetic


def test_spread_quartiles_and_relative_iqr():
    spread = harness.Spread.of([5, 1, 4, 2, 3])
    assert (spread.median, spread.q1, spread.q3, spread.n) == (3, 2, 4, 5)
    assert spread.rel_iqr == pytest.approx(1 / 3)
    single = harness.Spread.of([7.0])
    assert (single.median, single.q1, single.q3) == (7.0, 7.0, 7.0)


def test_ratios_are_taken_per_round():
    comparison = harness.Comparison(
        {"tamsel": [1.0, 2.0, 4.0], "argparse": [10.0, 40.0, 40.0]}, {"tamsel": 1, "argparse": 1})
    ratio = comparison.ratio("argparse", "tamsel")
    assert sorted([ratio.q1, ratio.median, ratio.q3]) == [ratio.q1, ratio.median, ratio.q3]
    assert ratio.median == 10.0           # ratios 10, 20, 10
    assert comparison.spread("argparse").median == 40.0


def test_verdicts():
    s = harness.Spread(25.0, 22.0, 27.0, 9)
    assert harness.verdict(s, minimum=20) == "met"
    assert harness.verdict(s, minimum=24).startswith("met (borderline")
    assert harness.verdict(s, minimum=26).startswith("UNMET (borderline")
    assert harness.verdict(s, minimum=30) == "UNMET"
    p = harness.Spread(1.01, 1.00, 1.03, 9)
    assert harness.verdict(p, maximum=1.02).startswith("met (borderline")
    assert harness.verdict(harness.Spread(1.10, 1.05, 1.2, 9), maximum=1.02) == "UNMET"


def test_loglog_slope_recovers_exponents():
    xs = [10, 100, 1000, 10000]
    assert harness.loglog_slope(xs, [x ** 2 for x in xs]) == pytest.approx(2.0)
    assert harness.loglog_slope(xs, [3 * x for x in xs]) == pytest.approx(1.0)


@pytest.mark.slow
def test_compare_takes_one_sample_per_round_for_every_callable():
    calls = {"a": 0, "b": 0}

    def a():
        calls["a"] += 1

    def b():
        calls["b"] += 1

    comparison = harness.compare({"a": a, "b": b}, rounds=6, warmup=1, target=0.0005)
    assert [len(comparison.samples[k]) for k in "ab"] == [6, 6]
    assert all(comparison.loops[k] >= 1 for k in "ab")
    assert calls["a"] >= comparison.loops["a"] * 7   # warm-up round + 6 rounds


def test_program_runner_reports_exit_status():
    wall, cpu, status = harness.run_once([sys.executable, "-c", "raise SystemExit(3)"],
                                         dict(os.environ))
    assert status == 3 and wall > 0


@pytest.mark.slow
def test_runner_smoke():
    # A tiny end-to-end run of the suite's runner: it must print its tables
    # and the goal checks.
    done = subprocess.run(
        [sys.executable, os.path.join(BENCHMARKS, "run.py"), "--quick", "--only", "parse",
         "--sizes", "30", "--libs", "argparse", "--rounds", "3", "--no-hyperfine", "--collector-off"],
        capture_output=True, text=True, timeout=300, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.stderr
    assert "argparse/tamsel" in done.stdout
    assert "parse: argparse/tamsel >= 15x" in done.stdout
    assert "(collector off, for comparison)" in done.stdout
