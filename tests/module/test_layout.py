"""Class layout and call binding of ``singlet`` and ``singlets``.

The two classes below are what the extension must look like to the host,
written as ordinary class statements. The interpreter derives names, kinds,
defaults, annotations, signatures and binding errors from them, so each real
class is checked against the host's own idea of the same source rather than
against hand-copied strings.
"""

import inspect
import sys
import types
import typing

import pytest

import tamsel.parsers as tp


class singlet(typing.Generic[tp.default]):
    __attrs__ = (
        "name", "notations", "capture-type", "helptext", "default",
        "required", "reference", "auto-help", "help-notations",
        "application-name", "application-version", "application-description",
        "present", "notation", "notpresent", "index",
    )
    __allowed_capture_types__ = ("auto", "single", "boolean")

    def __getitem__(self, name, /): ...

    def __setitem__(self, name, value, /) -> None: ...

    def __delitem__(self, name, /) -> None: ...

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    @property
    def __readonly__(self) -> typing.NoReturn: ...

    @__readonly__.setter
    def __readonly__(self, value) -> typing.NoReturn: ...

    @__readonly__.deleter
    def __readonly__(self) -> typing.NoReturn: ...

    @staticmethod
    def __version_format_checker__(candidate) -> typing.TypeGuard[str]: ...

    def __init__(self, name, *notations, capture="auto", helptext="",
                 required=False, default: tp.default = ..., reference=sys.argv,
                 skip=1, auto_help=False, help_notations=(),
                 application_name=sys.argv[0], application_version="1.0",
                 application_description="") -> None: ...

    def __helptext__(self, exit, exit_code=0) -> None: ...

    @property
    def __present__(self) -> bool: ...

    @__present__.setter
    def __present__(self, value) -> typing.NoReturn: ...

    @__present__.deleter
    def __present__(self) -> typing.NoReturn: ...

    @property
    def __notation__(self) -> str: ...

    @__notation__.setter
    def __notation__(self, value) -> typing.NoReturn: ...

    @__notation__.deleter
    def __notation__(self) -> typing.NoReturn: ...

    @property
    def __index__(self) -> int: ...

    @__index__.setter
    def __index__(self, value) -> typing.NoReturn: ...

    @__index__.deleter
    def __index__(self) -> typing.NoReturn: ...

    def __partial__(self, raise_error=True) -> None: ...

    @property
    def __usage__(self) -> str: ...

    @__usage__.setter
    def __usage__(self, value) -> typing.NoReturn: ...

    @__usage__.deleter
    def __usage__(self) -> typing.NoReturn: ...

    @staticmethod
    def __value_in_reference__(*reference, value) -> bool: ...

    @staticmethod
    def __indices_of_reference__(*reference, index_to_check) -> typing.Tuple[int, ...]: ...

    def __parse__(self, *reference, capture_type=None, raise_errors=True) -> typing.Union[
            bool, str, typing.Tuple[str, ...], tp.default, None]: ...

    @property
    def __notpresent__(self) -> bool: ...

    @__notpresent__.setter
    def __notpresent__(self, value) -> typing.NoReturn: ...

    @__notpresent__.deleter
    def __notpresent__(self) -> typing.NoReturn: ...


class singlets:
    __attrs__ = (
        "name", "parent", "helptext", "reference", "auto-help",
        "help-notations", "application-name", "application-version",
        "application-description", "collection", "present", "notpresent",
        "base",
    )

    def __getitem__(self, name, /): ...

    def __setitem__(self, name, value, /) -> None: ...

    def __delitem__(self, name, /) -> typing.NoReturn: ...

    @property
    def __readonly__(self) -> typing.NoReturn: ...

    @__readonly__.setter
    def __readonly__(self, value) -> typing.NoReturn: ...

    @__readonly__.deleter
    def __readonly__(self) -> typing.NoReturn: ...

    @property
    def __base__(self) -> typing.Union[tp.singlet, None]: ...

    @__base__.setter
    def __base__(self, value) -> typing.NoReturn: ...

    @__base__.deleter
    def __base__(self) -> typing.NoReturn: ...

    def __init__(self, name, parent=None, helptext="", reference=sys.argv,
                 skip=1, auto_help=False, help_notations=(),
                 application_name=sys.argv[0], application_version="1.0",
                 application_description="") -> None: ...

    def __singlet__(self, name, *notations, base=False, capture="auto",
                    helptext="", required=False, default=...) -> typing.Self: ...

    def __singlets__(self, name, parent=None, helptext="") -> typing.Self: ...

    def __helptext__(self, exit, exit_code=0, acknowledgement=True,
                     usage=True) -> None: ...

    def __parse__(self, reference, order=None): ...

    def __object__(self, name, /) -> typing.Union[tp.singlet, "singlets", None]: ...

    def __register_singlet_for_this_singlets_object__(
            self, singlets_object_name, singlet_object_name, *notations,
            base=False, capture="auto", helptext="", required=False,
            default=...) -> typing.Self: ...

    def __register_singlets_for_this_singlets_object__(
            self, parent_singlets_object_name, child_singlets_object_name,
            helptext="") -> typing.Self: ...


