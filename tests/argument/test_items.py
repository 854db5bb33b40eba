"""Square-bracket access to a singlet and its text form (the keys it refuses
are in tests/module/test_both_classes.py)."""

import pytest

from tamsel.exceptions import ArgumentError
from tests.support.classes import SINGLET_SETTING_KEYS as SETTING_KEYS, SINGLET_STATE_KEYS as STATE_KEYS


@pytest.fixture
def arg(make):
    """A single-valued argument found under its second notation."""
    return make(
        "--name",
        "-n",
        capture="single",
        helptext="the name",
        reference=["-n", "x"],
        help_notations=["-?"],
        application_name="prog",
        application_version="1.0",
        application_description="desc",
    )


def attribute(key):
    return key.replace("-", "_")


def state(obj):
    return obj.__present__, obj.__notation__, obj.__index__


# --- reading ----------------------------------------------------------------


@pytest.mark.parametrize(
    "key, expected",
    [
        ("name", "name"),
        ("notations", ("--name", "-n")),
        ("capture-type", "single"),
        ("helptext", "the name"),
        ("default", None),
        ("required", False),
        ("reference", ["-n", "x"]),
        ("auto-help", False),
        ("help-notations", ["-?"]),
        ("application-name", "prog"),
        ("application-version", "1.0"),
        ("application-description", "desc"),
        ("present", True),
        ("notation", "-n"),
        ("notpresent", False),
        ("index", 0),
    ],
)
def test_read_every_key(arg, key, expected):
    assert arg[key] == expected


def test_keys_are_the_class_vocabulary(parsers):
    assert parsers.singlet.__attrs__ == tuple(SETTING_KEYS + STATE_KEYS)


@pytest.mark.parametrize("key", SETTING_KEYS)
def test_setting_keys_read_the_live_attribute(arg, key):
    marker = object()
    setattr(arg, attribute(key), marker)
    assert arg[key] is marker


def test_state_keys_of_an_absent_argument(make):
    arg = make("--name", reference=["x"])
    assert [arg[key] for key in STATE_KEYS] == [False, "", True, -1]


def test_keys_match_by_value(arg):
    key = type("Key", (str,), {})("capture-type")
    assert arg[key] == "single"


# --- writing ----------------------------------------------------------------


@pytest.mark.parametrize(
    "key, value, message",
    [
        ("name", 5, "name attribute must be of type <class 'str'>."),
        ("notations", "--name", "notations attribute must be an iterable of strings."),
        ("notations", ["-a", 5], "notations attribute must be an iterable of strings."),
        ("notations", 5, "notations attribute must be an iterable of strings."),
        ("capture-type", "Auto", "capture-type must be any one of 'auto', 'single' or 'boolean'."),
        ("capture-type", None, "capture-type must be any one of 'auto', 'single' or 'boolean'."),
        ("helptext", 5, "helptext attribute must be of type <class 'str'>."),
        ("required", 1, "required attribute must of type <class 'bool'>."),
        ("reference", "abc", "reference attribute must be an iterable of strings."),
        ("reference", ["-n", None], "reference attribute must be an iterable of strings."),
        ("reference", 5, "reference attribute must be an iterable of strings."),
        ("auto-help", 1, "auto-help attribute must be of type <class 'bool'>."),
        ("help-notations", "-h", "help-notations must be an iterable of strings."),
        ("help-notations", [None], "help-notations must be an iterable of strings."),
        ("help-notations", 5, "help-notations must be an iterable of strings."),
        ("application-name", None, "application-name attribute must be of type <class 'str'>."),
        (
            "application-version",
            "2",
            "application-version attribute must be of type <class 'str'> and in valid version format.",
        ),
        (
            "application-version",
            2.0,
            "application-version attribute must be of type <class 'str'> and in valid version format.",
        ),
        (
            "application-description",
            None,
            "application-description attribute must be of type <class 'str'>.",
        ),
    ],
)
def test_write_rejects_bad_value(arg, key, value, message):
    before = dict(vars(arg))
    with pytest.raises(AttributeError) as info:
        arg[key] = value
    assert info.value.args == (message,)
    assert vars(arg) == before


@pytest.mark.parametrize(
    "key, value",
    [
        ("name", "other"),
        ("notations", ["-n", "--other"]),
        ("capture-type", "auto"),
        ("helptext", "changed"),
        ("default", object()),
        ("default", None),
        ("required", True),
        ("reference", ["-n", "y"]),
        ("auto-help", True),
        ("help-notations", ["--aide"]),
        ("application-name", "tool"),
        ("application-version", "3."),
        ("application-description", "other"),
    ],
    ids=lambda v: v if isinstance(v, str) else type(v).__name__,
)
def test_write_stores_the_value_itself(arg, key, value):
    arg[key] = value
    assert getattr(arg, attribute(key)) is value


def test_write_applies_no_skip_and_no_fallback(arg):
    reference, help_notations = ["prog", "-n"], []
    arg["reference"] = reference
    arg["help-notations"] = help_notations
    assert arg.reference is reference
    assert arg.help_notations is help_notations
    assert arg["help-notations"] == []
    assert state(arg) == (True, "-n", 1)


