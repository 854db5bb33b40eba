"""Turning a located singlet into its value."""

import pytest

from tamsel.exceptions import ParseError


class Fails:
    """Expected ParseError with this message."""

    def __init__(self, message):
        self.message = message

    def __repr__(self):
        return f"Fails({self.message!r})"


def value_error(notation):
    return Fails(f"'{notation}' expects a value.")


def atleast_error(notation):
    return Fails(f"'{notation}' expects atleast one value.")


@pytest.fixture
def scenario(make):
    """The argument under test plus the other arguments on the same tokens;
    returns the argument and the reference objects (itself first)."""

    def build(tokens, notations, capture, others=(), **settings):
        subject = make(*notations, capture=capture, reference=tokens, **settings)
        rest = [make(notation, name=notation, reference=tokens) for notation in others]
        return subject, (subject, *rest)

    return build


def check(parse, expected):
    if isinstance(expected, Fails):
        with pytest.raises(ParseError) as info:
            parse()
        assert info.value.args == (expected.message,)
    else:
        assert parse() == expected


SINGLE = [
    (["--name", "x"], ("--name",), (), "x"),
    (["--name", "-5"], ("--name",), (), "-5"),
    (["--name", ""], ("--name",), (), ""),
    (["a", "--name", "b", "c"], ("--name",), (), "b"),
    (["--name", "--other"], ("--name",), (), "--other"),  # not a reference object
    (["--name", "--other", "v"], ("--name",), ("--other",), value_error("--name")),
    (["--name"], ("--name",), (), value_error("--name")),
    (["--name", "-n"], ("--name", "-n"), (), value_error("--name")),
    (["-n", "x"], ("--name", "-n"), (), "x"),
    (["-n"], ("--name", "-n"), (), value_error("-n")),
    (["--name", "x", "--name", "y"], ("--name",), (), "x"),
    (["--name", "--name"], ("--name",), (), value_error("--name")),
]

AUTO = [
    (["--files", "a", "b", "--out", "c"], ("--files",), ("--out",), ("a", "b")),
    (["--files", "a", "--out", "c"], ("--files",), ("--out",), "a"),
    (["--files", "--out", "c"], ("--files",), ("--out",), atleast_error("--files")),
    (["--files"], ("--files",), (), atleast_error("--files")),
    (["--files", "a", "b"], ("--files",), (), ("a", "b")),
    (["--files", "a", "-x", "b"], ("--files",), (), ("a", "-x", "b")),
    (["--out", "o", "--files", "a", "b"], ("--files",), ("--out",), ("a", "b")),
    (["--files", "a", "--out", "b", "--more", "c"], ("--files",), ("--more", "--out"), "a"),
    (["--files", "a", "--files", "b"], ("--files",), (), ("a", "--files", "b")),
    (["-f", "a", "b"], ("--files", "-f"), (), ("a", "b")),
    (["-f", "a", "-f", "b"], ("--files", "-f"), (), ("a", "-f", "b")),
    (["x", "-f"], ("--files", "-f"), (), atleast_error("-f")),
]


@pytest.mark.parametrize("tokens, notations, others, expected", SINGLE)
def test_single(scenario, tokens, notations, others, expected):
    arg, refs = scenario(tokens, notations, "single", others)
    check(lambda: arg.__parse__(*refs), expected)


@pytest.mark.parametrize("raise_errors", [False, 0, ""])
@pytest.mark.parametrize(
    "tokens, notations, others", [case[:3] for case in SINGLE if isinstance(case[3], Fails)]
)
def test_single_without_errors_gives_none(scenario, tokens, notations, others, raise_errors):
    arg, refs = scenario(tokens, notations, "single", others)
    assert arg.__parse__(*refs, raise_errors=raise_errors) is None


@pytest.mark.parametrize("tokens, notations, others, expected", AUTO)
def test_auto(scenario, tokens, notations, others, expected):
    arg, refs = scenario(tokens, notations, "auto", others)
    check(lambda: arg.__parse__(*refs), expected)


@pytest.mark.parametrize("tokens, notations, others, expected", AUTO)
def test_auto_ignores_reference_object_order(scenario, tokens, notations, others, expected):
    arg, refs = scenario(tokens, notations, "auto", others)
    check(lambda: arg.__parse__(*reversed(refs)), expected)


@pytest.mark.parametrize(
    "tokens, expected",
    [(["--files"], atleast_error("--files")), (["--files", "--out"], atleast_error("--files"))],
)
def test_auto_missing_values_raise_even_without_errors(scenario, tokens, expected):
    arg, refs = scenario(tokens, ("--files",), "auto", ("--out",))
    check(lambda: arg.__parse__(*refs, raise_errors=False), expected)


def test_boundaries_inside_groups(parsers, make):
    tokens = ["--files", "a", "b", "--out", "c"]
    arg = make("--files", reference=tokens)
    group = parsers.singlets("g", reference=list(tokens), skip=0)
    group.__singlets__("inner")
    group.collection["inner"].__singlet__("out", "--out", capture="single")
    assert arg.__parse__(arg, group) == ("a", "b")


