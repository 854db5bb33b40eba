"""The error classes the parsers take from tamsel.exceptions."""

import string

import pytest

import tamsel.exceptions as exc

CLASSES = ["ParameterError", "ArgumentError", "ParseError"]
TEMPLATES = ["__strerror__", "__boolerror__", "__iterablerror__", "__capturetyperror__"]


@pytest.mark.parametrize("name", CLASSES)
def test_error_class_carries_one_message(name):
    cls = getattr(exc, name)
    assert issubclass(cls, Exception)
    with pytest.raises(cls) as raised:
        raise cls("went wrong")
    assert raised.value.args == ("went wrong",)
    assert str(raised.value) == "went wrong"


def test_error_classes_are_distinct():
    classes = [getattr(exc, n) for n in CLASSES]
    for cls in classes:
        assert [issubclass(cls, other) for other in classes].count(True) == 1


@pytest.mark.parametrize("name", TEMPLATES)
def test_parameter_error_template(name):
    template = getattr(exc.ParameterError, name)
    assert type(template) is str
    fields = [f for _, f, _, _ in string.Formatter().parse(template) if f is not None]
    assert fields == [""]
    marker = ("auto", "single", "boolean")
    assert str(marker) in template.format(marker)
    assert str(exc.ParameterError(template.format("name"))) == template.format("name")
