"""Group construction, item access through square brackets and the base property.

The rules both classes share (skip, read-only guards, refused keys) are
tested once for both in tests/module/test_both_classes.py."""

import pytest

from tamsel.exceptions import ParameterError

STR = ParameterError.__strerror__.format
ITER = ParameterError.__iterablerror__.format
VERSION_MSG = (
    "application-version provided is not in valid version format "
    "such as 1.0, 2.8.9, etc."
)
PARENT_MSG = "parent parameter must be of the type 'singlets' or None."

VALID = dict(
    name="g",
    parent=None,
    helptext="",
    reference=[],
    skip=0,
    auto_help=False,
    help_notations=(),
    application_name="app",
    application_version="1.0",
    application_description="",
)

# Validation order; parent comes last although it is the second parameter.
STEPS = [
    ("name", 5, STR("name")),
    ("helptext", None, STR("help-text")),
    ("reference", ["ok", 3], ITER("reference")),
    ("skip", "1", "skip parameter must be of type <class 'int'>."),
    ("auto_help", 1, "auto-help parameter must be of type <class 'bool'>."),
    ("help_notations", ("-h", None), ITER("help-notations")),
    ("application_name", b"app", STR("application-name")),
    ("application_version", "2", VERSION_MSG),
    ("application_description", 0, STR("application-description")),
    ("parent", 5, PARENT_MSG),
]


@pytest.mark.parametrize(
    "first", range(len(STEPS)), ids=[step[0] for step in STEPS]
)
def test_constructor_reports_first_failing_step(parsers, first):
    # Every later parameter is broken too: only the earliest may be reported.
    kwargs = dict(VALID)
    for key, bad, _ in STEPS[first:]:
        kwargs[key] = bad
    with pytest.raises(ParameterError) as err:
        parsers.singlets(**kwargs)
    assert err.value.args == (STEPS[first][2],)


@pytest.mark.parametrize(
    "key, bad, message",
    [
        ("reference", 5, ITER("reference")),
        ("reference", None, ITER("reference")),
        ("help_notations", 5, ITER("help-notations")),
        ("help_notations", [b"-h"], ITER("help-notations")),
        ("skip", 1.0, "skip parameter must be of type <class 'int'>."),
        ("skip", None, "skip parameter must be of type <class 'int'>."),
        ("auto_help", None, "auto-help parameter must be of type <class 'bool'>."),
        ("application_version", 2.0, VERSION_MSG),
        ("application_version", "", VERSION_MSG),
        ("parent", "g", PARENT_MSG),
    ],
)
def test_constructor_rejects(parsers, key, bad, message):
    with pytest.raises(ParameterError) as err:
        parsers.singlets(**{**VALID, key: bad})
    assert err.value.args == (message,)


def test_parent_must_be_a_group_not_an_argument(parsers):
    arg = parsers.singlet("x", reference=[], skip=0)
    with pytest.raises(ParameterError) as err:
        parsers.singlets(**{**VALID, "parent": arg})
    assert err.value.args == (PARENT_MSG,)


def test_parent_may_be_a_subclass_instance(parsers):
    class Sub(parsers.singlets):
        pass

    parent = Sub("p", reference=[], skip=0)
    assert parsers.singlets(**{**VALID, "parent": parent}).parent is parent


@pytest.mark.parametrize(
    "key, value",
    [
        ("help_notations", "-h"),  # a str is an iterable of strs
        ("reference", "abc"),
        ("application_version", "rev.b"),
        ("application_version", "1."),
        ("skip", True),
        ("name", ""),
    ],
)
def test_constructor_accepts(parsers, key, value):
    parsers.singlets(**{**VALID, key: value})


def test_record_is_stored_in_order(parsers):
    parent = parsers.singlets("p", reference=[], skip=0)
    g = parsers.singlets(
        "g", parent, "help", ["prog", "-a"], 1, True, ["-?"], "tool", "2.0", "desc"
    )
    assert list(vars(g).items()) == [
        ("name", "g"),
        ("parent", parent),
        ("helptext", "help"),
        ("reference", ["-a"]),
        ("collection", {}),
        ("base", None),
        ("__ispresent__", False),
        ("auto_help", True),
        ("help_notations", ["-?"]),
        ("application_name", "tool"),
        ("application_version", "2.0"),
        ("application_description", "desc"),
    ]


def test_empty_help_notations_have_no_fallback(parsers):
    g = parsers.singlets("g", reference=[], skip=0, application_name="a")
    assert g.help_notations == ()