# --- no reference objects ---------------------------------------------------


@pytest.mark.parametrize("capture", ["single", "auto"])
def test_no_reference_objects_is_an_error(make, capture):
    arg = make("--x", capture=capture, reference=["--x", "v"])
    with pytest.raises(ParseError) as info:
        arg.__parse__()
    assert info.value.args == (f"a reference is required for parsing capture-type='{capture}'.",)


def test_single_without_reference_objects_or_errors_gives_none(make):
    assert make("--x", capture="single", reference=["--x", "v"]).__parse__(raise_errors=False) is None


@pytest.mark.parametrize(
    "tokens, expected",
    [
        (["--x", "v"], "v"),
        (["--x", "v", "--y", "w"], ("v", "--y", "w")),
        (["--x"], atleast_error("--x")),
    ],
)
def test_auto_without_reference_objects_or_errors_reads_to_the_end(make, tokens, expected):
    arg = make("--x", "--y", capture="auto", reference=tokens)
    check(lambda: arg.__parse__(raise_errors=False), expected)


@pytest.mark.parametrize("capture", ["single", "auto", "boolean"])
def test_absent_argument_needs_no_reference_objects(make, capture):
    assert make("--x", capture=capture, default="d", reference=[]).__parse__() == "d"


def test_present_flag_needs_no_reference_objects(make):
    assert make("--x", capture="boolean", reference=["--x"]).__parse__() is True


# --- defaults and flags -----------------------------------------------------


MISSING = object()


@pytest.mark.parametrize(
    "capture, default, expected",
    [
        ("boolean", MISSING, False),
        ("boolean", "no", "no"),
        ("single", MISSING, None),
        ("single", None, None),
        ("auto", MISSING, None),
        ("auto", "d", "d"),
    ],
)
def test_absent_gives_default(make, capture, default, expected):
    settings = {} if default is MISSING else {"default": default}
    arg = make("--x", capture=capture, reference=["y"], **settings)
    assert arg.__parse__(arg) is expected


def test_absent_gives_the_default_object_itself(make):
    value = object()
    arg = make("--x", capture="single", default=value, reference=[])
    assert arg.__parse__(arg) is value
    assert arg.__parse__(capture_type="nonsense") is value


@pytest.mark.parametrize("default", [MISSING, "no"])
def test_present_flag_is_true(make, default):
    settings = {} if default is MISSING else {"default": default}
    arg = make("-v", capture="boolean", reference=["x", "-v", "y"], **settings)
    assert arg.__parse__(arg) is True


# --- capture type override --------------------------------------------------


@pytest.mark.parametrize(
    "own, override, expected",
    [
        ("auto", "single", "a"),
        ("single", "auto", ("a", "b")),
        ("boolean", "single", "a"),
        ("single", "boolean", True),
        ("single", None, "a"),
        ("auto", "nonsense", None),
    ],
)
def test_capture_type_override(make, own, override, expected):
    arg = make("--x", capture=own, reference=["--x", "a", "b"])
    assert arg.__parse__(arg, capture_type=override) == expected
    assert arg.capture_type == own


def test_unknown_stored_capture_type_gives_none(make):
    arg = make("--x", reference=["--x", "a"])
    arg.capture_type = "many"
    assert arg.__parse__(arg) is None
    assert arg.__parse__() is None


# --- kinds of argument list -------------------------------------------------


@pytest.mark.parametrize(
    "capture, reference, expected",
    [
        ("auto", "pxyz", "yz"),  # a str stays a str, even with several values
        ("auto", "pxy", "y"),
        ("single", "pxyz", "y"),
        ("auto", "px", atleast_error("x")),
        ("auto", ("p", "x", "a", "b"), ("a", "b")),
        ("auto", ("p", "x", "a"), "a"),
    ],
)
def test_other_kinds_of_list(parsers, capture, reference, expected):
    arg = parsers.singlet("n", "x", capture=capture, reference=reference, skip=1)
    check(lambda: arg.__parse__(arg), expected)


def test_str_list_without_reference_objects(parsers):
    arg = parsers.singlet("n", "x", capture="auto", reference="pxyz", skip=1)
    assert arg.__parse__(raise_errors=False) == "yz"


def test_parse_reads_the_current_list(make):
    arg = make("--x", capture="single", reference=["--x", "a"])
    arg.reference = ["--x", "changed"]
    assert arg.__parse__(arg) == "changed"


def outcome(arg):
    try:
        return arg.__parse__(arg)
    except ParseError as exc:
        return exc.args


@pytest.mark.parametrize("tokens", [["--x", "a", "b"], ["--x"]])
def test_parse_changes_nothing(make, tokens):
    arg = make("--x", reference=tokens)
    before = dict(vars(arg))
    assert outcome(arg) == outcome(arg)
    assert vars(arg) == before
