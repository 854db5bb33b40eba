#!/usr/bin/env python3
"""Fails when the reading and computing code calls into Python outside the doors.

Every call that can run Python code (an attribute read, a comparison, a call,
an iteration step, a numeric operation, a truth test, `print`, the signal
poll, ...) must go through a door of `reading::context` (parsers/reading/),
which forgets everything the operation has learnt. This scan lists such calls
anywhere else in parsers/, apart from the binding layer and the statements run
at import, which read nothing an operation has learnt.

    python scripts/check_doors.py [SOURCES]   # exit status 1 on any finding
"""

from __future__ import annotations

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCES = ROOT / "parsers"

# The doors themselves, and code that runs outside any operation's reading:
# the binding layer (it hands arguments to our operations), the statements
# run at import and the class layouts they build, module state, the C stack
# guard, and raising an error (the end of an operation).
ALLOWED_FOLDERS = ("reading/",)
ALLOWED = {
    "module/function.cpp",
    "module/function.hpp",
    "module/module.cpp",
    "module/layout.cpp",
    "module/layout.hpp",
    "module/state.cpp",
    "module/stack.cpp",
    "module/handle.hpp",
    "module/errors.hpp",
    "argument/layout.cpp",
    "group/layout.cpp",
}

# C-API functions that can run Python code (directly, or through __eq__,
# __hash__, __index__, __iter__, __del__ of what they touch).
BANNED_API = re.compile(
    r"\b(?:"
    r"PyObject_(?:GetAttr\w*|SetAttr\w*|DelAttr\w*|HasAttr\w*|GetOptionalAttr\w*|Generic[GS]etAttr"
    r"|RichCompare\w*|IsTrue|Not|Call\w*|Vectorcall\w*|GetIter|GetItem|SetItem|DelItem|Size|Length\w*"
    r"|Str|Repr|ASCII|Bytes|Format|Hash|IsInstance|IsSubclass|Print|Dir)"
    r"|_PyObject_(?:LookupAttr\w*|FunctionStr|Call\w*|Vectorcall\w*)"
    r"|PyIter_\w+|PyNumber_\w+|PyMapping_\w+|PyVectorcall_\w+|PyEval_\w+|PyImport_\w+|PyRun_\w+"
    r"|PySequence_(?!Fast_ITEMS\b|Fast_GET_SIZE\b|Fast_GET_ITEM\b)\w+"
    r"|PyErr_CheckSignals|PyErr_WriteUnraisable|PyFile_\w+|PySys_\w+"
    r"|PyUnicode_(?:Join|Format|FromObject|FromEncodedObject|Contains|Split\w*|RichCompare)"
    r"|PyLong_As(?:Long|LongLong|LongAndOverflow|LongLongAndOverflow|UnsignedLong\w*|Double|Size_t)"
    r"|PyDict_(?:SetItem\w*|GetItem\w*|DelItem\w*|SetDefault\w*|Contains\w*|Update|Merge\w*|Pop\w*)"
    r")\s*\("
)

# The module's own wrappers of those calls (module/handle.hpp): only the
# context may use them now.
BANNED_WRAPPERS = re.compile(
    r"(?<![\w.>:])(?:get_attr|get_optional_attr|set_attr|del_attr|truthy|equals|not_equals|contains"
    r"|str_of|repr_of|call|call_method|is_instance|is_singlet|is_singlets|is_iterable|all_str_items"
    r"|slice_from|format_of|bracketed|joined_text)\s*\("
)

# A format that converts an object with str() or repr() runs its code.
CONVERTING_FORMAT = re.compile(r"PyUnicode_FromFormat\w*\s*\(\s*\"(?:[^\"\\]|\\.)*%[SRA]")

COMMENT_OR_STRING = re.compile(r"//[^\n]*|/\*.*?\*/|\"(?:[^\"\\\n]|\\.)*\"|'(?:[^'\\\n]|\\.)*'", re.S)


def blank(match: re.Match[str]) -> str:
    text = match.group(0)
    if text.startswith('"'):
        return '""'
    return re.sub(r"[^\n]", " ", text)


def findings(path: Path, relative: str) -> list[str]:
    text = path.read_text(encoding="utf-8")
    out = []
    for match in CONVERTING_FORMAT.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        out.append(f"{relative}:{line}: PyUnicode_FromFormat with %S/%R/%A runs str()/repr()")
    code = COMMENT_OR_STRING.sub(blank, text)
    for pattern in (BANNED_API, BANNED_WRAPPERS):
        for match in pattern.finditer(code):
            line = code.count("\n", 0, match.start()) + 1
            name = match.group(0).rstrip("( \t")
            out.append(f"{relative}:{line}: {name} can run Python code; go through a door of reading::context")
    return out


def main() -> int:
    sources = Path(sys.argv[1]) if len(sys.argv) > 1 else SOURCES
    problems = []
    for path in sorted(sources.rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        relative = path.relative_to(sources).as_posix()
        if relative in ALLOWED or relative.startswith(ALLOWED_FOLDERS):
            continue
        problems += findings(path, relative)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} call(s) outside the doors", file=sys.stderr)
        return 1
    print("doors: every call that can run Python code goes through reading::context")
    return 0


if __name__ == "__main__":
    sys.exit(main())