MODELS = {"singlet": singlet, "singlets": singlets}

# Class statements of newer hosts add these on their own; the extension's
# classes are not built by a class statement.
HOST_EXTRAS = {"__static_attributes__", "__firstlineno__"}


def real_class(name):
    return getattr(tp, name)


def real_instance(name):
    if name == "singlet":
        return tp.singlet("probe", reference=[], skip=0)
    return tp.singlets("probe", reference=[], skip=0)


def model_instance(name):
    return MODELS[name]("probe")


def _function_cases():
    # One case per function the host can reach: plain methods, the three
    # functions of every property and the function inside each staticmethod.
    cases = []
    for cls_name, model in MODELS.items():
        for attr, value in vars(model).items():
            if isinstance(value, property):
                for part in ("fget", "fset", "fdel"):
                    cases.append(pytest.param(cls_name, attr, part,
                                              id=f"{cls_name}.{attr}.{part}"))
            elif isinstance(value, staticmethod):
                cases.append(pytest.param(cls_name, attr, "static",
                                          id=f"{cls_name}.{attr}"))
            elif isinstance(value, types.FunctionType):
                cases.append(pytest.param(cls_name, attr, "method",
                                          id=f"{cls_name}.{attr}"))
    return cases


FUNCTION_CASES = _function_cases()
CALLABLE_CASES = [c for c in FUNCTION_CASES if c.values[2] in ("method", "static")]


def get_function(cls, attr, accessor):
    raw = vars(cls)[attr]
    if accessor == "method":
        return raw
    if accessor == "static":
        return raw.__func__
    return getattr(raw, accessor)


def namespace_order(cls):
    return [k for k in vars(cls) if k not in HOST_EXTRAS]


# --- classes ---------------------------------------------------------------

@pytest.mark.parametrize("name", ["singlet", "singlets"])
def test_namespace_order_matches_class_statement(name):
    assert namespace_order(real_class(name)) == namespace_order(MODELS[name])


@pytest.mark.parametrize("name", ["singlet", "singlets"])
def test_class_identity(name):
    cls = real_class(name)
    assert type(cls) is type
    assert cls.__name__ == cls.__qualname__ == name
    assert cls.__module__ == "tamsel.parsers"
    assert cls.__doc__ is None
    assert cls.__bases__ == MODELS[name].__bases__


def test_singlet_is_generic_over_default():
    assert tp.singlet.__bases__ == (typing.Generic,)
    assert tp.singlet.__orig_bases__ == (typing.Generic[tp.default],)
    assert tp.singlet.__orig_bases__[0].__args__[0] is tp.default
    assert tp.singlet.__parameters__ == (tp.default,)
    alias = tp.singlet[int]
    assert typing.get_origin(alias) is tp.singlet
    assert typing.get_args(alias) == (int,)


def test_singlets_is_plain_and_not_generic():
    assert tp.singlets.__bases__ == (object,)
    assert not issubclass(tp.singlets, tp.singlet)
    assert "__orig_bases__" not in vars(tp.singlets)
    with pytest.raises(TypeError) as expected:
        singlets[int]
    with pytest.raises(TypeError) as got:
        tp.singlets[int]
    assert str(got.value) == str(expected.value)


@pytest.mark.parametrize("name, attr", [
    ("singlet", "__attrs__"),
    ("singlet", "__allowed_capture_types__"),
    ("singlets", "__attrs__"),
])
def test_class_tuples(name, attr):
    value = vars(real_class(name))[attr]
    assert type(value) is tuple
    assert value == vars(MODELS[name])[attr]


