"""The two static searches over reference objects."""

import pytest

TOKENS = ["-a", "x", "-b", "y", "z", "-c"]


@pytest.fixture
def args(make):
    """Present arguments at 0, 2 and 5 of one list, and an absent one."""
    return {
        "a": make("-a", name="a", reference=TOKENS),
        "b": make("-b", "--bee", name="b", reference=TOKENS),
        "c": make("-c", name="c", reference=TOKENS),
        "d": make("-d", name="d", reference=TOKENS),
    }


@pytest.fixture
def group(parsers):
    def build(*members):
        # Members go straight into the collection: the searches must not
        # depend on how a group was filled.
        grp = parsers.singlets("g", reference=list(TOKENS), skip=0)
        for number, member in enumerate(members):
            grp.collection[f"m{number}"] = member
        return grp

    return build


def resolve(shape, args, group):
    """Turn a nested description into reference objects: a name is an
    argument, a list is a group of such things, anything else stays."""
    if isinstance(shape, str) and shape in args:
        return args[shape]
    if isinstance(shape, list):
        return group(*(resolve(item, args, group) for item in shape))
    return shape


@pytest.mark.parametrize(
    "refs, value, expected",
    [
        ((), "-a", False),
        (("a",), "-a", True),
        (("a",), "--a", False),
        (("a",), "-", False),
        (("b",), "--bee", True),  # a notation need not be the one found
        (("d",), "-d", False),  # absent arguments do not count
        (("d", "c"), "-c", True),
        (("-a", None, 5), "-a", False),
        (([],), "-a", False),
        ((["d"],), "-d", False),
        ((["d", "a"],), "-a", True),
        (([[["c"]]],), "-c", True),
        (([[["d"]]], "x"), "-d", False),
    ],
)
def test_value_search(parsers, args, group, refs, value, expected):
    objects = [resolve(shape, args, group) for shape in refs]
    assert parsers.singlet.__value_in_reference__(*objects, value=value) is expected


def test_value_search_on_an_instance(args):
    a = args["a"]
    assert a.__value_in_reference__(a, value="-a") is True


def test_value_search_stops_at_first_hit(parsers, args):
    class Broken(parsers.singlet):
        armed = False

        @property
        def __present__(self):
            if self.armed:
                raise LookupError("read")
            return False

    broken = Broken("q", "-q", reference=[], skip=0)
    broken.armed = True
    assert parsers.singlet.__value_in_reference__(args["a"], broken, value="-a") is True
    with pytest.raises(LookupError):
        parsers.singlet.__value_in_reference__(broken, args["a"], value="-a")


def test_value_search_does_not_read_notations_of_absent_argument(parsers, args):
    class Refusing:
        def __contains__(self, item):
            raise LookupError("read")

        def __iter__(self):
            raise LookupError("read")

    args["d"].notations = Refusing()
    assert parsers.singlet.__value_in_reference__(args["d"], value="-d") is False


@pytest.mark.parametrize(
    "refs, index, expected",
    [
        ((), -1, ()),
        (("a", "b", "c"), 2, (5,)),  # strictly greater: b itself is out
        (("a", "b", "c"), -1, (0, 2, 5)),
        (("a", "b", "c"), 5, ()),
        (("c", "a"), -1, (5, 0)),  # visiting order, not sorted
        (("d",), -1, ()),
        (("x", None, 3, "a"), -1, (0,)),
        (("a", "a"), -1, (0, 0)),  # no duplicate test for direct arguments
        ((["a"], "a"), -1, (0, 0)),
        (("a", ["a"]), -1, (0,)),  # a group adds only new indices
        ((["a", "a"],), -1, (0,)),
        (([],), -1, ()),
        ((["d"],), -1, ()),
        ((["b", ["c", "a"]],), -1, (2, 5, 0)),  # depth first, in member order
        ((["b", ["c", "a"]],), 0, (2, 5)),
        (([[["c"]]], "b"), 1, (5, 2)),
    ],
)
def test_index_search(parsers, args, group, refs, index, expected):
    objects = [resolve(shape, args, group) for shape in refs]
    result = parsers.singlet.__indices_of_reference__(*objects, index_to_check=index)
    assert type(result) is tuple
    assert result == expected


def test_index_search_on_an_instance(args):
    a, c = args["a"], args["c"]
    assert a.__indices_of_reference__(a, c, index_to_check=0) == (5,)
