"""Read-only parse-state properties and the usage text of a singlet (their
guards against assignment are in tests/module/test_both_classes.py)."""

import pytest


@pytest.mark.parametrize(
    "reference, present, notation, index",
    [
        (["-n", "x"], True, "-n", 0),
        (["x"], False, "", -1),
        ([], False, "", -1),
        (["x", "--name", "y", "--name"], True, "--name", 1),
        (["-n", "--name"], True, "--name", 1),
    ],
)
def test_properties_show_the_scan(make, reference, present, notation, index):
    arg = make("--name", "-n", reference=reference)
    assert arg.__present__ is present
    assert arg.__notpresent__ is (not present)
    assert arg.__notation__ == notation
    assert arg.__index__ == index


@pytest.mark.parametrize("raw, present, notpresent", [("yes", "yes", False), ([], [], True), (0, 0, True)])
def test_presence_reads_the_stored_flag(make, raw, present, notpresent):
    arg = make("--name")
    arg.__ispresent__ = raw
    assert arg.__present__ == present
    assert arg.__notpresent__ is notpresent


def test_state_without_a_scan(parsers):
    arg = parsers.singlet.__new__(parsers.singlet)
    with pytest.raises(AttributeError):
        arg.__present__
    with pytest.raises(AttributeError):
        arg.__notpresent__
    assert arg.__notation__ == ""
    assert arg.__index__ == -1


@pytest.mark.parametrize(
    "capture, notations, usage",
    [
        ("boolean", (), "[  ]"),
        ("single", (), "[  ]"),
        ("auto", (), "[  ]"),
        ("boolean", ("--out",), "[ --out ]"),
        ("single", ("--out",), "[ --out [VALUE] ]"),
        ("auto", ("--out",), "[ --out [...] ]"),
        ("boolean", ("--name", "-n"), "[ [--name][-n] ]"),
        ("single", ("--name", "-n"), "[ [--name [VALUE]][-n [VALUE]] ]"),
        ("auto", ("--name", "-n"), "[ [--name [...]][-n [...]] ]"),
        ("single", ("-a", "-b", "-c"), "[ [-a [VALUE]][-b [VALUE]][-c [VALUE]] ]"),
    ],
)
def test_usage(make, capture, notations, usage):
    assert make(*notations, capture=capture).__usage__ == usage


@pytest.mark.parametrize(
    "notations, usage",
    [(("--out",), "[ --out [...] ]"), (("--name", "-n"), "[ [--name [...]][-n [...]] ]")],
)
def test_usage_of_unknown_capture_type_takes_the_multi_value_form(make, notations, usage):
    arg = make(*notations, capture="boolean")
    arg.capture_type = "many"
    assert arg.__usage__ == usage


def test_usage_follows_current_settings(make):
    arg = make("--out", capture="single")
    arg["notations"] = ["--out", "-o"]
    arg["capture-type"] = "boolean"
    assert arg.__usage__ == "[ [--out][-o] ]"


