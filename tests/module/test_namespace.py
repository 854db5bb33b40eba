"""What an import of tamsel.parsers binds, and how it fails."""

import json
import shutil
import sys
import textwrap
import typing

import pytest

import tamsel.exceptions

PUBLISHED = ["typing", "shutil", "sys", "ParameterError", "ArgumentError",
             "ParseError", "default", "singlet", "singlets"]


def test_namespace_in_binding_order(run_python):
    # Checked on a fresh import: evaluating an annotation against the
    # module's globals later on lets the host add __builtins__ to them.
    # A module object fresh from the import machinery, before any statement
    # of ours runs, shows exactly what the host adds on its own.
    result = run_python("""
        import importlib.util, json
        import tamsel.parsers as p
        fresh = importlib.util.module_from_spec(p.__spec__)
        print(json.dumps([list(vars(fresh)), list(vars(p)), p.__doc__,
                          p.__name__, hasattr(p, "__all__")]))
    """)
    assert result.returncode == 0, result.stderr
    machinery, names, doc, name, has_all = json.loads(result.stdout)
    assert names == machinery + PUBLISHED
    assert doc is None
    assert name == "tamsel.parsers"
    assert has_all is False


def test_bound_objects(parsers):
    assert parsers.typing is typing
    assert parsers.shutil is shutil
    assert parsers.sys is sys
    assert parsers.ParameterError is tamsel.exceptions.ParameterError
    assert parsers.ArgumentError is tamsel.exceptions.ArgumentError
    assert parsers.ParseError is tamsel.exceptions.ParseError


def test_default_type_variable(parsers):
    tv = parsers.default
    assert isinstance(tv, typing.TypeVar)
    assert tv.__name__ == "default"
    assert tv.__bound__ is None
    assert tv.__constraints__ == ()
    assert tv.__covariant__ is False
    assert tv.__contravariant__ is False
    assert repr(tv) == repr(typing.TypeVar("default"))


# --- sys.argv at import ----------------------------------------------------

def _json_lines(result):
    assert result.returncode == 0, result.stderr
    return [json.loads(line) for line in result.stdout.splitlines()]


def test_defaults_are_the_import_time_argv_list(run_python):
    result = run_python("""
        import json, sys
        argv = sys.argv
        first = argv[0]
        import tamsel.parsers as p
        kw = p.singlet.__init__.__kwdefaults__
        d = p.singlets.__init__.__defaults__
        print(json.dumps([kw["reference"] is argv, d[2] is argv,
                          kw["application_name"] is first, d[6] is first]))
    """, argv=["--x"])
    assert _json_lines(result) == [[True, True, True, True]]


def test_defaults_follow_the_list_not_the_name(run_python):
    result = run_python("""
        import json, sys
        import tamsel.parsers as p

        def seen():
            a = p.singlet("a", "--late", skip=0)
            g = p.singlets("g", skip=0)
            print(json.dumps([a.reference, a.__ispresent__, g.reference,
                              a.application_name, g.application_name]))

        sys.argv.append("--late")
        seen()
        sys.argv = ["other", "--late", "--new"]
        seen()
    """, argv=["--x"])
    first, second = _json_lines(result)
    assert first[0] == first[2] == first[0][:1] + ["--x", "--late"]
    assert first[1] is True
    # Rebinding the name changes nothing: the import-time list stays in use.
    assert second == first
    assert first[3] == first[4] == first[0][0]


def test_reimport_reads_argv_again_and_builds_new_classes(run_python):
    result = run_python("""
        import json, sys
        import tamsel.parsers as old
        del sys.modules["tamsel.parsers"]
        sys.argv = ["prog2", "--v", "val"]
        import tamsel.parsers as new
        a = new.singlet("v", "--v", capture="single")
        print(json.dumps([
            new is not old,
            new.singlet is not old.singlet,
            new.singlets is not old.singlets,
            new.default is not old.default,
            new.singlet.__init__ is not old.singlet.__init__,
            new.singlet.__init__.__kwdefaults__ is not old.singlet.__init__.__kwdefaults__,
            new.singlet.__init__.__kwdefaults__["reference"] is sys.argv,
            old.singlet.__init__.__kwdefaults__["reference"] is not sys.argv,
            isinstance(a, new.singlet),
            not isinstance(a, old.singlet),
            a.__parse__(a),
            new.singlet.__init__.__kwdefaults__["application_name"],
            new.singlets.__init__.__defaults__[6],
            sys.modules["tamsel.parsers"] is new,
        ]))
    """)
    [checks] = _json_lines(result)
    assert checks == [True] * 10 + ["val", "prog2", "prog2", True]