def test_new_groups_do_not_share_a_collection(parsers):
    a = parsers.singlets("a", reference=[], skip=0)
    b = parsers.singlets("b", reference=[], skip=0)
    assert a.collection is not b.collection


@pytest.mark.parametrize(
    "field, make",
    [
        ("reference", lambda: iter(["prog", "-a", "-b"])),
        ("reference", lambda: (t for t in ["prog", "-a", "-b"])),
        ("help_notations", lambda: iter(["prog", "-a", "-b"])),
    ],
)
def test_one_shot_iterators_are_kept_as_the_items_walked(parsers, field, make):
    # The validation walks a one-shot iterator; storing it afterwards would
    # keep an exhausted object, so the walked items are kept instead.
    g = parsers.singlets("g", skip=1, **{field: make()})
    if field == "reference":
        assert g.reference == ("-a", "-b")
    else:
        assert g.help_notations == ("prog", "-a", "-b")


@pytest.mark.parametrize("key", ["reference", "help-notations"])
def test_one_shot_iterator_item_writes_keep_the_items(parsers, key):
    g = parsers.singlets("g", reference=["x"], skip=0)
    g[key] = iter(["-a", "-b"])
    assert g[key] == ("-a", "-b")


@pytest.mark.parametrize("key", ["reference", "help-notations"])
def test_reiterable_item_writes_store_the_same_object(parsers, key):
    g = parsers.singlets("g", reference=["x"], skip=0)
    value = ["-a", "-b"]
    g[key] = value
    assert g[key] is value


def test_defaults_come_from_the_command_line(run_python):
    proc = run_python(
        """
        import tamsel.parsers as p
        g = p.singlets('g')
        print(g.reference, g.application_name, g.parent, repr(g.helptext),
              g.auto_help, g.help_notations, g.application_version,
              repr(g.application_description))
        """,
        argv=("one", "-t"),
    )
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout == "['one', '-t'] -c None '' False () 1.0 ''\n"


# ---------------------------------------------------------------- item read

READ_KEYS = [
    ("name", "name"),
    ("parent", "parent"),
    ("helptext", "helptext"),
    ("reference", "reference"),
    ("auto-help", "auto_help"),
    ("help-notations", "help_notations"),
    ("application-name", "application_name"),
    ("application-version", "application_version"),
    ("application-description", "application_description"),
    ("collection", "collection"),
]


@pytest.fixture
def full_group(parsers):
    parent = parsers.singlets("p", reference=[], skip=0)
    return parsers.singlets(
        "g", parent, "help", ["-a"], 0, True, ["-?"], "tool", "2.0", "desc"
    )


@pytest.mark.parametrize("key, attr", READ_KEYS)
def test_item_read_returns_the_attribute_itself(full_group, key, attr):
    assert full_group[key] is getattr(full_group, attr)


def test_item_read_of_a_missing_attribute_is_none(full_group):
    del full_group.helptext
    assert full_group["helptext"] is None


def test_collection_item_is_the_live_dict(parsers, make_group):
    g = make_group(argv=["-v"])
    arg = parsers.singlet("v", "-v", capture="boolean", reference=["-v"], skip=0)
    g["collection"]["v"] = arg
    assert g.collection == {"v": arg}
    assert g.__object__("v") is arg


@pytest.mark.parametrize("present", [False, True])
def test_present_items_follow_the_presence_state(make_group, present):
    g = make_group()
    g.__ispresent__ = present
    assert g["present"] is present
    assert g["notpresent"] is (not present)


def test_fresh_group_items(make_group):
    g = make_group()
    assert (g["present"], g["notpresent"], g["base"]) == (False, True, None)


def test_base_item_reads_the_base_argument(make_group):
    g = make_group(argv=["run"])
    g.__singlet__("run", "run", base=True, capture="boolean")
    assert g["base"] is g.collection["run"]
    assert g.__base__ is g.collection["run"]


def test_keys_are_compared_by_value(make_group):
    class Key(str):
        pass

    g = make_group("grp")
    assert g[Key("name")] == "grp"
    g[Key("helptext")] = "changed"
    assert g.helptext == "changed"


# --------------------------------------------------------------- item write

