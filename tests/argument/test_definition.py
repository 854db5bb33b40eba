"""Construction of a singlet: validation order, stored record, defaults."""

import pytest

from tamsel.exceptions import ParameterError

CAPTURES = ("auto", "single", "boolean")
MISSING = object()

# Every constructor parameter with a valid value, in the order they are checked.
VALID = {
    "name": "name",
    "notations": ("--name",),
    "capture": "single",
    "helptext": "",
    "required": False,
    "reference": ["prog"],
    "skip": 0,
    "auto_help": False,
    "help_notations": (),
    "application_name": "prog",
    "application_version": "1.0",
    "application_description": "",
}

# One bad value per parameter, same order, with the message it must produce.
BAD = [
    ("name", 5, ParameterError.__strerror__.format("name")),
    ("notations", (5,), ParameterError.__strerror__.format("notations")),
    ("capture", "Auto", ParameterError.__capturetyperror__.format(CAPTURES)),
    ("helptext", None, ParameterError.__strerror__.format("help-text")),
    ("required", 1, ParameterError.__boolerror__.format("required parameter")),
    ("reference", ["prog", 7], ParameterError.__iterablerror__.format("reference")),
    ("skip", "1", "skip parameter must be of type <class 'int'>."),
    ("auto_help", 1, "auto-help parameter must be of type <class 'bool'>."),
    ("help_notations", [None], ParameterError.__iterablerror__.format("help-notations")),
    ("application_name", None, ParameterError.__strerror__.format("application-name")),
    (
        "application_version",
        "1",
        "application-version provided is not in valid version format such as 1.0, 2.8.9, etc.",
    ),
    ("application_description", 0, ParameterError.__strerror__.format("application-description")),
]


def construct(parsers, cls=None, **overrides):
    params = dict(VALID, **overrides)
    cls = cls or parsers.singlet
    return cls(params.pop("name"), *params.pop("notations"), capture=params.pop("capture"), **params)


def raises_parameter_error(message, func, *args, **kwargs):
    with pytest.raises(ParameterError) as info:
        func(*args, **kwargs)
    assert info.value.args == (message,)


# --- validation -------------------------------------------------------------


@pytest.mark.parametrize("step", range(len(BAD)), ids=[b[0] for b in BAD])
def test_first_failing_step_wins(parsers, step):
    # Everything from this step on is bad; only this step may be reported.
    overrides = {param: value for param, value, _ in BAD[step:]}
    raises_parameter_error(BAD[step][2], construct, parsers, **overrides)


def test_bad_name_with_bad_capture_reports_name(parsers):
    raises_parameter_error(BAD[0][2], construct, parsers, name=None, capture="nope")


@pytest.mark.parametrize(
    "param, value",
    [
        ("name", None),
        ("name", b"name"),
        ("notations", ("--a", "-b", 5)),
        ("notations", (None,)),
        ("capture", None),
        ("capture", "boolean "),
        ("capture", "AUTO"),
        ("helptext", 5),
        ("required", 0),
        ("required", None),
        ("required", "yes"),
        ("reference", 5),
        ("reference", None),
        ("reference", [b"x"]),
        ("reference", ("a", None)),
        ("skip", 1.0),
        ("skip", None),
        ("auto_help", None),
        ("auto_help", "True"),
        ("help_notations", 5),
        ("help_notations", None),
        ("help_notations", ["-h", 1]),
        ("application_name", 5),
        ("application_version", ""),
        ("application_version", 2.0),
        ("application_version", None),
        ("application_version", "2"),
        ("application_description", None),
    ],
)
def test_each_bad_parameter_has_its_message(parsers, param, value):
    message = next(msg for name, _, msg in BAD if name == param)
    raises_parameter_error(message, construct, parsers, **{param: value})


@pytest.mark.parametrize(
    "overrides",
    [
        {"name": ""},
        {"notations": ("", "x y", "\N{SNOWMAN}")},
        {"notations": ()},
        {"capture": type("Capture", (str,), {})("boolean")},
        {"reference": "abc"},
        {"reference": ()},
        {"skip": True},
        {"skip": -3},
        {"help_notations": "-?"},
        {"application_version": "a.b"},
        {"application_version": "2.0"},
    ],
    ids=repr,
)
def test_unusual_but_valid_parameters(parsers, overrides):
    construct(parsers, **overrides)


def test_failed_construction_stores_nothing(parsers):
    fresh = parsers.singlet.__new__(parsers.singlet)
    with pytest.raises(ParameterError):
        fresh.__init__("name", "--name", reference=["--name"], skip=0, application_description=None)
    assert vars(fresh) == {}


def test_failed_reinitialisation_leaves_record_alone(parsers):
    arg = construct(parsers, reference=["--name", "x"])
    before = dict(vars(arg))
    with pytest.raises(ParameterError):
        arg.__init__("other", "--other", reference=["--other"], skip=0, application_version="9")
    assert vars(arg) == before


# --- stored record ----------------------------------------------------------


