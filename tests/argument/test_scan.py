"""The presence scan: where an argument stands and whether it must."""

import pytest

import pyref.parsers
import tamsel.parsers
from tamsel.exceptions import ArgumentError


@pytest.mark.parametrize(
    "tokens, notation, index, value",
    [
        (["-n", "x", "--name", "y"], "--name", 2, "y"),  # order of notations wins
        (["x", "--name", "y", "--name", "z"], "--name", 1, "y"),  # first occurrence
        (["-n", "x", "-n", "z"], "-n", 0, "x"),
    ],
)
def test_scan_locates_the_argument(make, tokens, notation, index, value):
    arg = make("--name", "-n", capture="single", reference=tokens)
    assert (arg.__present__, arg.__notation__, arg.__index__) == (True, notation, index)
    assert arg.__parse__(arg) == value


def test_rescan_clears_the_old_position(make):
    arg = make("--name", reference=["--name"])
    arg.reference = ["x"]
    assert arg.__partial__() is None
    assert arg.__ispresent__ is False
    assert "__notation_in_ref__" not in vars(arg)
    assert "__index_in_ref__" not in vars(arg)


@pytest.mark.parametrize(
    "notations, message",
    [
        (("--name", "-n"), "Any one of ('--name', '-n') is a mandatory argument in this context!"),
        (("--name",), "Any one of ('--name',) is a mandatory argument in this context!"),
        ((), "Any one of () is a mandatory argument in this context!"),
    ],
)
def test_missing_required_argument(make, notations, message):
    with pytest.raises(ArgumentError) as info:
        make(*notations, required=True, reference=["x"])
    assert info.value.args == (message,)


@pytest.mark.parametrize(
    "settings, tokens",
    [
        ({"default": None}, ["x"]),
        ({"default": "d"}, []),
        ({"capture": "boolean"}, ["x"]),  # gets False as default first
        ({}, ["--name"]),
    ],
    ids=["default-none", "default", "boolean", "present"],
)
def test_required_argument_satisfied(make, settings, tokens):
    make("--name", required=True, reference=tokens, **settings)


@pytest.mark.parametrize(
    "raise_error, raises", [(False, False), (0, False), (None, False), (True, True), ("yes", True)]
)
def test_raise_error_switches_the_required_check(make, raise_error, raises):
    arg = make("--name", reference=["x"])
    arg.required = True
    if raises:
        with pytest.raises(ArgumentError):
            arg.__partial__(raise_error)
    else:
        assert arg.__partial__(raise_error) is None


def test_required_check_comes_after_the_new_state(make):
    arg = make("--name", reference=["--name"])
    arg.required = True
    arg.reference = ["x"]
    with pytest.raises(ArgumentError):
        arg.__partial__()
    assert (arg.__present__, arg.__notation__, arg.__index__) == (False, "", -1)


def test_scan_gives_a_flag_its_default(make):
    arg = make("--name", reference=[])
    assert not hasattr(arg, "default")
    arg.capture_type = "boolean"
    arg.__partial__()
    assert arg.default is False


def test_scan_keeps_an_existing_default(make):
    arg = make("--name", capture="boolean", default="keep", reference=[])
    arg.__partial__()
    assert arg.default == "keep"


def test_flag_default_survives_capture_change(make):
    arg = make("--name", capture="boolean", reference=[])
    arg["capture-type"] = "single"
    assert arg.default is False


def test_scan_errors_pass_through(make):
    arg = make("--name", reference=[])
    arg.reference = {"--name"}  # membership works, positions do not
    with pytest.raises(AttributeError):
        arg.__partial__()


@pytest.mark.parametrize("module", [tamsel.parsers, pyref.parsers], ids=["extension", "reference"])
def test_failing_index_keeps_what_was_stored_before_it(module):
    # `in` finds the notation but `index` fails: the presence and the notation
    # were stored before the position was asked for, as the scan orders them.
    class Odd(list):
        def index(self, *args):
            raise LookupError("no index")

    a = module.singlet("a", "-q", reference=[], skip=0)
    a.reference = Odd(["-a"])
    a.notations = ("-a",)
    with pytest.raises(LookupError):
        a.__partial__()
    assert a.__ispresent__ is True
    assert a.__notation_in_ref__ == "-a" and not hasattr(a, "__index_in_ref__")