@pytest.mark.parametrize("name", ["singlet", "singlets"])
def test_descriptor_kinds(name):
    real, model = real_class(name), MODELS[name]
    for attr, value in vars(model).items():
        if attr in HOST_EXTRAS:
            continue
        got = vars(real)[attr]
        if isinstance(value, (property, staticmethod)):
            assert type(got) is type(value), attr
            assert got.__doc__ is None, attr
        elif isinstance(value, types.FunctionType):
            assert not isinstance(got, (property, staticmethod, classmethod)), attr


@pytest.mark.parametrize("name", ["singlet", "singlets"])
def test_class_signature(name):
    assert str(inspect.signature(real_class(name))) == str(inspect.signature(MODELS[name]))


# --- functions -------------------------------------------------------------

@pytest.mark.parametrize("cls_name, attr, accessor", FUNCTION_CASES)
def test_function_metadata(cls_name, attr, accessor):
    got = get_function(real_class(cls_name), attr, accessor)
    want = get_function(MODELS[cls_name], attr, accessor)
    assert got.__name__ == attr
    assert got.__qualname__ == f"{cls_name}.{attr}" == want.__qualname__
    assert got.__module__ == "tamsel.parsers"
    assert got.__doc__ is None
    assert got.__defaults__ == want.__defaults__
    assert got.__kwdefaults__ == want.__kwdefaults__
    assert type(got.__annotations__) is dict
    assert got.__annotations__ == want.__annotations__
    assert list(got.__annotations__) == list(want.__annotations__)
    assert str(inspect.signature(got)) == str(inspect.signature(want))


@pytest.mark.parametrize("cls_name, attr, accessor", CALLABLE_CASES)
def test_signature_through_instance(cls_name, attr, accessor):
    got = getattr(real_instance(cls_name), attr)
    want = getattr(model_instance(cls_name), attr)
    assert str(inspect.signature(got)) == str(inspect.signature(want))


def test_property_functions_are_distinct_per_property():
    # Every property carries its own three functions, never a shared one.
    for cls_name in MODELS:
        seen = []
        for value in vars(real_class(cls_name)).values():
            if isinstance(value, property):
                seen += [value.fget, value.fset, value.fdel]
        assert len({id(f) for f in seen}) == len(seen)


def test_default_objects_are_import_time_argv():
    argv = vars(singlet)["__init__"].__kwdefaults__["reference"]
    kw = tp.singlet.__init__.__kwdefaults__
    assert kw["reference"] is argv
    assert kw["application_name"] == argv[0]
    defaults = tp.singlets.__init__.__defaults__
    assert defaults[2] is argv
    assert defaults[6] == argv[0]
    assert kw["default"] is ...
    for f in (tp.singlets.__singlet__,
              tp.singlets.__register_singlet_for_this_singlets_object__):
        assert f.__kwdefaults__["default"] is ...


def test_init_annotation_is_the_type_variable():
    ann = tp.singlet.__init__.__annotations__
    assert list(ann) == ["default", "return"]
    assert ann["default"] is tp.default
    assert ann["return"] is None


def test_kwdefaults_are_held_per_function():
    held = [tp.singlet.__init__.__kwdefaults__,
            tp.singlets.__singlet__.__kwdefaults__,
            tp.singlets.__register_singlet_for_this_singlets_object__.__kwdefaults__]
    assert len({id(d) for d in held}) == 3


def test_object_return_annotation_has_forward_reference():
    ret = tp.singlets.__object__.__annotations__["return"]
    args = typing.get_args(ret)
    assert typing.get_origin(ret) is typing.Union
    assert args[0] is tp.singlet
    assert isinstance(args[1], typing.ForwardRef)
    assert args[1].__forward_arg__ == "singlets"
    assert args[2] is type(None)
    hints = typing.get_type_hints(tp.singlets.__object__)
    assert hints["return"] == typing.Union[tp.singlet, tp.singlets, None]


# --- binding ---------------------------------------------------------------

SELF = object()


def _call(cls_name, attr, args, kwargs, instance, model):
    cls = MODELS[cls_name] if model else real_class(cls_name)
    make = model_instance if model else real_instance
    if attr is None:
        target = cls
    elif instance:
        target = getattr(make(cls_name), attr)
    else:
        target = getattr(cls, attr)
    args = [make(cls_name) if a is SELF else a for a in args]
    return target(*args, **kwargs)


