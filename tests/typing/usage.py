"""Typed use of tamsel.parsers, checked by `mypy --strict --warn-unreachable`.

Never run: test_stubs.py hands this file to mypy. An assert_type line states
what a type checker must infer; a line ending in `# type: ignore[CODE]` must
be an error of that kind, since strict mode reports an ignore that is not
needed.
"""

from typing import Any, assert_type

import tamsel
from tamsel.exceptions import ArgumentError, ParameterError, ParseError
from tamsel.parsers import singlet, singlets

line = ["--name", "x", "-v"]

# The type parameter follows the default.
plain = singlet("name", "--name", capture="single", reference=line, skip=0)
assert_type(plain, singlet[None])
flag = singlet("verbose", "-v", capture="boolean", reference=line, skip=0)
assert_type(flag, singlet[bool])
level = singlet("level", "--level", capture="single", default="6", reference=line, skip=0)
assert_type(level, singlet[str])
numbers = singlet("n", "-n", default=(1, 2), reference=line, skip=0)
assert_type(numbers, singlet[tuple[int, int]])

assert_type(level.__parse__(plain, flag, level),
            bool | str | tuple[str, ...] | None)
assert_type(numbers.__parse__(numbers), bool | str | tuple[str, ...] | tuple[int, int] | None)
assert_type(level.default, str)

# Only the three capture types, and only arguments and groups as boundaries.
singlet("bad", capture="flag")  # type: ignore[call-overload]
plain.__parse__(line)  # type: ignore[arg-type]

# Items: each key has the type of its setting; unknown and read-only keys
# are errors.
assert_type(plain["present"], bool)
assert_type(plain["index"], int)
assert_type(plain["notations"], tuple[str, ...])
assert_type(level["default"], str | None)
plain["helptext"] = "the name"
plain["capture-type"] = "auto"
level["default"] = "9"
plain["capture_type"]  # type: ignore[call-overload]
plain["present"] = False  # type: ignore[call-overload]
plain["capture-type"] = "many"  # type: ignore[call-overload]
level["default"] = 9  # type: ignore[call-overload]

# Read-only properties.
assert_type(plain.__present__, bool)
assert_type(plain.__usage__, str)
plain.__present__ = True  # type: ignore[assignment]

assert_type(singlet.__indices_of_reference__(plain, flag, index_to_check=-1), tuple[int, ...])

# Groups: registration returns the group itself.
tool = (
    singlets("tool", reference=line, skip=0, auto_help=True, help_notations=("-h",))
    .__singlet__("verbose", "-v", base=True, capture="boolean")
    .__singlet__("name", "--name", capture="single")
    .__singlets__("sub", helptext="a child group")
)
assert_type(tool, singlets)
assert_type(tool["collection"], dict[str, singlet[Any] | singlets])
assert_type(tool["base"], singlet[Any] | None)
assert_type(tool.__base__, singlet[Any] | None)
assert_type(tool.__object__("name"), singlet[Any] | singlets | None)
tool["collection"] = {}  # type: ignore[call-overload]

# Full and ordered parses.
assert_type(tool.__parse__([tool]), dict[str, Any])
assert_type(tool.__parse__([tool], ()), dict[str, Any])
assert_type(tool.__parse__([tool], ("name", ("sub",))), tuple[Any, ...])
tool.__parse__(line)  # type: ignore[arg-type]
tool.__parse__([tool], (["sub"],))  # type: ignore[arg-type]


# Help with exit=True does not return.
def show_help() -> int:
    tool.__helptext__(True)
    return 0  # type: ignore[unreachable]


def show_help_and_go_on() -> int:
    tool.__helptext__(False)
    return 0


# The version check narrows.
def version(candidate: object) -> str:
    if singlet.__version_format_checker__(candidate):
        return candidate
    return "1.0"


def failures() -> tuple[type[Exception], ...]:
    return (ParameterError, ArgumentError, ParseError)


# The package's version is a str, and the lazy lookup behind it hides no
# misspelt name.
assert_type(tamsel.__version__, str)
tamsel.__verison__  # type: ignore[attr-defined]