def test_capture_type_write_ignores_class_capture_types(parsers):
    class Wide(parsers.singlet):
        __allowed_capture_types__ = ("auto", "single", "boolean", "many")

    class Narrow(parsers.singlet):
        __allowed_capture_types__ = ("single",)

    wide = Wide("x", reference=[], skip=0)
    with pytest.raises(AttributeError) as info:
        wide["capture-type"] = "many"
    assert info.value.args == ("capture-type must be any one of 'auto', 'single' or 'boolean'.",)
    narrow = Narrow("x", capture="single", reference=[], skip=0)
    narrow["capture-type"] = "boolean"
    assert narrow.capture_type == "boolean"


def test_version_write_asks_the_object(parsers):
    class Lenient(parsers.singlet):
        __version_format_checker__ = staticmethod(lambda candidate: True)

    arg = Lenient("x", reference=[], skip=0)
    arg["application-version"] = "2"
    assert arg.application_version == "2"


# --- writes re-run the scan -------------------------------------------------


@pytest.mark.parametrize(
    "key, value",
    [
        ("name", "name"),
        ("notations", ("--name", "-n")),
        ("capture-type", "single"),
        ("helptext", ""),
        ("default", "d"),
        ("required", False),
        ("reference", ["x", "--name"]),
        ("auto-help", False),
        ("help-notations", ["-?"]),
        ("application-name", "prog"),
        ("application-version", "1.0"),
        ("application-description", ""),
    ],
)
def test_every_write_rescans(arg, key, value):
    # Direct assignment recomputes nothing, so the state is stale until the write.
    arg.reference = ["x", "--name"]
    assert state(arg) == (True, "-n", 0)
    arg[key] = value
    assert state(arg) == (True, "--name", 1)


@pytest.mark.parametrize(
    "key, value, expected",
    [
        ("reference", ["a", "--name", "-n"], (True, "--name", 1)),
        ("reference", ["x"], (False, "", -1)),
        ("notations", ("x",), (True, "x", 1)),
        ("notations", (), (False, "", -1)),
    ],
)
def test_state_follows_written_value(arg, key, value, expected):
    arg[key] = value
    assert state(arg) == expected
    assert hasattr(arg, "__notation_in_ref__") is expected[0]


def test_boolean_capture_write_gives_default(arg):
    arg["capture-type"] = "boolean"
    assert arg.default is False


def test_required_write_error_keeps_the_value(make):
    arg = make("--name", reference=["x"])
    with pytest.raises(ArgumentError) as info:
        arg["required"] = True
    assert info.value.args == ("Any one of ('--name',) is a mandatory argument in this context!",)
    assert arg.required is True


def test_reference_write_error_keeps_the_value_and_new_state(make):
    arg = make("--name", "-n", required=True, reference=["-n", "x"])
    new = ["x"]
    with pytest.raises(ArgumentError) as info:
        arg["reference"] = new
    assert info.value.args == ("Any one of ('--name', '-n') is a mandatory argument in this context!",)
    assert arg.reference is new
    assert state(arg) == (False, "", -1)


def test_default_none_write_lifts_the_requirement(make):
    arg = make("--name", required=True, reference=["--name"])
    arg["default"] = None
    arg["reference"] = []
    assert arg.__notpresent__ is True


# --- one-shot iterators -----------------------------------------------------


def generate(*items):
    yield from items


@pytest.mark.parametrize("key", ["notations", "reference", "help-notations"])
@pytest.mark.parametrize("source", [iter, lambda items: generate(*items)], ids=["iterator", "generator"])
def test_one_shot_write_is_kept_as_walked_items(arg, key, source):
    arg[key] = source(["-n", "y"])
    assert getattr(arg, attribute(key)) == ("-n", "y")
    assert type(getattr(arg, attribute(key))) is tuple
    assert arg.__present__ is True


def test_one_shot_writes_feed_the_scan(arg):
    arg["reference"] = iter(["a", "b", "-z"])
    arg["notations"] = generate("--zed", "-z")
    assert state(arg) == (True, "-z", 2)


# --- text form --------------------------------------------------------------


@pytest.mark.parametrize(
    "notations, text",
    [
        (("--name", "-n"), "singlet(--name, -n)"),
        (("-x",), "singlet(-x)"),
        ((), "singlet()"),
        (("a b", "'q'"), "singlet(a b, 'q')"),
    ],
)
def test_text_form(make, notations, text):
    arg = make(*notations)
    assert str(arg) == text
    assert repr(arg) == text


def test_text_form_follows_notations_write(arg):
    arg["notations"] = ["-z"]
    assert str(arg) == "singlet(-z)"


def test_repr_follows_overridden_str(parsers):
    class Named(parsers.singlet):
        def __str__(self):
            return "custom"

    assert repr(Named("x", "-x", reference=[], skip=0)) == "custom"