BINDING_ERRORS = [
    # (class, operation or None for the class call, through an instance, args, kwargs)
    pytest.param("singlet", None, False, (), {}, id="singlet-missing-name"),
    pytest.param("singlet", None, False, ("n",), {"name": "m"},
                 id="singlet-name-twice"),
    pytest.param("singlet", None, False, ("n", "--a"), {"capture_type": "single"},
                 id="singlet-unexpected-keyword"),
    pytest.param("singlets", None, False, ("g", None, "", [], 0, False, (), "p",
                                           "1.0", "", "extra"), {},
                 id="singlets-too-many-positional"),
    pytest.param("singlets", None, False, (), {"parent": None},
                 id="singlets-missing-name"),
    pytest.param("singlet", "__value_in_reference__", False, (1, 2), {},
                 id="value-missing-keyword-only"),
    pytest.param("singlet", "__indices_of_reference__", False, (1,), {"value": 1},
                 id="indices-wrong-keyword"),
    pytest.param("singlet", "__indices_of_reference__", True, (), {},
                 id="indices-missing-keyword-only"),
    pytest.param("singlet", "__version_format_checker__", True, (), {},
                 id="checker-missing-candidate"),
    pytest.param("singlet", "__version_format_checker__", False, ("1.0", "2.0"), {},
                 id="checker-too-many"),
    pytest.param("singlet", "__getitem__", False, (SELF,), {"name": "name"},
                 id="singlet-getitem-name-by-keyword"),
    pytest.param("singlet", "__setitem__", False, (SELF,), {"name": "name", "value": "x"},
                 id="singlet-setitem-both-by-keyword"),
    pytest.param("singlet", "__setitem__", True, ("name",), {},
                 id="singlet-setitem-missing-value"),
    pytest.param("singlet", "__delitem__", True, (), {"name": "name"},
                 id="singlet-delitem-name-by-keyword"),
    pytest.param("singlets", "__getitem__", True, (), {"name": "name"},
                 id="singlets-getitem-name-by-keyword"),
    pytest.param("singlets", "__object__", False, (SELF,), {"name": "x"},
                 id="singlets-object-name-by-keyword"),
    pytest.param("singlet", "__str__", False, (SELF, 1), {}, id="str-too-many"),
    pytest.param("singlet", "__helptext__", True, (), {}, id="helptext-missing-exit"),
    pytest.param("singlet", "__helptext__", True, (True, 0, 1), {},
                 id="helptext-too-many"),
    pytest.param("singlet", "__partial__", True, (True,), {"raise_error": True},
                 id="partial-multiple-values"),
    pytest.param("singlet", "__parse__", True, (), {"capture": "single"},
                 id="parse-unexpected-keyword"),
    pytest.param("singlets", "__parse__", True, ([],), {"reference": []},
                 id="group-parse-multiple-values"),
    pytest.param("singlets", "__parse__", True, (), {"order": None},
                 id="group-parse-missing-reference"),
    pytest.param("singlets", "__register_singlet_for_this_singlets_object__", False,
                 (SELF, "g"), {}, id="register-missing-positional"),
    pytest.param("singlets", "__register_singlets_for_this_singlets_object__", True,
                 ("g", "c", "", "x"), {}, id="register-group-too-many"),
    pytest.param("singlets", "__singlet__", True, ("a",), {"notations": ("--a",)},
                 id="group-singlet-unexpected-keyword"),
    pytest.param("singlets", "__helptext__", True, (), {"exit_code": 1},
                 id="group-helptext-missing-exit"),
]


@pytest.mark.parametrize("cls_name, attr, instance, args, kwargs", BINDING_ERRORS)
def test_binding_errors_match_host(cls_name, attr, instance, args, kwargs):
    with pytest.raises(TypeError) as expected:
        _call(cls_name, attr, args, kwargs, instance, model=True)
    with pytest.raises(TypeError) as got:
        _call(cls_name, attr, args, kwargs, instance, model=False)
    assert str(got.value) == str(expected.value)