def test_record_holds_every_setting_in_order(parsers):
    help_notations = ["-?"]
    arg = parsers.singlet(
        "out",
        "--out",
        "-o",
        capture="single",
        helptext="where to write",
        required=False,
        default="a.txt",
        reference=["prog", "--out", "f"],
        skip=1,
        auto_help=False,
        help_notations=help_notations,
        application_name="tool",
        application_version="2.0",
        application_description="desc",
    )
    assert list(vars(arg).items()) == [
        ("name", "out"),
        ("notations", ("--out", "-o")),
        ("capture_type", "single"),
        ("helptext", "where to write"),
        ("default", "a.txt"),
        ("required", False),
        ("reference", ["--out", "f"]),
        ("auto_help", False),
        ("help_notations", ["-?"]),
        ("application_name", "tool"),
        ("application_version", "2.0"),
        ("application_description", "desc"),
        ("__ispresent__", True),
        ("__notation_in_ref__", "--out"),
        ("__index_in_ref__", 0),
    ]
    assert type(arg.notations) is tuple
    assert arg.help_notations is help_notations


@pytest.mark.parametrize(
    "capture, kwargs, expected",
    [
        ("boolean", {}, False),
        ("boolean", {"default": ...}, False),
        ("single", {}, MISSING),
        ("auto", {"default": ...}, MISSING),
        ("auto", {"default": None}, None),
        ("single", {"default": 0}, 0),
        ("boolean", {"default": "yes"}, "yes"),
        ("boolean", {"default": None}, None),
    ],
)
def test_default_rule(make, capture, kwargs, expected):
    arg = make("--x", capture=capture, **kwargs)
    assert getattr(arg, "default", MISSING) is expected


@pytest.mark.parametrize("capture", ["auto", "single", "boolean"])
def test_default_is_stored_as_given(make, capture):
    value = object()
    assert make("--x", capture=capture, default=value).default is value


@pytest.mark.parametrize(
    "capture, keys",
    [
        ("boolean", ["name", "notations", "capture_type", "helptext", "default", "required"]),
        ("auto", ["name", "notations", "capture_type", "helptext", "required"]),
    ],
)
def test_default_attribute_takes_its_place_in_the_record(make, capture, keys):
    assert list(vars(make("--x", capture=capture)))[: len(keys)] == keys


@pytest.mark.parametrize("help_notations", [(), [], ""], ids=["tuple", "list", "str"])
@pytest.mark.parametrize("auto_help", [False, True])
def test_empty_help_notations_fall_back(make, help_notations, auto_help):
    arg = make("--x", help_notations=help_notations, auto_help=auto_help)
    assert arg.help_notations == ("--help", "-h")


@pytest.mark.parametrize("help_notations", [["-?"], ("-?", "--aide"), "-?"], ids=repr)
def test_given_help_notations_are_kept_as_they_are(make, help_notations):
    assert make("--x", help_notations=help_notations).help_notations is help_notations


# --- one-shot iterators -----------------------------------------------------


def generate(*items):
    yield from items


@pytest.mark.parametrize("source", [iter, lambda items: generate(*items)], ids=["iterator", "generator"])
def test_one_shot_reference_is_kept_as_walked_items(parsers, source):
    arg = parsers.singlet("a", "-a", reference=source(["prog", "-a"]), skip=1)
    assert arg.reference == ("-a",)
    assert type(arg.reference) is tuple
    assert (arg.__present__, arg.__index__) == (True, 0)


@pytest.mark.parametrize("source", [iter, lambda items: generate(*items)], ids=["iterator", "generator"])
def test_one_shot_help_notations_are_kept_as_walked_items(make, source):
    arg = make("--x", help_notations=source(["-?", "--aide"]))
    assert arg.help_notations == ("-?", "--aide")
    assert type(arg.help_notations) is tuple


def test_exhausted_help_notations_iterator_falls_back(make):
    # The walked items are what counts, and there are none.
    assert make("--x", help_notations=iter([])).help_notations == ("--help", "-h")


# --- capture types of subclasses --------------------------------------------


def test_subclass_may_widen_capture_types(parsers):
    class Wide(parsers.singlet):
        __allowed_capture_types__ = ("auto", "single", "boolean", "many")

    assert construct(parsers, cls=Wide, capture="many").capture_type == "many"


@pytest.mark.parametrize("capture", ["auto", "boolean"])
def test_subclass_may_narrow_capture_types(parsers, capture):
    class Narrow(parsers.singlet):
        __allowed_capture_types__ = ("single",)

    message = ParameterError.__capturetyperror__.format(("single",))
    raises_parameter_error(message, construct, parsers, cls=Narrow, capture=capture)
    assert construct(parsers, cls=Narrow, capture="single").capture_type == "single"


def test_capture_types_are_read_from_the_object(parsers):
    arg = parsers.singlet.__new__(parsers.singlet)
    arg.__allowed_capture_types__ = ("odd",)
    arg.__init__("x", capture="odd", reference=[], skip=0)
    assert arg.capture_type == "odd"


# --- version format ---------------------------------------------------------


VERSIONS = [
    ("1.0", True),
    ("2.8.9", True),
    ("1.", True),
    (".5", True),
    ("rev.b", True),
    (".", True),
    ("1", False),
    ("", False),
    (1.0, False),
    (None, False),
    (b"1.0", False),
    (["1.0"], False),
]


@pytest.mark.parametrize("candidate, expected", VERSIONS, ids=repr)
def test_version_format_checker(parsers, make, candidate, expected):
    assert parsers.singlet.__version_format_checker__(candidate) is expected
    assert make("--x").__version_format_checker__(candidate) is expected
