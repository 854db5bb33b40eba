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
    __allowed_capture_types__: ClassVar[tuple[str, ...]]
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
    def __getitem__(self, name: Literal["name"], /) -> str: ...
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
    def __setitem__(self, name: Literal["name", "helptext"], value: str, /) -> None: ...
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
    def __delitem__(self, name: str, /) -> None: ...
    def __str__(self) -> str: ...
    def __repr__(self) -> str: ...
    @property
    def __readonly__(self) -> NoReturn: ...
    @__readonly__.setter
    def __readonly__(self, value: Never) -> NoReturn: ...
    @__readonly__.deleter
    def __readonly__(self) -> NoReturn: ...
    @staticmethod
    def __version_format_checker__(candidate: object) -> TypeGuard[str]: ...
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
    ) -> None: ...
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
    def __helptext__(self, exit: Literal[True], exit_code: int = 0) -> NoReturn: ...
    @overload
    def __helptext__(self, exit: bool, exit_code: int = 0) -> None: ...
    @property
    def __present__(self) -> bool: ...
    @__present__.setter
    def __present__(self, value: Never) -> NoReturn: ...
    @__present__.deleter
    def __present__(self) -> NoReturn: ...
    @property
    def __notation__(self) -> str: ...
    @__notation__.setter
    def __notation__(self, value: Never) -> NoReturn: ...
    @__notation__.deleter
    def __notation__(self) -> NoReturn: ...
    @property
    def __index__(self) -> int: ...
    @__index__.setter
    def __index__(self, value: Never) -> NoReturn: ...
    @__index__.deleter
    def __index__(self) -> NoReturn: ...
    def __partial__(self, raise_error: bool = True) -> None: ...
    @property
    def __usage__(self) -> str: ...
    @__usage__.setter
    def __usage__(self, value: Never) -> NoReturn: ...
    @__usage__.deleter
    def __usage__(self) -> NoReturn: ...
    @staticmethod
    def __value_in_reference__(*reference: _Boundary, value: object) -> bool: ...
    @staticmethod
    def __indices_of_reference__(*reference: _Boundary, index_to_check: int) -> Tuple[int, ...]: ...
    def __parse__(
        self,
        *reference: _Boundary,
        capture_type: str | None = None,
        raise_errors: bool = True,
    ) -> Union[bool, str, Tuple[str, ...], default, None]: ...
    @property
    def __notpresent__(self) -> bool: ...
    @__notpresent__.setter
    def __notpresent__(self, value: Never) -> NoReturn: ...
    @__notpresent__.deleter
    def __notpresent__(self) -> NoReturn: ...

    # Declared last: inside the class body the attribute name would hide
    # the type variable of the same name from the signatures above.
    default: default

class singlets:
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
    def __getitem__(self, name: Literal["name", "helptext"], /) -> str: ...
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
    def __setitem__(self, name: Literal["name", "helptext"], value: str, /) -> None: ...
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
    def __delitem__(self, name: str, /) -> NoReturn: ...
    @property
    def __readonly__(self) -> NoReturn: ...
    @__readonly__.setter
    def __readonly__(self, value: Never) -> NoReturn: ...
    @__readonly__.deleter
    def __readonly__(self) -> NoReturn: ...
    @property
    def __base__(self) -> Union[singlet[Any], None]: ...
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
    ) -> None: ...
    def __singlet__(
        self,
        name: str,
        *notations: str,
        base: bool = False,
        capture: _Capture = "auto",
        helptext: str = "",
        required: bool = False,
        default: object = ...,
    ) -> Self: ...
    def __singlets__(
        self, name: str, parent: singlets | None = None, helptext: str = ""
    ) -> Self: ...
    @overload
    def __helptext__(
        self,
        exit: Literal[True],
        exit_code: int = 0,
        acknowledgement: bool = True,
        usage: bool = True,
    ) -> NoReturn: ...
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
    ) -> dict[str, Any]: ...
    # An order: the results in that order.
    @overload
    def __parse__(
        self, reference: Iterable[_Boundary], order: Iterable[_OrderItem]
    ) -> tuple[Any, ...]: ...
    def __object__(self, name: str, /) -> Union[singlet[Any], singlets, None]: ...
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
    ) -> Self: ...
    def __register_singlets_for_this_singlets_object__(
        self,
        parent_singlets_object_name: str,
        child_singlets_object_name: str,
        helptext: str = "",
    ) -> Self: ...
