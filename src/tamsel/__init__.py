"""Command-line argument parsing for CPython, written in C++ over the C API.

The classes `singlet` and `singlets` are in :mod:`tamsel.parsers`, the errors
they raise in :mod:`tamsel.exceptions`.
"""

# Type checkers take the first branch. At run time the version is read on
# first access, so that importing tamsel.parsers pays nothing for it; the
# build writes it into _version.py.
TYPE_CHECKING = False
if TYPE_CHECKING:
    __version__: str
else:

    def __getattr__(name: str) -> str:
        if name == "__version__":
            from tamsel._version import __version__ as version

            globals()["__version__"] = version
            return version
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
