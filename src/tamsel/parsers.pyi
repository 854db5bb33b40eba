# Type information for the extension module tamsel.parsers.
#
# The module is written in C++; this file tells type checkers and editors
# what it holds at run time. The names, parameter kinds, parameter names and
# defaults below are those of the compiled classes, and every return
# annotation that the module reports at run time is repeated here (the tests
# in tests/typing compare both). Where the module reports no annotation, or
# only a loose one, the types below describe the values it really takes and
# gives:
#
# - item keys are literal strings, so a misspelt key or a write to one of the
#   read-only keys ("present", "notation", ...) is a type error;
# - the setters of the read-only properties take no value at all (Never):
#   they exist, but every assignment raises;
# - `singlet` is generic in the type of its default: `singlet[None]` when no
#   default is given, `singlet[str]` for `default="6"` and so on;
# - `__helptext__(True)` never returns;
# - a group parse gives a dict without an order and a tuple with one.
#
# The docstrings below are for editors, which show them on hover; the
# compiled classes and operations carry none (their __doc__ is None).

import shutil as shutil
import sys as sys
import typing as typing
from collections.abc import Iterable, Sequence
from typing import (
    Any,
    ClassVar,
    Literal,
    Never,
    NoReturn,
    Self,
    Tuple,
    TypeAlias,
    TypeGuard,
    TypeVar,
    Union,
    overload,
)

from tamsel.exceptions import (
    ArgumentError as ArgumentError,
    ParameterError as ParameterError,
    ParseError as ParseError,
)

default = TypeVar("default")

# The three capture types: a flag, the next token, the tokens up to the next
# notation of another present argument.
_Capture: TypeAlias = Literal["auto", "single", "boolean"]

# Arguments and groups whose notations end the values of another argument.
_Boundary: TypeAlias = "singlet[Any] | singlets"

# An item of a parse order: a member name, or a tuple of a child group's name
# followed by that group's own order.
_OrderItem: TypeAlias = "str | tuple[str, *tuple[_OrderItem, ...]]"

