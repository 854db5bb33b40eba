"""Error classes raised by :mod:`tamsel.parsers`.

Each class is built with one positional argument, the message. The four
templates on :class:`ParameterError` each hold one ``{}`` placeholder that
the parser fills with the display name of the offending parameter (or, for
``__capturetyperror__``, with the tuple of accepted capture types).
"""


class ParameterError(Exception):
    """A constructor parameter is invalid."""

    __strerror__ = "{} parameter must be of type <class 'str'>."
    __boolerror__ = "{} must be of type <class 'bool'>."
    __iterablerror__ = "{} parameter must be an iterable of strings."
    __capturetyperror__ = "capture parameter must be one of {}."


class ArgumentError(Exception):
    """A mandatory argument is missing, or a group has no base argument."""


class ParseError(Exception):
    """A command line or an order cannot be parsed."""
