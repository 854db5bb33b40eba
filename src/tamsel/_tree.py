"""Reading a tree of arguments and groups, shared by tamsel.strict and
tamsel.completion. Only public attributes are read, and nothing is changed."""

from collections.abc import Iterable
from typing import Any

from tamsel.parsers import singlet, singlets

# Annotations that need typing's machinery are written as strings, and Tree
# is a plain union at run time: building typing's forms costs the importing
# program a quarter of a millisecond, for the checker's sake alone.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import TypeAlias

    #: A root group, one standalone argument, or a sequence of arguments and groups.
    Tree: TypeAlias = singlets | singlet[Any] | Iterable[singlet[Any] | singlets]  # noqa: UP040 - a plain alias at run time
else:
    Tree = singlets | singlet | Iterable

# What an argument takes after its notation, ordered so that the larger
# covers the smaller.
FLAG, SINGLE, AUTO = 0, 1, 2


def roots(tree: object) -> tuple[Any, ...]:
    """The tree as a tuple of its roots, each a singlet or a singlets."""
    if isinstance(tree, (singlet, singlets)):
        return (tree,)
    if isinstance(tree, (str, bytes)) or not isinstance(tree, Iterable):
        raise TypeError(f"expected a singlets group or a sequence of singlet and singlets "
                        f"objects, not {type(tree).__name__}")
    found = tuple(tree)
    for item in found:
        if not isinstance(item, (singlet, singlets)):
            raise TypeError(f"expected singlet or singlets objects, not {type(item).__name__}")
    return found


def strings(values: Any) -> list[str]:
    """The str items of a notation tuple or help notations.

    Only a str can equal a token; anything else set by hand is never matched.
    """
    return [value for value in values if isinstance(value, str)] if values else []


def taking(capture: Any) -> int:
    """What an argument of this capture type takes; compared by value, as the
    parse compares capture types."""
    return AUTO if capture == "auto" else SINGLE if capture == "single" else FLAG


def base_argument(group: singlets) -> "singlet[Any] | None":
    """The group's base argument, or None when it has none."""
    base: Any = group.collection.get(group.base) if isinstance(group.base, str) else None
    return base if isinstance(base, singlet) else None