class singlet(typing.Generic[default]):
    """One command-line argument: its notations, how it captures values,
    its help text and default, and the argument list it is located in.

    Construction validates the settings and locates the argument in its list
    at once; `__parse__` then gives its value.
    """
    __attrs__: ClassVar[
        tuple[
            Literal["name"],
            Literal["notations"],
            Literal["capture-type"],
            Literal["helptext"],
            Literal["default"],
            Literal["required"],
            Literal["reference"],
            Literal["auto-help"],
            Literal["help-notations"],
            Literal["application-name"],
            Literal["application-version"],
            Literal["application-description"],
            Literal["present"],
            Literal["notation"],
            Literal["notpresent"],
            Literal["index"],
        ]
    ]
    """The item keys, in order."""
    __allowed_capture_types__: ClassVar[tuple[str, ...]]
    """The capture types: "auto", "single" and "boolean"."""
    __orig_bases__: ClassVar[tuple[Any, ...]]

    # The argument's settings.
    name: str
    notations: tuple[str, ...]
    capture_type: str
    helptext: str
    required: bool
    reference: Sequence[str]
    auto_help: bool
    help_notations: Iterable[str]
    application_name: str
    application_version: str
    application_description: str
    # Where the argument was found in its reference. The last two exist only
    # while __ispresent__ is True; read them through __notation__ and
    # __index__, which give "" and -1 for an absent argument.
    __ispresent__: bool
    __notation_in_ref__: str
    __index_in_ref__: int

    @overload
    def __getitem__(self, name: Literal["name"], /) -> str:
        """Read a setting or the parse state by its hyphenated key, one of
        `__attrs__` (such as "capture-type"); "default" gives None when the
        argument has none. Any other key raises AttributeError.
        """
    @overload
    def __getitem__(self, name: Literal["notations"], /) -> tuple[str, ...]: ...
    @overload
    def __getitem__(self, name: Literal["capture-type"], /) -> str: ...
    @overload
    def __getitem__(self, name: Literal["helptext"], /) -> str: ...
    @overload
    def __getitem__(self, name: Literal["default"], /) -> default | None: ...
    @overload
    def __getitem__(self, name: Literal["required"], /) -> bool: ...
    @overload
    def __getitem__(self, name: Literal["reference"], /) -> Sequence[str]: ...
    @overload
    def __getitem__(self, name: Literal["auto-help"], /) -> bool: ...
    @overload
    def __getitem__(self, name: Literal["help-notations"], /) -> Iterable[str]: ...
    @overload
    def __getitem__(
        self,
        name: Literal["application-name", "application-version", "application-description"],
        /,
    ) -> str: ...
    @overload
    def __getitem__(self, name: Literal["present", "notpresent"], /) -> bool: ...
    @overload
    def __getitem__(self, name: Literal["notation"], /) -> str: ...
    @overload
    def __getitem__(self, name: Literal["index"], /) -> int: ...
    @overload
    def __setitem__(self, name: Literal["name", "helptext"], value: str, /) -> None:
        """Change a setting by its hyphenated key after checking the value, then
        locate the argument again. "present", "notation", "notpresent" and
        "index" are read-only; a bad key or value raises AttributeError.
        """
    @overload
    def __setitem__(
        self, name: Literal["notations", "reference", "help-notations"], value: Iterable[str], /
    ) -> None: ...
    @overload
    def __setitem__(self, name: Literal["capture-type"], value: _Capture, /) -> None: ...
    @overload
    def __setitem__(self, name: Literal["default"], value: default, /) -> None: ...
    @overload
    def __setitem__(self, name: Literal["required", "auto-help"], value: bool, /) -> None: ...
    @overload
    def __setitem__(
        self,
        name: Literal["application-name", "application-version", "application-description"],
        value: str,
        /,
    ) -> None: ...
    def __delitem__(self, name: str, /) -> None:
        """Always raises AttributeError: settings cannot be deleted."""
    def __str__(self) -> str:
        """The notations in the form singlet(--name, -n)."""
    def __repr__(self) -> str:
        """The same text as str()."""
    @property
    def __readonly__(self) -> NoReturn:
        """Guard of the read-only properties: every read, assignment or deletion
        raises AttributeError.
        """
    @__readonly__.setter
    def __readonly__(self, value: Never) -> NoReturn: ...
    @__readonly__.deleter
    def __readonly__(self) -> NoReturn: ...
    @staticmethod
    def __version_format_checker__(candidate: object) -> TypeGuard[str]:
        """True when candidate is a str that holds at least one "." (such as
        "1.0"); never raises.
        """
    # Without a default, a flag defaults to False and any other argument to
    # nothing (its parse gives None while it is absent).
    @overload
    def __init__(
        self: singlet[bool],
        name: str,
        *notations: str,
        capture: Literal["boolean"],
        helptext: str = "",
        required: bool = False,
        reference: Sequence[str] = ...,
        skip: int = 1,
        auto_help: bool = False,
        help_notations: Iterable[str] = (),
        application_name: str = ...,
        application_version: str = "1.0",
        application_description: str = "",
    ) -> None:
        """Define an argument by a name and any number of notations, and locate
        it in `reference[skip:]` (by default the command line of the program).

        capture is "boolean" (a flag), "single" (the next token) or "auto" (the
        tokens up to the next notation of another present argument). Invalid
        settings raise ParameterError; a required argument that is absent and has
        no default raises ArgumentError. With auto_help, a help notation right
        after the argument prints its help and ends the process.
        """
    @overload
    def __init__(
        self: singlet[None],
        name: str,
        *notations: str,
        capture: _Capture = "auto",
        helptext: str = "",
        required: bool = False,
        reference: Sequence[str] = ...,
        skip: int = 1,
        auto_help: bool = False,
        help_notations: Iterable[str] = (),
        application_name: str = ...,
        application_version: str = "1.0",
        application_description: str = "",
    ) -> None: ...
    @overload
    def __init__(
        self,
        name: str,
        *notations: str,
        capture: _Capture = "auto",
        helptext: str = "",
        required: bool = False,
        default: default,
        reference: Sequence[str] = ...,
        skip: int = 1,
        auto_help: bool = False,
        help_notations: Iterable[str] = (),
        application_name: str = ...,
        application_version: str = "1.0",
        application_description: str = "",
    ) -> None: ...
    @overload
    def __helptext__(self, exit: Literal[True], exit_code: int = 0) -> NoReturn:
        """Print the argument's help text; with a true exit, then end the process
        with exit_code (SystemExit).
        """
    @overload
    def __helptext__(self, exit: bool, exit_code: int = 0) -> None: ...
    @property
    def __present__(self) -> bool:
        """True when one of the notations occurs in the reference. Read-only."""
    @__present__.setter
    def __present__(self, value: Never) -> NoReturn: ...
    @__present__.deleter
    def __present__(self) -> NoReturn: ...
    @property
    def __notation__(self) -> str:
        """The notation that was found (the first of `notations` that occurs in
        the reference), or "" when the argument is absent. Read-only.
        """
    @__notation__.setter
    def __notation__(self, value: Never) -> NoReturn: ...
    @__notation__.deleter
    def __notation__(self) -> NoReturn: ...
    @property
    def __index__(self) -> int:
        """The position in the reference of the notation that was found (its
        first occurrence), or -1 when the argument is absent. Read-only.
        """
    @__index__.setter
    def __index__(self, value: Never) -> NoReturn: ...
    @__index__.deleter
    def __index__(self) -> NoReturn: ...
    def __partial__(self, raise_error: bool = True) -> None:
        """Locate the argument in its reference again and record the result, as
        construction and every item write do; applies the automatic help. With
        raise_error, a required argument that is absent and has no default
        raises ArgumentError.
        """
    @property
    def __usage__(self) -> str:
        """The usage text, such as "[ --out [VALUE] ]". Read-only."""
    @__usage__.setter
    def __usage__(self, value: Never) -> NoReturn: ...
    @__usage__.deleter
    def __usage__(self) -> NoReturn: ...
    @staticmethod
    def __value_in_reference__(*reference: _Boundary, value: object) -> bool:
        """True when value is a notation of a present argument among the reference
        objects (arguments, and groups with all their members).
        """
    @staticmethod
    def __indices_of_reference__(*reference: _Boundary, index_to_check: int) -> Tuple[int, ...]:
        """The positions of the present arguments among the reference objects
        (arguments, and groups with all their members) that come after
        index_to_check.
        """
    def __parse__(
        self,
        *reference: _Boundary,
        capture_type: str | None = None,
        raise_errors: bool = True,
    ) -> Union[bool, str, Tuple[str, ...], default, None]:
        """The argument's value: True for a present flag, the next token for
        "single", and for "auto" the tokens up to the next notation of a present
        argument among the reference objects (one as a str, several as a
        tuple); the default, or None, when the argument is absent.

        The reference objects are the arguments and groups whose notations end
        values. capture_type overrides the argument's own for this call; with
        raise_errors=False most ParseErrors give None instead.
        """
    @property
    def __notpresent__(self) -> bool:
        """The negation of `__present__`. Read-only."""
    @__notpresent__.setter
    def __notpresent__(self, value: Never) -> NoReturn: ...
    @__notpresent__.deleter
    def __notpresent__(self) -> NoReturn: ...

    # Declared last: inside the class body the attribute name would hide
    # the type variable of the same name from the signatures above.
    default: default

