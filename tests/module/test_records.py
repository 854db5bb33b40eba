"""Instance records of arguments and groups as the host sees them."""

import pytest

SETTINGS = ["name", "notations", "capture_type", "helptext", "default",
            "required", "reference", "auto_help", "help_notations",
            "application_name", "application_version",
            "application_description"]
SCAN = ["__ispresent__", "__notation_in_ref__", "__index_in_ref__"]
GROUP = ["name", "parent", "helptext", "reference", "collection", "base",
         "__ispresent__", "auto_help", "help_notations", "application_name",
         "application_version", "application_description"]


@pytest.fixture
def make(parsers):
    def build(*args, **kwargs):
        kwargs.setdefault("reference", [])
        kwargs.setdefault("skip", 0)
        return parsers.singlet(*args, **kwargs)
    return build


def without(names, *drop):
    return [n for n in names if n not in drop]


@pytest.mark.parametrize("args, kwargs, keys", [
    (("a",), {}, without(SETTINGS, "default") + SCAN[:1]),
    (("a", "--a"), {"capture": "single"}, without(SETTINGS, "default") + SCAN[:1]),
    (("a", "--a"), {"capture": "boolean"}, SETTINGS + SCAN[:1]),
    (("a", "--a"), {"default": None}, SETTINGS + SCAN[:1]),
    (("a", "--a"), {"reference": ["--a"]}, without(SETTINGS, "default") + SCAN),
    (("a", "--a"), {"reference": ["--a"], "capture": "boolean"}, SETTINGS + SCAN),
], ids=["bare", "single", "boolean", "default-none", "present", "present-boolean"])
def test_singlet_record_store_order(make, args, kwargs, keys):
    assert list(vars(make(*args, **kwargs))) == keys


def test_singlet_record_values(make):
    arg = make("out", "--out", "-o", capture="single", helptext="where",
               required=True, default="x.txt", reference=["prog", "a", "-o", "-o"],
               skip=1, auto_help=True, help_notations=["-?"],
               application_name="tool", application_version="2.1",
               application_description="Tool.")
    assert vars(arg) == {
        "name": "out", "notations": ("--out", "-o"), "capture_type": "single",
        "helptext": "where", "default": "x.txt", "required": True,
        "reference": ["a", "-o", "-o"], "auto_help": True,
        "help_notations": ["-?"], "application_name": "tool",
        "application_version": "2.1", "application_description": "Tool.",
        "__ispresent__": True, "__notation_in_ref__": "-o",
        "__index_in_ref__": 1,
    }


def test_argument_without_notations(make):
    arg = make("a", reference=["a", "--a"])
    assert arg.notations == ()
    assert arg.__ispresent__ is False
    assert not hasattr(arg, "__notation_in_ref__")
    assert not hasattr(arg, "__index_in_ref__")


@pytest.mark.parametrize("capture", ["auto", "single"])
def test_valued_argument_without_default_has_none(make, capture):
    assert not hasattr(make("a", "--a", capture=capture), "default")


def test_boolean_argument_defaults_to_false(make):
    assert make("a", "--a", capture="boolean").default is False


def test_default_none_is_stored(make):
    arg = make("a", "--a", default=None)
    assert "default" in vars(arg)
    assert arg.default is None


def test_reference_is_cut_by_skip(make):
    given = ["prog", "--a"]
    arg = make("a", "--a", reference=given, skip=1)
    assert arg.reference == ["--a"]
    assert arg.reference is not given
    assert given == ["prog", "--a"]


def test_direct_assignment_is_plain(make):
    # Only item writes rescan; a plain attribute write just stores.
    arg = make("a", "--a")
    arg.reference = ["--a"]
    assert arg.reference == ["--a"]
    assert arg.__ispresent__ is False
    del arg.helptext
    assert "helptext" not in vars(arg)


def test_new_group_record(parsers):
    group = parsers.singlets("g", reference=["prog", "--a"])
    assert list(vars(group)) == GROUP
    assert group.collection == {}
    assert type(group.collection) is dict
    assert group.base is None
    assert group.__ispresent__ is False
    assert group.parent is None
    assert group.reference == ["--a"]
    assert group.help_notations == ()


def test_group_record_values(parsers):
    parent = parsers.singlets("root", reference=[], skip=0)
    group = parsers.singlets("g", parent, "group help", ["x", "y"], 0, True,
                             ["-?"], "tool", "3.0", "Tool.")
    assert vars(group) == {
        "name": "g", "parent": parent, "helptext": "group help",
        "reference": ["x", "y"], "collection": {}, "base": None,
        "__ispresent__": False, "auto_help": True, "help_notations": ["-?"],
        "application_name": "tool", "application_version": "3.0",
        "application_description": "Tool.",
    }


def test_groups_do_not_share_collections(parsers):
    one = parsers.singlets("a", reference=[], skip=0)
    two = parsers.singlets("b", reference=[], skip=0)
    assert one.collection is not two.collection
