"""Command lines the programs refuse: status 2, nothing called, a report on
standard error made of "PROG: error: MESSAGE", the usage line and where the
help is."""

import pytest

from tamsel import cli


@pytest.mark.parametrize("line, message, usage", [
    # unknown words, with the closest known one
    ("creat", "unknown command 'creat' (did you mean 'create'?)", "tool [OPTIONS] [COMMAND [ARGS]...]"),
    ("--levle 3", "unknown option '--levle' (did you mean '--level'?)", None),
    ("--levle=3", "unknown option '--levle' (did you mean '--level'?)", None),
    ("create -o out --tga x", "unknown option '--tga' (did you mean '--tag'?)",
     "tool create [OPTIONS] [FILES...]"),
    ("-vx create", "unknown option '-x' in '-vx'", None),
    ("create -o out -xyz", "unknown option '-xyz'", "tool create [OPTIONS] [FILES...]"),
    # an option of another command, or before its command word
    ("create -o x --into y", "unknown option '--into' (only valid with 'extract')",
     "tool create [OPTIONS] [FILES...]"),
    ("-o x create", "unknown option '-o' (only valid with 'create')", None),
    # what is missing
    ("create", "missing option '--output'", "tool create [OPTIONS] [FILES...]"),
    ("extract", "missing argument 'ARCHIVE'", "tool extract [OPTIONS] ARCHIVE"),
    ("move dst", "missing argument 'SOURCES'", "tool move [OPTIONS] SOURCES... TARGET"),
    ("create -o", "'-o' expects a value", "tool create [OPTIONS] [FILES...]"),
    ("create --output -v", "'--output' expects a value", "tool create [OPTIONS] [FILES...]"),
    ("create -t -o x", "'-t' expects a value", "tool create [OPTIONS] [FILES...]"),
    ("create --output -x",
     "'--output' expects a value (for one that starts with '-', write '--output=-x')",
     "tool create [OPTIONS] [FILES...]"),
    ("-l -x", "'-l' expects a value (for one that starts with '-', write '-l-x')", None),
    # values that do not convert
    ("-l abc create -o x", "invalid value for '--level': 'abc' is not an integer", None),
    ("extract a.tar --jobs 1.5", "invalid value for '--jobs': '1.5' is not an integer",
     "tool extract [OPTIONS] ARCHIVE"),
    ("create -o out --mode slow", "invalid value for '--mode': 'slow' is not one of 'fast', 'best'",
     "tool create [OPTIONS] [FILES...]"),
    ("create -o ''", "invalid value for '--output': '' is not a path",
     "tool create [OPTIONS] [FILES...]"),
    # one command at a time, and values nobody takes
    ("extract a.tar create", "one command at a time: 'create' given after 'extract'",
     "tool extract [OPTIONS] ARCHIVE"),
    ("extract a.tar b", "unexpected argument 'b'", "tool extract [OPTIONS] ARCHIVE"),
    ("-- create", "unexpected argument 'create'", None),
    # flags take no value
    ("--verbose=yes", "'--verbose' takes no value", None),
    ("-q=1", "'-q' takes no value", None),
    ("--help=x", "'--help' takes no value", None),
    ("-v --completion bash", "unknown option '--completion' (it comes first: 'tool --completion "
                             "SHELL')", None),
])
def test_refused(tool, line, message, usage):
    result, calls = tool(line)
    usage = usage or "tool [OPTIONS] [COMMAND [ARGS]...]"
    words = usage.split(" [OPTIONS]")[0]
    assert result.error == (f"tool: error: {message}\nusage: {usage}\n"
                            f"Try '{words} --help' for help.\n")
    assert (result.exit_code, result.output, calls) == (2, "", [])
    assert isinstance(result.exception, cli.UsageError)
    assert result.exception.message == message


@pytest.mark.parametrize("line, env, message", [
    ("create -o out", {"TOOL_LEVEL": "abc"},
     "invalid value for '--level' (environment variable TOOL_LEVEL): 'abc' is not an integer"),
    ("w a --speed fast", None, "invalid value for '--speed': 'fast' is not one of 'SLOW', 'FAST'"),
    ("w a --colour RED", None, "invalid value for '--colour': 'RED' is not one of 'red', 'green'"),
    ("w a --ratio x", None, "invalid value for '--ratio': 'x' is not a number"),
    ("w", None, "missing argument 'FILES'"),
    ("--version", None, "unknown option '--version' (did you mean '--ratio'?)"),
])
def test_refused_by_either_program(tool, search, line, env, message):
    result, calls = (tool if env else search)(line, env=env)
    assert result.error.splitlines()[0].endswith(f": error: {message}")
    assert (result.exit_code, calls) == (2, [])


def test_a_program_without_main_needs_a_command():
    app = cli.App("git")

    @app.command()
    def init() -> None:
        pass

    @app.command()
    def clone() -> None:
        pass

    result = app.invoke(["--bogus"])
    assert result.error.startswith("git: error: unknown option '--bogus'\n"
                                   "usage: git [OPTIONS] COMMAND [ARGS]...\n")
    result = app.invoke(["--"])
    assert result.error.splitlines()[0] == "git: error: missing command (choose from 'init', 'clone')"
    assert app.invoke(["init"]).exit_code == 0


def test_a_long_token_is_cut_short_in_the_report(tool):
    token = "--" + "x" * 100_000
    result, _ = tool([token])
    assert result.error.splitlines()[0] == f"tool: error: unknown option {'--' + 'x' * 55!r}..."