class singlets:
    """A named group of arguments: member arguments and child groups, one
    base argument whose presence makes the group present, a help screen sized
    to the terminal, and a parse of the whole tree at once.
    """
    __attrs__: ClassVar[
        tuple[
            Literal["name"],
            Literal["parent"],
            Literal["helptext"],
            Literal["reference"],
            Literal["auto-help"],
            Literal["help-notations"],
            Literal["application-name"],
            Literal["application-version"],
            Literal["application-description"],
            Literal["collection"],
            Literal["present"],
            Literal["notpresent"],
            Literal["base"],
        ]
    ]
    """The item keys, in order."""

    # The group's settings and members.
    name: str
    parent: singlets | None
    helptext: str
    reference: Sequence[str]
    collection: dict[str, singlet[Any] | singlets]
    base: str | None
    __ispresent__: bool
    auto_help: bool
    help_notations: Iterable[str]
    application_name: str
    application_version: str
    application_description: str

    @overload
    def __getitem__(self, name: Literal["name", "helptext"], /) -> str:
        """Read a setting, the member dict ("collection"), the presence or the base
        argument by its hyphenated key, one of `__attrs__`. Any other key raises
        AttributeError.
        """
    @overload
    def __getitem__(self, name: Literal["parent"], /) -> singlets | None: ...
    @overload
    def __getitem__(self, name: Literal["reference"], /) -> Sequence[str]: ...
    @overload
    def __getitem__(self, name: Literal["auto-help", "present", "notpresent"], /) -> bool: ...
    @overload
    def __getitem__(self, name: Literal["help-notations"], /) -> Iterable[str]: ...
    @overload
    def __getitem__(
        self,
        name: Literal["application-name", "application-version", "application-description"],
        /,
    ) -> str: ...
    @overload
    def __getitem__(self, name: Literal["collection"], /) -> dict[str, singlet[Any] | singlets]: ...
    @overload
    def __getitem__(self, name: Literal["base"], /) -> singlet[Any] | None: ...
    @overload
    def __setitem__(self, name: Literal["name", "helptext"], value: str, /) -> None:
        """Change a setting by its hyphenated key after checking the value; "base"
        replaces the base argument. "present", "notpresent" and "collection" are
        read-only; a bad key or value raises AttributeError.
        """
    @overload
    def __setitem__(self, name: Literal["parent"], value: singlets | None, /) -> None: ...
    @overload
    def __setitem__(
        self, name: Literal["reference", "help-notations"], value: Iterable[str], /
    ) -> None: ...
    @overload
    def __setitem__(self, name: Literal["auto-help"], value: bool, /) -> None: ...
    @overload
    def __setitem__(
        self,
        name: Literal["application-name", "application-version", "application-description"],
        value: str,
        /,
    ) -> None: ...
    @overload
    def __setitem__(self, name: Literal["base"], value: singlet[Any], /) -> None: ...
    def __delitem__(self, name: str, /) -> NoReturn:
        """Always raises AttributeError: settings cannot be deleted."""
    @property
    def __readonly__(self) -> NoReturn:
        """Guard of the read-only properties: every read, assignment or deletion
        raises AttributeError.
        """
    @__readonly__.setter
    def __readonly__(self, value: Never) -> NoReturn: ...
    @__readonly__.deleter
    def __readonly__(self) -> NoReturn: ...
    @property
    def __base__(self) -> Union[singlet[Any], None]:
        """The base argument, or None while the group has none. Read-only."""
    @__base__.setter
    def __base__(self, value: Never) -> NoReturn: ...
    @__base__.deleter
    def __base__(self) -> NoReturn: ...
    def __init__(
        self,
        name: str,
        parent: singlets | None = None,
        helptext: str = "",
        reference: Sequence[str] = ...,
        skip: int = 1,
        auto_help: bool = False,
        help_notations: Iterable[str] = (),
        application_name: str = ...,
        application_version: str = "1.0",
        application_description: str = "",
    ) -> None:
        """Define an empty group on `reference[skip:]` (by default the command line
        of the program). The members that `__singlet__` and `__singlets__` create
        share its reference and settings. Invalid settings raise ParameterError.
        """
    def __singlet__(
        self,
        name: str,
        *notations: str,
        base: bool = False,
        capture: _Capture = "auto",
        helptext: str = "",
        required: bool = False,
        default: object = ...,
    ) -> Self:
        """Create a member argument on the group's reference and settings, and
        return the group. base=True makes it the base argument (one per group),
        whose presence makes the group present; a required member that is
        missing while the group is present raises ArgumentError.
        """
    def __singlets__(
        self, name: str, parent: singlets | None = None, helptext: str = ""
    ) -> Self:
        """Create a child group on this group's reference and settings, and return
        the group. parent defaults to this group.
        """
    @overload
    def __helptext__(
        self,
        exit: Literal[True],
        exit_code: int = 0,
        acknowledgement: bool = True,
        usage: bool = True,
    ) -> NoReturn:
        """Print the group's help screen, sized to the terminal, and then those of
        its child groups; with exit=True, then end the process with exit_code
        (SystemExit). A group without a base argument raises ArgumentError.
        """
    @overload
    def __helptext__(
        self,
        exit: bool,
        exit_code: int = 0,
        acknowledgement: bool = True,
        usage: bool = True,
    ) -> None: ...
    # No order (or an empty one): a full parse, member name -> result.
    @overload
    def __parse__(  # type: ignore[overload-overlap]
        self, reference: Iterable[_Boundary], order: None | tuple[()] = None
    ) -> dict[str, Any]:
        """Parse the whole group: without an order a dict of member name to value
        (a nested dict for a child group); with an order a tuple in that order,
        where a child group is given as a tuple of its name and its own order.

        The reference objects, usually [root_group], end the values of "auto"
        arguments. With auto_help, a help notation right after a present argument
        prints the group's help screen and ends the process.
        """
    # An order: the results in that order.
    @overload
    def __parse__(
        self, reference: Iterable[_Boundary], order: Iterable[_OrderItem]
    ) -> tuple[Any, ...]: ...
    def __object__(self, name: str, /) -> Union[singlet[Any], singlets, None]:
        """The argument or group whose name is name, anywhere below this group
        (depth first, in registration order), or None.
        """
    def __register_singlet_for_this_singlets_object__(
        self,
        singlets_object_name: str,
        singlet_object_name: str,
        *notations: str,
        base: bool = False,
        capture: _Capture = "auto",
        helptext: str = "",
        required: bool = False,
        default: object = ...,
    ) -> Self:
        """Create a member argument, as `__singlet__` does, in the group named
        singlets_object_name (this group or one below it), and return this group.
        A name that is no such group raises RuntimeError.
        """
    def __register_singlets_for_this_singlets_object__(
        self,
        parent_singlets_object_name: str,
        child_singlets_object_name: str,
        helptext: str = "",
    ) -> Self:
        """Create a child group in the group named parent_singlets_object_name
        (this group or one below it), and return this group. A name that is no
        such group raises RuntimeError.
        """
