"""Pure-Python counterpart of ``tamsel.parsers``.

It follows the extension module step by step, without shortcuts, so that it
can serve both as a speed baseline and as an oracle for differential tests.
"""

import typing
import shutil
import sys

from tamsel.exceptions import ParameterError, ArgumentError, ParseError

default = typing.TypeVar("default")

_NOT_STRINGS = object()


def _walk_strings(value):
    """Check that every item of ``value`` is a str.

    Returns ``_NOT_STRINGS`` at the first item that is not, else the object to
    store: ``value`` itself, or, for a one-shot iterator, a tuple of what it
    yielded, since the check has spent it.
    """
    items = iter(value)
    one_shot = items is value
    walked = []
    for item in items:
        if not isinstance(item, str):
            return _NOT_STRINGS
        if one_shot:
            walked.append(item)
    return tuple(walked) if one_shot else value



def _text(value):
    """A value as a piece of a printed line: a str as it is, else its str()."""
    return value if isinstance(value, str) else str(value)

class singlet(typing.Generic[default]):
    __attrs__ = (
        "name",
        "notations",
        "capture-type",
        "helptext",
        "default",
        "required",
        "reference",
        "auto-help",
        "help-notations",
        "application-name",
        "application-version",
        "application-description",
        "present",
        "notation",
        "notpresent",
        "index",
    )
    __allowed_capture_types__ = ("auto", "single", "boolean")

    def __getitem__(self, name, /):
        if name not in self.__attrs__:
            raise AttributeError(
                "'" + format(name, "") + "' attribute cannot be accessed using square brackets."
            )
        if name == "present":
            return self.__present__
        if name == "notpresent":
            return self.__notpresent__
        if name == "notation":
            return self.__notation__
        if name == "index":
            return self.__index__
        return getattr(self, name.replace("-", "_"), None)

    def __setitem__(self, name, value, /) -> None:
        if name in ("present", "notpresent", "notation", "index") or name not in self.__attrs__:
            raise AttributeError(
                "'" + format(name, "") + "' attribute cannot be set using square brackets."
            )
        if name == "name":
            if not isinstance(value, str):
                raise AttributeError("name attribute must be of type <class 'str'>.")
        elif name == "notations":
            if not isinstance(value, typing.Iterable) or isinstance(value, str):
                raise AttributeError("notations attribute must be an iterable of strings.")
            value = _walk_strings(value)
            if value is _NOT_STRINGS:
                raise AttributeError("notations attribute must be an iterable of strings.")
        elif name == "capture-type":
            # The fixed triple, on purpose: a subclass's capture types only
            # widen what the constructor accepts.
            if value not in ("auto", "single", "boolean"):
                raise AttributeError("capture-type must be any one of 'auto', 'single' or 'boolean'.")
        elif name == "helptext":
            if not isinstance(value, str):
                raise AttributeError("helptext attribute must be of type <class 'str'>.")
        elif name == "required":
            if not isinstance(value, bool):
                raise AttributeError("required attribute must of type <class 'bool'>.")
        elif name == "reference":
            if not isinstance(value, typing.Iterable) or isinstance(value, str):
                raise AttributeError("reference attribute must be an iterable of strings.")
            value = _walk_strings(value)
            if value is _NOT_STRINGS:
                raise AttributeError("reference attribute must be an iterable of strings.")
        elif name == "auto-help":
            if not isinstance(value, bool):
                raise AttributeError("auto-help attribute must be of type <class 'bool'>.")
        elif name == "help-notations":
            if not isinstance(value, typing.Iterable) or isinstance(value, str):
                raise AttributeError("help-notations must be an iterable of strings.")
            value = _walk_strings(value)
            if value is _NOT_STRINGS:
                raise AttributeError("help-notations must be an iterable of strings.")
        elif name == "application-name":
            if not isinstance(value, str):
                raise AttributeError("application-name attribute must be of type <class 'str'>.")
        elif name == "application-version":
            if not self.__version_format_checker__(value):
                raise AttributeError(
                    "application-version attribute must be of type <class 'str'> and in valid version format."
                )
        elif name == "application-description":
            if not isinstance(value, str):
                raise AttributeError("application-description attribute must be of type <class 'str'>.")
        setattr(self, name.replace("-", "_"), value)
        self.__partial__(raise_error=True)

    def __delitem__(self, name, /) -> None:
        raise AttributeError("attributes cannot be deleted using square brackets.")

    def __str__(self) -> str:
        return "singlet(" + ", ".join(self.notations) + ")"

    def __repr__(self) -> str:
        return str(self)

    @property
    def __readonly__(self) -> typing.NoReturn:
        raise AttributeError("No attribute named __readonly__ found for singlet class.")

    @__readonly__.setter
    def __readonly__(self, value) -> typing.NoReturn:
        raise AttributeError("properties of singlet class are read-only and doesn't support assignment.")

    @__readonly__.deleter
    def __readonly__(self) -> typing.NoReturn:
        raise AttributeError("properties of singlet class are read-only and doesn't support deletion.")

    @staticmethod
    def __version_format_checker__(candidate) -> typing.TypeGuard[str]:
        return isinstance(candidate, str) and "." in candidate

    def __init__(
        self,
        name,
        *notations,
        capture="auto",
        helptext="",
        required=False,
        default: default = ...,
        reference=sys.argv,
        skip=1,
        auto_help=False,
        help_notations=(),
        application_name=sys.argv[0],
        application_version="1.0",
        application_description="",
    ) -> None:
        if not isinstance(name, str):
            raise ParameterError(ParameterError.__strerror__.format("name"))
        for notation in notations:
            if not isinstance(notation, str):
                raise ParameterError(ParameterError.__strerror__.format("notations"))
        if capture not in self.__allowed_capture_types__:
            raise ParameterError(ParameterError.__capturetyperror__.format(self.__allowed_capture_types__))
        if not isinstance(helptext, str):
            raise ParameterError(ParameterError.__strerror__.format("help-text"))
        if not isinstance(required, bool):
            raise ParameterError(ParameterError.__boolerror__.format("required parameter"))
        if not isinstance(reference, typing.Iterable):
            raise ParameterError(ParameterError.__iterablerror__.format("reference"))
        reference = _walk_strings(reference)
        if reference is _NOT_STRINGS:
            raise ParameterError(ParameterError.__iterablerror__.format("reference"))
        if not isinstance(skip, int):
            raise ParameterError("skip parameter must be of type <class 'int'>.")
        if not isinstance(auto_help, bool):
            raise ParameterError("auto-help parameter must be of type <class 'bool'>.")
        if not isinstance(help_notations, typing.Iterable):
            raise ParameterError(ParameterError.__iterablerror__.format("help-notations"))
        help_notations = _walk_strings(help_notations)
        if help_notations is _NOT_STRINGS:
            raise ParameterError(ParameterError.__iterablerror__.format("help-notations"))
        if not isinstance(application_name, str):
            raise ParameterError(ParameterError.__strerror__.format("application-name"))
        if not (isinstance(application_version, str) and self.__version_format_checker__(application_version)):
            raise ParameterError(
                "application-version provided is not in valid version format such as 1.0, 2.8.9, etc."
            )
        if not isinstance(application_description, str):
            raise ParameterError(ParameterError.__strerror__.format("application-description"))

        self.name = name
        self.notations = notations
        self.capture_type = capture
        self.helptext = helptext
        if default is ...:
            if self.capture_type == "boolean":
                self.default = False
        else:
            self.default = default
        self.required = required
        self.reference = reference[skip:]
        self.auto_help = auto_help
        self.help_notations = help_notations if help_notations else ("--help", "-h")
        self.application_name = application_name
        self.application_version = application_version
        self.application_description = application_description
        self.__partial__(raise_error=True)

    def __helptext__(self, exit, exit_code=0) -> None:
        print("\n" + str(self.application_name) + " v" + str(self.application_version))
        print(str(self.application_description) + "\n")
        adder = ""
        if self.help_notations:
            for notation in self.help_notations:
                adder += "[" + str(notation) + "]"
        print("usage: " + str(self.application_name) + " " + str(self.__usage__) + adder + "\n")
        # Joined as they are: a notation that is no str fails the join.
        helps = " | ".join(self.help_notations) if self.help_notations else ""
        notations = " | ".join(self.notations)
        width = max(len(helps), len(notations)) + 3
        if self.help_notations:
            print(helps.ljust(width) + " : show this helptext and exit.")
        print(notations.ljust(width) + " : " + str(self.helptext))
        if exit:
            raise SystemExit(exit_code)

    @property
    def __present__(self) -> bool:
        return self.__ispresent__

    @__present__.setter
    def __present__(self, value) -> typing.NoReturn:
        self.__readonly__ = value

    @__present__.deleter
    def __present__(self) -> typing.NoReturn:
        del self.__readonly__

    @property
    def __notation__(self) -> str:
        if hasattr(self, "__notation_in_ref__"):
            return self.__notation_in_ref__
        return ""

    @__notation__.setter
    def __notation__(self, value) -> typing.NoReturn:
        self.__readonly__ = value

    @__notation__.deleter
    def __notation__(self) -> typing.NoReturn:
        del self.__readonly__

    @property
    def __index__(self) -> int:
        if hasattr(self, "__index_in_ref__"):
            return self.__index_in_ref__
        return -1

    @__index__.setter
    def __index__(self, value) -> typing.NoReturn:
        self.__readonly__ = value

    @__index__.deleter
    def __index__(self) -> typing.NoReturn:
        del self.__readonly__

    def __partial__(self, raise_error=True) -> None:
        if hasattr(self, "__notation_in_ref__"):
            del self.__notation_in_ref__
        if hasattr(self, "__index_in_ref__"):
            del self.__index_in_ref__
        if self.capture_type == "boolean" and not hasattr(self, "default"):
            self.default = False
        self.__ispresent__ = False
        for notation in self.notations:
            if notation in self.reference:
                self.__ispresent__ = True
                self.__notation_in_ref__ = notation
                self.__index_in_ref__ = self.reference.index(notation)
                break
        if self.__present__ and self.auto_help and self.help_notations:
            trigger = self.__parse__(self, capture_type="single", raise_errors=False)
            if trigger and trigger in self.help_notations:
                self.__helptext__(exit=True, exit_code=0)
        if self.required and not self.__present__ and not hasattr(self, "default") and raise_error:
            raise ArgumentError("Any one of " + str(self.notations) + " is a mandatory argument in this context!")

    @property
    def __usage__(self) -> str:
        text = "[ "
        if len(self.notations) == 1:
            (notation,) = self.notations
            if self.capture_type == "boolean":
                return text + notation + " ]"
            if self.capture_type == "single":
                return text + notation + " [VALUE] ]"
            return text + notation + " [...] ]"
        for notation in self.notations:
            if self.capture_type == "boolean":
                text += "[" + format(notation, "") + "]"
            elif self.capture_type == "single":
                text += "[" + format(notation, "") + " [VALUE]]"
            else:
                text += "[" + format(notation, "") + " [...]]"
        return text + " ]"

    @__usage__.setter
    def __usage__(self, value) -> typing.NoReturn:
        self.__readonly__ = value

    @__usage__.deleter
    def __usage__(self) -> typing.NoReturn:
        del self.__readonly__

    @staticmethod
    def __value_in_reference__(*reference, value) -> bool:
        for item in reference:
            if isinstance(item, singlet):
                if item.__present__ and value in item.notations:
                    return True
            elif isinstance(item, singlets):
                if singlet.__value_in_reference__(*item.collection.values(), value=value):
                    return True
        return False

    @staticmethod
    def __indices_of_reference__(*reference, index_to_check) -> typing.Tuple[int, ...]:
        indices = []
        for item in reference:
            if isinstance(item, singlet):
                if item.__present__ and item.__index__ > index_to_check:
                    indices.append(item.__index__)
            elif isinstance(item, singlets):
                for index in singlet.__indices_of_reference__(
                    *item.collection.values(), index_to_check=index_to_check
                ):
                    if index not in indices:
                        indices.append(index)
        return tuple(indices)

    def __parse__(
        self, *reference, capture_type=None, raise_errors=True
    ) -> typing.Union[bool, str, typing.Tuple[str, ...], default, None]:
        if capture_type is None:
            capture_type = self.capture_type
        if not self.__present__:
            if hasattr(self, "default"):
                return self.default
            return None
        if capture_type == "boolean":
            return self.__present__
        if capture_type == "single":
            if not reference:
                if raise_errors:
                    raise ParseError("a reference is required for parsing capture-type='single'.")
                return None
            position = self.__index__ + 1
            try:
                candidate = self.reference[position]
            except IndexError:
                if raise_errors:
                    raise ParseError("'" + str(self.__notation__) + "' expects a value.") from None
                return None
            if not singlet.__value_in_reference__(*reference, value=candidate):
                return candidate
            if raise_errors:
                raise ParseError("'" + str(self.__notation__) + "' expects a value.")
            return None
        if capture_type == "auto":
            if not reference and raise_errors:
                raise ParseError("a reference is required for parsing capture-type='auto'.")
            indices = singlet.__indices_of_reference__(*reference, index_to_check=self.__index__)
            end = min(indices) if indices else len(self.reference)
            values = self.reference[self.__index__ + 1 : end]
            if len(values) == 0:
                raise ParseError("'" + str(self.__notation__) + "' expects atleast one value.")
            if isinstance(values, typing.Iterable) and not isinstance(values, str):
                if len(values) > 1:
                    return tuple(values)
                return values[0]
            return values
        return None

    @property
    def __notpresent__(self) -> bool:
        return not self.__present__

    @__notpresent__.setter
    def __notpresent__(self, value) -> typing.NoReturn:
        self.__readonly__ = value

    @__notpresent__.deleter
    def __notpresent__(self) -> typing.NoReturn:
        del self.__readonly__


