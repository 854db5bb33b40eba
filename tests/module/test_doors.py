"""The scan that keeps every call into Python behind the reading context's doors."""

import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check_doors.py"

pytestmark = pytest.mark.skipif(not (ROOT / "parsers").is_dir(), reason="needs the source tree")


def scan(sources=None):
    args = [sys.executable, str(SCRIPT)] + ([str(sources)] if sources else [])
    return subprocess.run(args, capture_output=True, text=True, check=False)


def test_the_sources_pass():
    result = scan()
    assert result.returncode == 0, result.stdout + result.stderr


@pytest.mark.parametrize(
    ("where", "line", "found"),
    [
        ("argument/x.cpp", "ref v = ref::steal(PyObject_GetAttr(o, name));", "PyObject_GetAttr"),
        ("group/x.cpp", "if (PyObject_RichCompareBool(a, b, Py_EQ)) {}", "PyObject_RichCompareBool"),
        ("group/x.cpp", "if (PyErr_CheckSignals() < 0) throw_error();", "PyErr_CheckSignals"),
        ("argument/x.cpp", "bool t = truthy(o);", "truthy"),
        ("module/output.hpp", "PyObject_Vectorcall(print, args, n, nullptr);", "PyObject_Vectorcall"),
        ("argument/x.cpp", 'ref m = ref::steal(PyUnicode_FromFormat("%S", o));', "%S/%R/%A"),
        ("group/x.cpp", "PyDict_SetItem(d, key, value);", "PyDict_SetItem"),
    ],
)
def test_a_call_outside_the_doors_is_found(tmp_path, where, line, found):
    path = tmp_path / where
    path.parent.mkdir(parents=True)
    path.write_text(f"void f() {{\n    {line}\n}}\n")
    result = scan(tmp_path)
    assert result.returncode == 1
    assert f"{where}:2" in result.stdout and found in result.stdout


@pytest.mark.parametrize(
    "line",
    [
        "// PyObject_GetAttr in a comment",
        'const char* s = "PyObject_GetAttr(o, n)";',
        "ref v = ctx.attr(o, name);",
        "bool t = ctx.truth(o);",
    ],
)
def test_doors_comments_and_strings_pass(tmp_path, line):
    path = tmp_path / "group" / "x.cpp"
    path.parent.mkdir(parents=True)
    path.write_text(f"void f() {{\n    {line}\n}}\n")
    assert scan(tmp_path).returncode == 0


def test_the_room_of_the_doors_may_call_out(tmp_path):
    path = tmp_path / "reading" / "context.cpp"
    path.parent.mkdir(parents=True)
    path.write_text("void f() { PyObject_GetAttr(o, n); }\n")
    assert scan(tmp_path).returncode == 0
