"""Hostile objects: their errors must surface unchanged, never crash."""

import pytest

from tamsel.exceptions import ParseError
from tests.support.hostile import Halfway, Unprintable, UnprintableStr, broken_generator


class Touchy(str):
    """A str that refuses to be compared."""

    def __eq__(self, other):
        raise LookupError("compared")

    __hash__ = str.__hash__


# --- comparison and iteration -----------------------------------------------


def test_failing_comparison_in_the_list_propagates(make):
    with pytest.raises(LookupError, match="compared"):
        make("--name", reference=["x", Touchy("--name")])


def test_failing_comparison_on_reference_write_keeps_the_value(make):
    arg = make("--name", reference=["--name"])
    new = [Touchy("y")]
    with pytest.raises(LookupError, match="compared"):
        arg["reference"] = new
    assert arg.reference is new  # stored before the scan ran


def test_failing_comparison_in_value_search_propagates(parsers, make):
    arg = make("--name", reference=["--name"])
    with pytest.raises(LookupError, match="compared"):
        parsers.singlet.__value_in_reference__(arg, value=Touchy("-x"))


# Re-iterable, or one-shot; either way the walk fails after the first item.
WALKS_THAT_BREAK = [
    pytest.param(lambda: Halfway(["--name", "x"], 1, exc=LookupError("walk")), id="re-iterable"),
    pytest.param(lambda: broken_generator("--name", LookupError("walk")), id="generator"),
]


@pytest.mark.parametrize("param", ["reference", "help_notations"])
@pytest.mark.parametrize("source", WALKS_THAT_BREAK)
def test_walk_failing_in_constructor_stores_nothing(parsers, param, source):
    arg = parsers.singlet.__new__(parsers.singlet)
    settings = {"reference": ["--name"], "skip": 0, param: source()}
    with pytest.raises(LookupError, match="walk"):
        arg.__init__("name", "--name", **settings)
    assert vars(arg) == {}


@pytest.mark.parametrize("key", ["notations", "reference", "help-notations"])
@pytest.mark.parametrize("source", WALKS_THAT_BREAK)
def test_walk_failing_in_item_write_stores_nothing(make, key, source):
    arg = make("--name", reference=["--name", "x"])
    before = dict(vars(arg))
    with pytest.raises(LookupError, match="walk"):
        arg[key] = source()
    assert vars(arg) == before


# --- text conversion --------------------------------------------------------


def test_failing_notation_text_in_usage_propagates(make):
    arg = make(UnprintableStr("--name"), "-n", capture="single")
    with pytest.raises(ValueError, match="format"):
        arg.__usage__


def test_single_notation_usage_needs_no_conversion(make):
    assert make(UnprintableStr("--name"), capture="single").__usage__ == "[ --name [VALUE] ]"


def test_failing_notation_text_in_help_propagates(make, stdout_of):
    arg = make(UnprintableStr("--name"), "-n")
    with pytest.raises(ValueError, match="format"):
        stdout_of(arg.__helptext__, False)


def test_failing_notation_text_in_parse_message_propagates(make):
    arg = make(UnprintableStr("--name"), capture="single", reference=["--name"])
    with pytest.raises(ValueError, match="str"):
        arg.__parse__(arg)


def test_failing_notation_text_in_required_message_propagates(make):
    with pytest.raises(ValueError, match="repr"):
        make(UnprintableStr("--name"), required=True, reference=[])


def test_failing_key_text_on_read_propagates(make):
    with pytest.raises(ValueError, match="format"):
        make("--name")[Unprintable()]


def test_failing_key_text_on_write_propagates(make):
    arg = make("--name")
    with pytest.raises(ValueError, match="format"):
        arg[Unprintable()] = 1


# --- argument list access ---------------------------------------------------


class Tokens:
    """A minimal argument list whose item access fails as told."""

    def __init__(self, items, error):
        self.items, self.error = list(items), error

    def __iter__(self):
        return iter(self.items)

    def __len__(self):
        return len(self.items)

    def __contains__(self, item):
        return item in self.items

    def index(self, item):
        return self.items.index(item)

    def __getitem__(self, position):
        raise self.error


def test_only_a_missing_token_means_no_value(make):
    arg = make("--name", capture="single", reference=["--name", "x"])
    arg.reference = Tokens(["--name", "x"], IndexError("past the end"))
    with pytest.raises(ParseError, match="^'--name' expects a value.$"):
        arg.__parse__(arg)
    arg.reference = Tokens(["--name", "x"], LookupError("other"))
    with pytest.raises(LookupError, match="other"):
        arg.__parse__(arg)