@pytest.mark.parametrize(
    "key, value, message",
    [
        ("name", 5, "name of the singlets collection must be of type <class 'str'>."),
        ("parent", 5, "parent of a singlets object can only be another singlets object, or None."),
        ("helptext", None, "help-text of singlets object must be of type <class 'str'>."),
        ("reference", 5, "reference attribute of singlets object must be an iterable of strings."),
        ("reference", ["a", 1], "reference attribute of singlets object must be an iterable of strings."),
        ("auto-help", 1, "auto-help attribute expects a bool value."),
        ("help-notations", [None], "help-notations attribute expects an iterable of strings."),
        ("help-notations", 5, "help-notations attribute expects an iterable of strings."),
        ("application-name", None, "application-name attribute expects a string value."),
        ("application-version", 2.0, "application-version expects a string value which is in valid version format."),
        ("application-version", "2", "application-version expects a string value which is in valid version format."),
        ("application-description", 1, "application-description attribute expects a string value."),
        ("base", "x", "base attribute expects a singlet object."),
    ],
)
def test_item_write_rejects_value(make_group, key, value, message):
    g = make_group()
    before = dict(vars(g))
    with pytest.raises(AttributeError) as err:
        g[key] = value
    assert err.value.args == (message,)
    assert vars(g) == before


def test_base_write_rejects_a_group(make_group):
    g = make_group()
    with pytest.raises(AttributeError) as err:
        g["base"] = make_group("other")
    assert err.value.args == ("base attribute expects a singlet object.",)
    assert g.collection == {} and g.base is None


@pytest.mark.parametrize(
    "key, attr, value",
    [
        ("name", "name", "renamed"),
        ("parent", "parent", None),
        ("helptext", "helptext", "text"),
        ("reference", "reference", ["x", "y"]),
        ("reference", "reference", "abc"),
        ("auto-help", "auto_help", False),
        ("help-notations", "help_notations", []),
        ("help-notations", "help_notations", "-h"),
        ("application-name", "application_name", "other"),
        ("application-version", "application_version", "a.b"),
        ("application-description", "application_description", "d"),
    ],
)
def test_item_write_stores_the_value_unchanged(full_group, key, attr, value):
    full_group[key] = value
    assert getattr(full_group, attr) is value


def test_parent_write_accepts_a_group(full_group, make_group):
    other = make_group("other")
    full_group["parent"] = other
    assert full_group.parent is other


def test_reference_write_is_not_cut_nor_handed_to_members(parsers):
    g = parsers.singlets("g", reference=["prog", "-v"], skip=1)
    g.__singlet__("v", "-v", capture="boolean")
    g["reference"] = ["prog", "-w"]
    assert g.reference == ["prog", "-w"]
    assert g.collection["v"].reference == ["-v"]


def test_item_write_leaves_presence_alone(make_group):
    g = make_group(argv=["run"])
    g.__singlet__("run", "run", base=True, capture="boolean")
    g["reference"] = []
    assert g["present"] is True


# --------------------------------------------------------------- base write

@pytest.fixture
def argument(parsers):
    def make(name, *notations, argv=()):
        return parsers.singlet(
            name, *notations, capture="boolean", reference=list(argv), skip=0
        )

    return make


def test_base_write_on_a_group_without_base(make_group, argument):
    g = make_group()
    g.__singlet__("m", "-m")
    new = argument("run", "run")
    g["base"] = new
    assert g.base == "run"
    assert g.collection == {"m": g.collection["m"], "run": new}
    assert g["base"] is new


def test_base_write_replaces_the_old_base_entry(make_group, argument):
    g = make_group(argv=["old"])
    g.__singlet__("old", "old", base=True, capture="boolean")
    g.__singlet__("m", "-m")
    new = argument("new", "new")
    g["base"] = new
    assert list(g.collection) == ["m", "new"]
    assert g.collection["new"] is new
    assert g.base == "new"
    # Presence is only ever set by registering a base argument.
    assert g["present"] is True


def test_base_write_replaces_a_member_of_the_same_name(make_group, argument):
    g = make_group()
    g.__singlet__("m", "-m")
    g.__singlet__("n", "-n")
    new = argument("m", "-x", argv=["-x"])
    g["base"] = new
    assert list(g.collection) == ["m", "n"]
    assert g.collection["m"] is new
    assert g["present"] is False


def test_base_write_uses_the_argument_name_not_the_old_key(make_group, argument):
    g = make_group()
    g.__singlet__("old", "old", base=True, capture="boolean")
    g.collection["old"].name = "moved"
    new = argument("new", "new")
    g["base"] = new
    assert list(g.collection) == ["new"]


# ------------------------------------------------------------ base property

def test_base_property_follows_the_base_name(make_group):
    g = make_group()
    assert g.__base__ is None
    g.__singlet__("a", "-a")
    g.__singlet__("b", "-b")
    g.base = "b"
    assert g.__base__ is g.collection["b"]
