"""Rules that ``singlet`` and ``singlets`` share, each class with its own
texts: the reference cut by ``skip``, the read-only guards, and the
square-bracket keys that are refused."""

import pytest

from tests.support.classes import KINDS, Kind, snapshot


def each_kind(values_of):
    """(kind, value) cases for every class, with readable ids."""
    return [pytest.param(kind, value, id=f"{kind.name}-{value!r}") for kind in KINDS for value in values_of(kind)]


BY_KIND = [pytest.param(kind, id=kind.name) for kind in KINDS]


# --- the reference, cut by skip ---------------------------------------------

SLICES = [
    (["prog", "--x"], 0, ["prog", "--x"]),
    (["prog", "--x"], 1, ["--x"]),
    (["prog", "--x"], True, ["--x"]),
    (["prog", "--x"], False, ["prog", "--x"]),
    (["a", "b", "c"], -1, ["c"]),
    (["prog", "-a", "-b"], -1, ["-b"]),
    (["a", "b", "c"], -5, ["a", "b", "c"]),
    (["a", "b"], 5, []),
    (["prog"], 5, []),
    (("a", "b", "c"), 1, ("b", "c")),
    (("prog", "-a"), 1, ("-a",)),
    ("abc", 1, "bc"),
    ("abc", 0, "abc"),
]


@pytest.mark.parametrize("reference, skip, expected", SLICES, ids=repr)
@pytest.mark.parametrize("kind", BY_KIND)
def test_reference_is_sliced_from_skip(parsers, kind: Kind, reference, skip, expected):
    obj = kind.located(parsers, reference, skip)
    assert obj.reference == expected
    assert type(obj.reference) is type(expected)


@pytest.mark.parametrize("kind", BY_KIND)
def test_reference_list_is_a_new_list(parsers, kind: Kind):
    given = ["--x", "a"]
    obj = kind.located(parsers, given, 0)
    given.append("b")
    assert obj.reference == ["--x", "a"]


# --- read-only guards -------------------------------------------------------


@pytest.mark.parametrize("kind", BY_KIND)
def test_readonly_guard_refuses_every_access(parsers, kind: Kind):
    obj = kind.build(parsers)
    with pytest.raises(AttributeError) as info:
        obj.__readonly__
    assert info.value.args == (kind.readonly_read,)
    with pytest.raises(AttributeError) as info:
        obj.__readonly__ = 1
    assert info.value.args == (kind.assignment,)
    with pytest.raises(AttributeError) as info:
        del obj.__readonly__
    assert info.value.args == (kind.deletion,)


@pytest.mark.parametrize("kind, prop", each_kind(lambda kind: kind.properties))
def test_properties_refuse_assignment_and_deletion(parsers, kind: Kind, prop):
    obj = kind.build(parsers)
    before = snapshot(obj)
    with pytest.raises(AttributeError) as info:
        setattr(obj, prop, kind.property_value(parsers))
    assert info.value.args == (kind.assignment,)
    with pytest.raises(AttributeError) as info:
        delattr(obj, prop)
    assert info.value.args == (kind.deletion,)
    assert snapshot(obj) == before


# --- square-bracket keys that are refused -----------------------------------


@pytest.mark.parametrize("kind, key", each_kind(lambda kind: kind.unknown_keys))
def test_read_of_an_unknown_key(parsers, kind: Kind, key):
    obj = kind.build(parsers)
    with pytest.raises(AttributeError) as info:
        obj[key]
    assert info.value.args == (kind.unknown_read(key),)


@pytest.mark.parametrize("kind, key", each_kind(lambda kind: kind.refused_write_keys))
def test_write_refused_for_key(parsers, kind: Kind, key):
    obj = kind.build(parsers)
    before = snapshot(obj)
    with pytest.raises(AttributeError) as info:
        obj[key] = True
    assert info.value.args == (kind.refused_write(key),)
    assert snapshot(obj) == before


@pytest.mark.parametrize("kind, key", each_kind(lambda kind: kind.delete_keys))
def test_delete_is_always_refused(parsers, kind: Kind, key):
    obj = kind.build(parsers)
    before = snapshot(obj)
    with pytest.raises(AttributeError) as info:
        del obj[key]
    assert info.value.args == (kind.refused_delete(key),)
    assert snapshot(obj) == before
