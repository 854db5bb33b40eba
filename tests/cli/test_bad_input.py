"""Odd arguments to run and invoke, odd tokens and huge lines: clear errors
or correct values, never a traceback from inside the library."""

import re
import time

import pytest


class Loud(str):
    """A str whose comparisons and hash lie."""

    def __eq__(self, other):
        return True

    def __hash__(self):
        return 0

    def __str__(self):
        return "lied"


@pytest.mark.parametrize("args, message", [
    ("create -o x", "args must be a sequence of strs, not str"),
    (b"create", "args must be a sequence of strs, not bytes"),
    (None, "args must be a sequence of strs, not NoneType"),
    (42, "args must be a sequence of strs, not int"),
    (["create", 5], "args must be strs; item 1 is of type int: 5"),
    (["create", b"-o"], "args must be strs; item 1 is of type bytes: b'-o'"),
    ([None], "args must be strs; item 0 is of type NoneType: None"),
])
def test_args_that_are_no_strs(tool, args, message):
    with pytest.raises(TypeError, match=re.escape(message)):
        tool.app.invoke(args)
    if args is not None:   # run() reads sys.argv then
        with pytest.raises(TypeError, match=re.escape(message)):
            tool.app.run(args)


def test_any_iterable_of_strs(tool):
    _, calls = tool(iter(["create", "-o", "x"]))
    assert [name for name, _ in calls] == ["main", "create"]
    _, calls = tool(("-v",))
    assert calls[0][1]["verbose"] is True


def test_str_subclasses_are_read_as_plain_strs(tool):
    _, calls = tool([Loud("create"), Loud("-o"), Loud("x"), Loud("--tag"), Loud("a")])
    assert calls[1][1]["output"].name == "x"
    assert calls[1][1]["tags"] == ["a"]
    assert all(type(t) is str for t in calls[1][1]["tags"])


@pytest.mark.parametrize("token", [
    "", " ", "\n", "line\nbreak", "tab\there", "\0", "\0\0", "nul\0inside", "\udcff",
    "é", "\u200b", "-", "=", "a=b", "--x" * 1000,
])
def test_any_text_is_a_value(tool, token):
    _, calls = tool(["--name=" + token, "create", "-o", "x", "--tag=" + token, "--", token + "."])
    assert calls[0][1]["name"] == token
    assert calls[1][1]["tags"] == [token]
    assert str(calls[1][1]["files"][0]) == token + "."


def test_an_empty_path_is_refused(tool):
    result, _ = tool(["create", "-o", "x", "--", ""])
    assert "invalid value for 'FILES': '' is not a path" in result.error


@pytest.mark.slow
def test_a_huge_line(tool):
    files = [f"f{i}" for i in range(200_000)]
    started = time.perf_counter()
    result, calls = tool(["create", "-o", "x", *files, "-t", *files])
    elapsed = time.perf_counter() - started
    assert result.exit_code == 0
    assert len(calls[1][1]["files"]) == len(files) and calls[1][1]["tags"] == files
    assert elapsed < 60   # linear; a quadratic walk would take hours


def test_huge_tokens_are_cut_short_in_reports(tool):
    big = "x" * 1_000_000
    result, _ = tool(["-l", big])
    assert result.exit_code == 2
    assert len(result.error) < 300
    result, _ = tool([big])
    assert result.exit_code == 2 and len(result.error) < 300