# --- failed imports ----------------------------------------------------------

FAILURE_CHECK = """
    import json, sys, types
    {setup}
    def attempt(statement):
        try:
            exec(statement, {{}})
        except BaseException as e:
            return [type(e).__name__, str(e)]
        return None
    host = attempt({host!r})
    ours = attempt("import tamsel.parsers")
    left = "tamsel.parsers" in sys.modules
    {fix}
    import tamsel.parsers as p
    a = p.singlet("a", "--a", capture="single", reference=["--a", "1"], skip=0)
    print(json.dumps([host, ours, left, a.__parse__(a)]))
"""

STAND_IN = """
    import tamsel
    real = __import__("tamsel.exceptions").exceptions
    stub = types.ModuleType("tamsel.exceptions")
    for n in {names!r}:
        setattr(stub, n, getattr(real, n))
    sys.modules["tamsel.exceptions"] = stub
"""

FROM_IMPORT = "from tamsel.exceptions import ParameterError, ArgumentError, ParseError"
RESTORE = 'sys.modules["tamsel.exceptions"] = real'


def _failure_case(setup, host, fix):
    def indent(block):
        return textwrap.dedent(block).strip().replace("\n", "\n    ")
    return FAILURE_CHECK.format(setup=indent(setup), host=host, fix=indent(fix))


EXCEPTION_NAMES = ("ParameterError", "ArgumentError", "ParseError")
NO_EXCEPTIONS_MODULE = """
    import tamsel.exceptions as real
    sys.modules["tamsel.exceptions"] = None
"""
NO_ARGV = """
    saved = sys.argv
    sys.argv = []
"""
NO_SHUTIL = """
    import tamsel.exceptions as real
    saved_shutil = sys.modules.pop("shutil", None)
    sys.modules["shutil"] = None
    sys.modules["tamsel.exceptions"] = None
"""
SHUTIL_BACK = """
    sys.modules["tamsel.exceptions"] = real
    del sys.modules["shutil"]
    if saved_shutil is not None:
        sys.modules["shutil"] = saved_shutil
"""


def _lacking(missing):
    names = [n for n in EXCEPTION_NAMES if n != missing]
    return pytest.param(
        STAND_IN.format(names=names), FROM_IMPORT, RESTORE,
        lambda host, ours: ours is not None and ours[0] == "ImportError" and f"'{missing}'" in ours[1],
        id=f"exceptions module lacking {missing}")


# Each case breaks what the import needs, runs the same statement the
# module runs first (``host``) and then the import itself, and repairs the
# damage. The import must fail exactly as the host's statement did, leave
# no half-made module behind, and succeed once repaired; ``check`` says
# which failure it had to be.
FAILED_IMPORTS = [
    *(_lacking(missing) for missing in EXCEPTION_NAMES),
    pytest.param(NO_EXCEPTIONS_MODULE, FROM_IMPORT, RESTORE,
                 lambda host, ours: ours is not None and host is not None,
                 id="exceptions module not importable"),
    pytest.param(NO_ARGV, "import sys; sys.argv[0]", "sys.argv = saved",
                 lambda host, ours: host[0] == "IndexError", id="empty argv"),
    # The exceptions are imported before argv is read.
    pytest.param(NO_EXCEPTIONS_MODULE + NO_ARGV, FROM_IMPORT, RESTORE + "; sys.argv = saved",
                 lambda host, ours: ours[0] != "IndexError", id="no exceptions module and empty argv"),
    # The host's modules are imported first of all.
    pytest.param(NO_SHUTIL, "import shutil", SHUTIL_BACK,
                 lambda host, ours: "shutil" in ours[1], id="no shutil and no exceptions module"),
]


@pytest.mark.parametrize("setup, host_statement, fix, check", FAILED_IMPORTS)
def test_failed_import(run_python, setup, host_statement, fix, check):
    result = run_python(_failure_case(setup, host_statement, fix))
    host, ours, left, parsed = _json_lines(result)[0]
    assert check(host, ours), (host, ours)
    assert ours == host
    assert left is False
    assert parsed == "1"