class singlets:
    __attrs__ = (
        "name",
        "parent",
        "helptext",
        "reference",
        "auto-help",
        "help-notations",
        "application-name",
        "application-version",
        "application-description",
        "collection",
        "present",
        "notpresent",
        "base",
    )

    def __getitem__(self, name, /):
        if name not in self.__attrs__:
            raise AttributeError("attribute " + format(name, "") + " cannot be accessed using sqare brackets.")
        if name == "present":
            return self.__ispresent__
        if name == "notpresent":
            return not self.__ispresent__
        if name == "base":
            return self.__base__
        return getattr(self, name.replace("-", "_"), None)

    def __setitem__(self, name, value, /) -> None:
        if name in ("present", "notpresent", "collection") or name not in self.__attrs__:
            raise AttributeError("attribute " + format(name, "") + " cannot be set using sqare brackets.")
        if name == "name":
            if not isinstance(value, str):
                raise AttributeError("name of the singlets collection must be of type <class 'str'>.")
        elif name == "parent":
            if not (isinstance(value, singlets) or value is None):
                raise AttributeError("parent of a singlets object can only be another singlets object, or None.")
        elif name == "helptext":
            if not isinstance(value, str):
                raise AttributeError("help-text of singlets object must be of type <class 'str'>.")
        elif name == "reference":
            if not isinstance(value, typing.Iterable):
                raise AttributeError("reference attribute of singlets object must be an iterable of strings.")
            value = _walk_strings(value)
            if value is _NOT_STRINGS:
                raise AttributeError("reference attribute of singlets object must be an iterable of strings.")
        elif name == "auto-help":
            if not isinstance(value, bool):
                raise AttributeError("auto-help attribute expects a bool value.")
        elif name == "help-notations":
            if not isinstance(value, typing.Iterable):
                raise AttributeError("help-notations attribute expects an iterable of strings.")
            value = _walk_strings(value)
            if value is _NOT_STRINGS:
                raise AttributeError("help-notations attribute expects an iterable of strings.")
        elif name == "application-name":
            if not isinstance(value, str):
                raise AttributeError("application-name attribute expects a string value.")
        elif name == "application-version":
            if not singlet.__version_format_checker__(value):
                raise AttributeError("application-version expects a string value which is in valid version format.")
        elif name == "application-description":
            if not isinstance(value, str):
                raise AttributeError("application-description attribute expects a string value.")
        elif name == "base":
            if not isinstance(value, singlet):
                raise AttributeError("base attribute expects a singlet object.")
        if name == "base":
            if self.base is not None:
                del self.collection[self.base]
            self.base = value.name
            self.collection[self.base] = value
        else:
            setattr(self, name.replace("-", "_"), value)

    def __delitem__(self, name, /) -> typing.NoReturn:
        raise AttributeError("cannot delete attribute " + format(name, "") + " of singlets class.")

    @property
    def __readonly__(self) -> typing.NoReturn:
        raise AttributeError("No property named __readonly__ found in singlets class.")

    @__readonly__.setter
    def __readonly__(self, value) -> typing.NoReturn:
        raise AttributeError("properties of singlets class are read-only and doesn't support assignment.")

    @__readonly__.deleter
    def __readonly__(self) -> typing.NoReturn:
        raise AttributeError("properties of singlets class are read-only and doesn't suport deletion.")

    @property
    def __base__(self) -> typing.Union[singlet, None]:
        if self.base is None:
            return None
        return self.collection[self.base]

    @__base__.setter
    def __base__(self, value) -> typing.NoReturn:
        self.__readonly__ = value

    @__base__.deleter
    def __base__(self) -> typing.NoReturn:
        del self.__readonly__

    def __init__(
        self,
        name,
        parent=None,
        helptext="",
        reference=sys.argv,
        skip=1,
        auto_help=False,
        help_notations=(),
        application_name=sys.argv[0],
        application_version="1.0",
        application_description="",
    ) -> None:
        if not isinstance(name, str):
            raise ParameterError(ParameterError.__strerror__.format("name"))
        if not isinstance(helptext, str):
            raise ParameterError(ParameterError.__strerror__.format("help-text"))
        if not isinstance(reference, typing.Iterable):
            raise ParameterError(ParameterError.__iterablerror__.format("reference"))
        reference = _walk_strings(reference)
        if reference is _NOT_STRINGS:
            raise ParameterError(ParameterError.__iterablerror__.format("reference"))
        if not isinstance(skip, int):
            raise ParameterError("skip parameter must be of type <class 'int'>.")
        if not isinstance(auto_help, bool):
            raise ParameterError("auto-help parameter must be of type <class 'bool'>.")
        if not isinstance(help_notations, typing.Iterable):
            raise ParameterError(ParameterError.__iterablerror__.format("help-notations"))
        help_notations = _walk_strings(help_notations)
        if help_notations is _NOT_STRINGS:
            raise ParameterError(ParameterError.__iterablerror__.format("help-notations"))
        if not isinstance(application_name, str):
            raise ParameterError(ParameterError.__strerror__.format("application-name"))
        if not (isinstance(application_version, str) and singlet.__version_format_checker__(application_version)):
            raise ParameterError(
                "application-version provided is not in valid version format such as 1.0, 2.8.9, etc."
            )
        if not isinstance(application_description, str):
            raise ParameterError(ParameterError.__strerror__.format("application-description"))
        if not (isinstance(parent, singlets) or parent is None):
            raise ParameterError("parent parameter must be of the type 'singlets' or None.")

        self.name = name
        self.parent = parent
        self.helptext = helptext
        self.reference = reference[skip:]
        self.collection = {}
        self.base = None
        self.__ispresent__ = False
        self.auto_help = auto_help
        self.help_notations = help_notations
        self.application_name = application_name
        self.application_version = application_version
        self.application_description = application_description

    def __singlet__(
        self, name, *notations, base=False, capture="auto", helptext="", required=False, default=...
    ) -> typing.Self:
        if not isinstance(base, bool):
            raise ParameterError("'base' parameter must be of type <class 'bool'>.")
        previous_base = self.base
        if base:
            if self.base is None:
                self.base = name
            else:
                raise RuntimeError("base argument for group '" + _text(self.name) + "' has already been registered.")
        try:
            member = singlet(
                name,
                *notations,
                capture=capture,
                helptext=helptext,
                required=required if base else False,
                default=default,
                reference=self.reference,
                skip=0,
                auto_help=False,
                help_notations=self.help_notations,
                application_name=self.application_name,
                application_version=self.application_version,
                application_description=self.application_description,
            )
        except BaseException:
            # A base name without its argument would wedge the group: no
            # help screen, and every later base registration refused.
            self.base = previous_base
            raise
        self.collection[name] = member
        if self.base == name:
            self.__ispresent__ = member.__ispresent__
        if not base and required and self.__ispresent__ and member.__notpresent__:
            raise ArgumentError(
                "Any one of "
                + str(member.notations)
                + " is mandatory in when using "
                + _text(self.collection[self.base].__notation__)
                + "."
            )
        return self

    def __singlets__(self, name, parent=None, helptext="") -> typing.Self:
        if parent is None:
            parent = self
        child = singlets(
            name,
            parent,
            helptext,
            self.reference,
            0,
            self.auto_help,
            self.help_notations,
            self.application_name,
            self.application_version,
            self.application_description,
        )
        self.collection[name] = child
        return self

    def __helptext__(self, exit, exit_code=0, acknowledgement=True, usage=True) -> None:
        if self.base is None:
            raise ArgumentError(
                "No base argument defined for argument group '" + _text(self.name) + "'; Failure to generate heltext."
            )
        if acknowledgement:
            print("\n" + _text(self.application_name) + " v" + _text(self.application_version))
            print(_text(self.application_description) + "\n")
        adder = ""
        if self.help_notations:
            for notation in self.help_notations:
                adder += "[" + _text(notation) + "]"
        width = shutil.get_terminal_size().columns - 10 - len(self.application_name) - 1
        table = []
        maxlength = 0
        if self.help_notations:
            table.append((" | ".join(self.help_notations), "show this helptext and exit."))
            maxlength = len(table[0][0])
        usage_text = self.collection[self.base].__usage__
        usage_lines = []
        children = []
        for member in self.collection.values():
            if isinstance(member, singlet):
                if not (member.name == self.base):
                    piece = member.__usage__
                    if len(usage_text + piece) > width:
                        usage_lines.append(usage_text)
                        usage_text = piece
                    else:
                        usage_text += piece
                notations = " | ".join(member.notations)
                table.append((notations, member.helptext))
                maxlength = max(maxlength, len(notations))
            else:
                children.append(member)
        if len(usage_text + adder) > width:
            usage_lines.append(usage_text)
            usage_lines.append(adder)
        else:
            usage_lines.append(usage_text + adder)
        if usage:
            print("usage:   ", self.application_name, usage_lines[0])
            for line in usage_lines[1:]:
                print(" " * (len(self.application_name) + 10), line)
        if self.parent is not None:
            print(
                "\n" if usage else "",
                "syntax: ...",
                "<" + _text(self.parent.name) + " group (parent)>",
                "<" + _text(self.name) + " group>",
            )
            print("This argument group can only be used when the parent group is used.")
        print("\n" + _text(self.name) + "\n" + _text(self.helptext) + "\n")
        for notations, text in table:
            print(notations.ljust(maxlength + 3) + ": " + _text(text))
        for child in children:
            child.__helptext__(exit=False, acknowledgement=False, usage=False)
        if exit is True:
            raise SystemExit(exit_code)

    def __parse__(self, reference, order=None):
        # Every member parse expands the reference objects again; only a
        # one-shot iterator is taken once, and anything else is handed on.
        if hasattr(type(reference), "__iter__") and not isinstance(reference, (list, tuple)):
            if iter(reference) is reference:
                reference = tuple(reference)

        def help_trigger(argument):
            if argument.__present__ and self.auto_help and self.help_notations:
                trigger = argument.__parse__(*reference, capture_type="single", raise_errors=False)
                # None would only reach a str of help notations as a bad operand.
                if trigger is not None and trigger in self.help_notations:
                    self.__helptext__(exit=True)

        if not order:
            result = {}
            for name, member in self.collection.items():
                if isinstance(member, singlet):
                    help_trigger(member)
                    result[name] = member.__parse__(*reference)
                else:
                    result[name] = member.__parse__(reference)
            return result

        results = []
        for item in order:
            if isinstance(item, tuple):
                name = item[0]
                member = self.__object__(name)
                if member is None:
                    raise ParseError("no object with name " + str(name) + " is registered in the collection pool.")
                if not isinstance(member, singlets):
                    raise ParseError(
                        "object with name " + str(name)
                        + " is not a singlets object, a tuple structure is not necessary."
                    )
                results.append(member.__parse__(reference, order=item[1:]))
            else:
                member = self.__object__(item)
                if member is None:
                    raise ParseError("no object with name " + str(item) + " is registered in the collection pool.")
                if isinstance(member, singlet):
                    help_trigger(member)
                    results.append(member.__parse__(*reference))
                else:
                    raise ParseError(
                        "singlets object with name "
                        + str(item)
                        + " cannot be parsed fully as order is being used. Instead of providing just the name of"
                        " the singlets object, provide a tuple, where the first element is the singlet's object"
                        " name and all other elements represent the order of that particular singlets object."
                    )
        return tuple(results)

    def __object__(self, name, /) -> typing.Union[singlet, "singlets", None]:
        for member in self.collection.values():
            if isinstance(member, singlet):
                if member.name == name:
                    return member
            elif isinstance(member, singlets):
                if member.name == name:
                    return member
                found = member.__object__(name)
                if found:
                    return found
        return None

    def __register_singlet_for_this_singlets_object__(
        self,
        singlets_object_name,
        singlet_object_name,
        *notations,
        base=False,
        capture="auto",
        helptext="",
        required=False,
        default=...,
    ) -> typing.Self:
        if self.name == singlets_object_name:
            return self.__singlet__(
                singlet_object_name,
                *notations,
                base=base,
                capture=capture,
                helptext=helptext,
                required=required,
                default=default,
            )
        found = self.__object__(singlets_object_name)
        if found is not None and isinstance(found, singlets):
            found.__singlet__(
                singlet_object_name,
                *notations,
                base=base,
                capture=capture,
                helptext=helptext,
                required=required,
                default=default,
            )
            return self
        raise RuntimeError(
            "Either singlets object with name "
            + str(singlets_object_name)
            + " does not exist or is not a singlets object at all."
        )

    def __register_singlets_for_this_singlets_object__(
        self, parent_singlets_object_name, child_singlets_object_name, helptext=""
    ) -> typing.Self:
        if self.name == parent_singlets_object_name:
            return self.__singlets__(child_singlets_object_name, self, helptext)
        found = self.__object__(parent_singlets_object_name)
        if found is not None and isinstance(found, singlets):
            found.__singlets__(child_singlets_object_name, found, helptext)
            return self
        raise RuntimeError(
            "Either singlets object with name "
            + str(parent_singlets_object_name)
            + " does not exist or is not a singlets object at all."
        )