def test_positional_arguments_after_name_are_notations():
    arg = tp.singlet("n", "--a", "-a", reference=["-a"], skip=0)
    assert arg.name == "n"
    assert arg.notations == ("--a", "-a")
    assert arg.__ispresent__ is True
    # capture is keyword-only: a capture type given by position is a notation.
    arg = tp.singlet("n", "single", reference=[], skip=0)
    assert arg.notations == ("single",)
    assert arg.capture_type == "auto"


def test_variadic_reference_objects_all_bound():
    present = tp.singlet("a", "--a", reference=["--a"], skip=0)
    for owner in (tp.singlet, present):
        assert owner.__value_in_reference__(None, "junk", present, value="--a") is True
        assert owner.__value_in_reference__(None, "junk", value="--a") is False
        assert owner.__indices_of_reference__(None, present, index_to_check=-1) == (0,)


def test_methods_bind_like_functions():
    obj = real_instance("singlet")
    bound = obj.__parse__
    assert type(bound) is types.MethodType
    assert bound.__func__ is tp.singlet.__parse__
    assert bound.__self__ is obj
    assert tp.singlet.__init__.__get__(None, tp.singlet) is tp.singlet.__init__
    group = real_instance("singlets")
    assert group.__object__.__func__ is tp.singlets.__object__


def test_functions_reusable_as_property_and_staticmethod():
    class Sub(tp.singlet):
        shown = property(tp.singlet.__str__)
        present = property(vars(tp.singlet)["__present__"].fget)
        check = staticmethod(tp.singlet.__version_format_checker__)

    obj = Sub("n", "--a", reference=["--a"], skip=0)
    assert obj.shown == str(obj)
    assert obj.present is True
    assert Sub.check("1.0") is True
    assert obj.check("1") is False


# --- writable function attributes --------------------------------------------

def _python_twin():
    def f(a, b=1, *, c=2) -> None: ...
    return f


@pytest.mark.parametrize("attr, bad", [
    ("__defaults__", 5),
    ("__defaults__", [0]),
    ("__kwdefaults__", ()),
    ("__kwdefaults__", 5),
    ("__annotations__", [("return", None)]),
])
def test_function_attribute_rejects_wrong_type(monkeypatch, attr, bad):
    func = tp.singlet.__parse__
    monkeypatch.setattr(func, attr, getattr(func, attr))  # restore if accepted
    with pytest.raises(TypeError) as expected:
        setattr(_python_twin(), attr, bad)
    with pytest.raises(TypeError) as got:
        setattr(func, attr, bad)
    assert str(got.value) == str(expected.value)


@pytest.mark.parametrize("attr, value", [
    ("__defaults__", (7,)),
    ("__kwdefaults__", {"capture_type": None, "raise_errors": False}),
    ("__annotations__", {"return": int}),
])
def test_function_attribute_accepts_right_type(monkeypatch, attr, value):
    func = tp.singlet.__helptext__
    monkeypatch.setattr(func, attr, value)
    assert getattr(func, attr) is value


def test_new_defaults_are_used_by_calls(monkeypatch):
    obj = real_instance("singlet")
    monkeypatch.setattr(tp.singlet.__helptext__, "__defaults__", (3,))
    assert "exit_code=3" in str(inspect.signature(tp.singlet.__helptext__))
    with pytest.raises(SystemExit) as exited:
        obj.__helptext__(True)
    assert exited.value.code == 3
    monkeypatch.setattr(tp.singlet.__helptext__, "__defaults__", None)
    with pytest.raises(TypeError, match="exit_code"):
        obj.__helptext__(True)


def test_new_kwdefaults_are_used_by_calls(monkeypatch):
    init = tp.singlet.__init__
    fresh = dict(init.__kwdefaults__, reference=["--v"], skip=0)
    monkeypatch.setattr(init, "__kwdefaults__", fresh)
    assert "reference=['--v'], skip=0" in str(inspect.signature(tp.singlet))
    arg = tp.singlet("v", "--v")
    assert arg.reference == ["--v"]
    assert arg.__ispresent__ is True
    # The mapping read back is the one calls use.
    monkeypatch.setitem(init.__kwdefaults__, "reference", ["x", "--v"])
    assert tp.singlet("v", "--v").__index_in_ref__ == 1
    monkeypatch.setattr(init, "__kwdefaults__", None)
    with pytest.raises(TypeError, match="reference"):
        tp.singlet("v", "--v")
