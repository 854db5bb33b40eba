"""run and invoke: what they read, what they change, and what they hand back."""

import os
import sys
from typing import Annotated

import pytest

from tamsel import cli


def counter():
    app = cli.App("count", version="1.0")
    seen = []

    @app.main
    def main(n: Annotated[int, cli.Option("-n")] = 0) -> int:
        print(f"n is {n}")
        seen.append(n)
        return n

    return app, seen


def test_run_reads_sys_argv_when_it_is_called(monkeypatch):
    app, seen = counter()
    monkeypatch.setattr(sys, "argv", ["count", "-n", "3"])
    with pytest.raises(SystemExit) as stopped:
        app.run()
    # the function's int is the exit status
    assert (stopped.value.code, seen) == (3, [3])
    with pytest.raises(SystemExit) as stopped:
        app.run(["-n", "0"])
    assert (stopped.value.code, seen) == (0, [3, 0])


def test_run_reports_on_the_real_streams(capsys):
    app, _ = counter()
    with pytest.raises(SystemExit) as stopped:
        app.run(["-n", "x"])
    assert stopped.value.code == 2
    assert capsys.readouterr().err.startswith("count: error: invalid value for '-n'")
    with pytest.raises(SystemExit) as stopped:
        app.run(["--version"])
    assert (stopped.value.code, capsys.readouterr().out) == (0, "count 1.0\n")


def test_run_lets_the_functions_exceptions_through():
    app = cli.App("boom")

    @app.main
    def main() -> None:
        raise LookupError("from the function")

    with pytest.raises(LookupError, match="from the function"):
        app.run([])


def test_invoke_touches_neither_argv_nor_the_streams_nor_exit(monkeypatch):
    app, seen = counter()
    argv = ["count", "-n", "9"]
    monkeypatch.setattr(sys, "argv", argv)
    streams = sys.stdout, sys.stderr
    result = app.invoke(["-n", "4"])
    assert (result.exit_code, result.output, result.error, result.value) == (4, "n is 4\n", "", 4)
    assert result.exception is None
    assert sys.argv is argv and argv == ["count", "-n", "9"]
    assert (sys.stdout, sys.stderr) == streams
    assert seen == [4]


@pytest.mark.parametrize("body, code, output, error, kind", [
    ("print('partial'); raise ValueError('bad')", 1, "partial\n", "", ValueError),
    ("raise SystemExit(5)", 5, "", "", SystemExit),
    ("raise SystemExit(0)", 0, "", "", None),
    ("raise SystemExit('stopped here')", 1, "", "stopped here\n", SystemExit),
    ("return 'text'", 0, "", "", None),
    ("return True", 1, "", "", None),
    ("sys.stderr.write('warned\\n')", 0, "", "warned\n", None),
])
def test_invoke_catches_what_the_function_raises(body, code, output, error, kind):
    namespace = {"cli": cli, "sys": sys}
    exec(f"app = cli.App('f')\n@app.main\ndef main() -> object:\n    {body}\n", namespace)
    streams = sys.stdout, sys.stderr
    result = namespace["app"].invoke([])
    assert (result.exit_code, result.output, result.error) == (code, output, error)
    assert type(result.exception) is kind if kind else result.exception is None
    assert (sys.stdout, sys.stderr) == streams


def test_streams_come_back_when_the_run_is_interrupted():
    app = cli.App("stop")

    @app.main
    def main() -> None:
        raise KeyboardInterrupt

    streams = sys.stdout, sys.stderr
    with pytest.raises(KeyboardInterrupt):
        app.invoke([])
    assert (sys.stdout, sys.stderr) == streams


def test_invoke_sets_the_environment_for_the_run_only(monkeypatch):
    monkeypatch.setenv("KEPT", "old")
    monkeypatch.setenv("DROPPED", "there")
    monkeypatch.delenv("ADDED", raising=False)
    app = cli.App("env")
    seen = []

    @app.main
    def main(level: Annotated[int, cli.Option(env="KEPT")] = 0) -> None:
        seen.append((level, os.environ.get("DROPPED"), os.environ.get("ADDED")))

    app.invoke([], env={"KEPT": "7", "DROPPED": None, "ADDED": "new"})
    assert seen == [(7, None, "new")]
    assert (os.environ["KEPT"], os.environ["DROPPED"], "ADDED" in os.environ) == ("old", "there", False)
    with pytest.raises(TypeError, match="env must map strs to strs or None"):
        app.invoke([], env={"KEPT": 7})


def test_the_program_runs_before_its_command_and_may_stop_it():
    app = cli.App("two")
    order = []

    @app.main
    def main(stop: int = 0) -> int:
        order.append("main")
        return stop

    @app.command()
    def go() -> str:
        order.append("go")
        return "went"

    result = app.invoke(["go"])
    assert (result.exit_code, result.value, order) == (0, "went", ["main", "go"])
    order.clear()
    result = app.invoke(["--stop", "3", "go"])
    assert (result.exit_code, result.value, order) == (3, 3, ["main"])


def test_the_declarations_are_read_once_and_the_tree_built_for_each_line(monkeypatch):
    app, _ = counter()
    built = []
    original = cli.singlets

    class Counting(original):
        def __init__(self, *args, **kwargs):
            built.append(kwargs["reference"])
            super().__init__(*args, **kwargs)

    monkeypatch.setattr(cli, "singlets", Counting)
    app.invoke(["-n", "1"])
    root = app._root
    app.invoke(["-n", "2"])
    assert app._root is root
    assert built == [["-n", "1"], ["-n", "2"]]


def test_a_new_command_after_a_run_is_seen():
    app = cli.App("grow")

    @app.command()
    def one() -> None: ...

    assert app.invoke(["two"]).exit_code == 2

    @app.command()
    def two() -> None: ...

    assert app.invoke(["two"]).exit_code == 0


def test_result_repr():
    result = cli.Result(0, "out", "", None, None)
    assert repr(result) == "Result(exit_code=0, output='out', error='', value=None, exception=None)"
    assert repr(cli.Option("-x", help="h")) == "Option('-x', help='h')"
    assert repr(cli.Argument()) == "Argument()"
    assert repr(cli.App("a")) == "App('a')"


@pytest.mark.parametrize("contained", [True, False])
def test_a_function_may_refuse_a_value(contained, capsys):
    app = cli.App("pick")

    @app.main
    def main(level: int = 0) -> None: ...

    @app.command()
    def go(level: Annotated[int, cli.Option("--speed")] = 0) -> None:
        if level > 9:
            raise cli.UsageError("--speed goes up to 9")

    report = ("pick: error: --speed goes up to 9\nusage: pick go [OPTIONS]\n"
              "Try 'pick go --help' for help.\n")
    if contained:
        result = app.invoke(["go", "--speed", "12"])
        assert (result.exit_code, result.error) == (2, report)
        assert str(result.exception) == "--speed goes up to 9"
    else:
        with pytest.raises(SystemExit) as stopped:
            app.run(["go", "--speed", "12"])
        assert (stopped.value.code, capsys.readouterr().err) == (2, report)
