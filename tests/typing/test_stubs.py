"""The type information shipped with the package.

mypy's stubtest compares src/tamsel/parsers.pyi with the compiled module, but
it does not compare parameter names of dunder methods, and every operation of
this library is one; nor does it compare annotations. The agreement test
below covers both, and mypy itself checks the examples and the files of typed
usage beside this test (usage.py, cli_usage.py) in strict mode.
"""

import ast
import inspect
import pathlib
import subprocess
import sys
import typing

import pytest

import tamsel.parsers as tp

ROOT = pathlib.Path(__file__).resolve().parents[2]
STUB = ROOT / "src" / "tamsel" / "parsers.pyi"
USAGE = pathlib.Path(__file__).with_name("usage.py")


# --- mypy -------------------------------------------------------------------

@pytest.fixture(scope="module")
def mypy(tmp_path_factory):
    pytest.importorskip("mypy", reason="mypy is not installed (requirements/test.txt)")
    cache = tmp_path_factory.mktemp("mypy-cache")

    def run(*arguments, tool="mypy", cwd=ROOT):
        extra = ["--cache-dir", str(cache)] if tool == "mypy" else []
        return subprocess.run(
            [sys.executable, "-m", tool, *extra, *arguments],
            cwd=cwd, capture_output=True, text=True, timeout=600,
        )

    return run


@pytest.mark.slow
def test_stubtest(mypy, tmp_path):
    # Run outside the work tree so that only the installed package is seen.
    got = mypy("tamsel.parsers", "tamsel.exceptions", "tamsel.strict", "tamsel.completion",
               "tamsel._completion", "tamsel._tree", "tamsel.cli", "tamsel._cli",
               tool="mypy.stubtest", cwd=tmp_path)
    assert got.returncode == 0, got.stdout + got.stderr


@pytest.mark.slow
@pytest.mark.parametrize("target", ["examples", "tests/typing/usage.py", "tests/typing/cli_usage.py"])
def test_mypy_strict(mypy, target):
    got = mypy("--strict", "--warn-unreachable", target)
    assert got.returncode == 0, got.stdout + got.stderr


def test_installed_stub_is_the_source_stub():
    # The checks above read the installed copy; make sure it is this one.
    installed = pathlib.Path(tp.__file__).with_name("parsers.pyi")
    assert installed.read_text(encoding="utf-8") == STUB.read_text(encoding="utf-8")
    assert installed.with_name("py.typed").exists()


# --- the stub against the compiled classes -----------------------------------

KINDS = inspect.Parameter
UNSPECIFIED = object()  # a stub default written as ...


def stub_parameters(node):
    """(name, kind, default) for each parameter of a stub function.

    default is inspect.Parameter.empty for none, UNSPECIFIED for `...`, and
    otherwise the literal value written in the stub.
    """
    a = node.args
    positional = [(p, KINDS.POSITIONAL_ONLY) for p in a.posonlyargs]
    positional += [(p, KINDS.POSITIONAL_OR_KEYWORD) for p in a.args]
    defaults = [KINDS.empty] * (len(positional) - len(a.defaults)) + list(a.defaults)
    items = list(zip(positional, defaults, strict=True))
    if a.vararg:
        items.append(((a.vararg, KINDS.VAR_POSITIONAL), KINDS.empty))
    items += [((p, KINDS.KEYWORD_ONLY), d if d is not None else KINDS.empty)
              for p, d in zip(a.kwonlyargs, a.kw_defaults, strict=True)]
    if a.kwarg:
        items.append(((a.kwarg, KINDS.VAR_KEYWORD), KINDS.empty))
    result = []
    for (param, kind), default in items:
        if default is not KINDS.empty:
            default = ast.literal_eval(default)
            default = UNSPECIFIED if default is ... else default
        result.append((param.arg, kind, default))
    return result


def stub_functions():
    """(class, attribute, role) -> the stub's defs, in the order written.

    role is "method", "static", or "fget"/"fset"/"fdel" for properties.
    """
    functions = {}
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    for cls in (n for n in tree.body if isinstance(n, ast.ClassDef)):
        for node in (n for n in cls.body if isinstance(n, ast.FunctionDef)):
            role = "method"
            for decorator in node.decorator_list:
                text = ast.unparse(decorator)
                if text == "property":
                    role = "fget"
                elif text.endswith((".setter", ".deleter")):
                    role = "fset" if text.endswith(".setter") else "fdel"
                elif text == "staticmethod":
                    role = "static"
            functions.setdefault((cls.name, node.name, role), []).append(node)
    return functions


STUB_FUNCTIONS = stub_functions()


def runtime_function(cls_name, attr, role):
    raw = vars(getattr(tp, cls_name))[attr]
    if role == "method":
        return raw
    if role == "static":
        return raw.__func__
    return getattr(raw, role)


def test_every_operation_is_in_the_stub():
    expected = set()
    for cls_name in ("singlet", "singlets"):
        for attr, value in vars(getattr(tp, cls_name)).items():
            if isinstance(value, property):
                expected |= {(cls_name, attr, role) for role in ("fget", "fset", "fdel")}
            elif isinstance(value, staticmethod):
                expected.add((cls_name, attr, "static"))
            elif callable(value) and not isinstance(value, type):
                expected.add((cls_name, attr, "method"))
    assert set(STUB_FUNCTIONS) == expected


def test_every_class_operation_and_property_has_a_docstring():
    # Editors show these on hover; the compiled objects carry none. The
    # first definition of an overloaded operation, and the getter of a
    # property, hold its docstring.
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    missing = [cls.name for cls in tree.body
               if isinstance(cls, ast.ClassDef) and not ast.get_docstring(cls)]
    missing += [".".join(key) for key, nodes in STUB_FUNCTIONS.items()
                if key[2] not in ("fset", "fdel") and not ast.get_docstring(nodes[0])]
    assert missing == []


@pytest.mark.parametrize("key", sorted(STUB_FUNCTIONS), ids=".".join)
def test_parameters(key):
    runtime = [(p.name, p.kind, p.default)
               for p in inspect.signature(runtime_function(*key)).parameters.values()]
    names = [name for name, _, _ in runtime]
    overloads = [stub_parameters(node) for node in STUB_FUNCTIONS[key]]
    if len(overloads) == 1:
        # One definition: the same parameters, kinds and defaults.
        (stub,) = overloads
        assert [(n, k) for n, k, _ in stub] == [(n, k) for n, k, _ in runtime]
        for (_, _, want), (name, _, got) in zip(runtime, stub, strict=True):
            assert (got is KINDS.empty) == (want is KINDS.empty), name
            assert got is UNSPECIFIED or got == want, name
        return
    # Overloads may each leave out a parameter that has a default, or demand
    # one that has; together they cover all parameters, in runtime order.
    by_name = {name: (kind, default) for name, kind, default in runtime}
    covered = set()
    for stub in overloads:
        assert [n for n, _, _ in stub] == [n for n in names if n in {s[0] for s in stub}]
        for name, kind, got in stub:
            want_kind, want = by_name[name]
            assert kind == want_kind, name
            assert got is KINDS.empty or want is not KINDS.empty, name
            assert got in (KINDS.empty, UNSPECIFIED) or got == want, name
        covered |= {n for n, _, _ in stub}
        for name in set(names) - {n for n, _, _ in stub}:
            kind, default = by_name[name]
            assert default is not KINDS.empty or kind in (
                KINDS.VAR_POSITIONAL, KINDS.VAR_KEYWORD), name
    assert covered == set(names)


def normal(annotation):
    """Reads `singlet[Any]` as `singlet`, and None as NoneType."""
    if annotation is None:
        return type(None)
    origin, args = typing.get_origin(annotation), typing.get_args(annotation)
    if origin is tp.singlet and args == (typing.Any,):
        return tp.singlet
    if origin is typing.Union:
        return typing.Union[tuple(normal(a) for a in args)]  # noqa: UP007 - compared with typing.Union objects
    return annotation


@pytest.mark.parametrize("key", [
    key for key in sorted(STUB_FUNCTIONS)
    if "return" in runtime_function(*key).__annotations__
], ids=".".join)
def test_return_annotation(key):
    function = runtime_function(*key)
    want = typing.get_type_hints(function, globalns=vars(tp))["return"]
    # Overloads go from the narrowest case to the general one, which is the
    # one the compiled function declares.
    written = STUB_FUNCTIONS[key][-1].returns
    names = {**vars(typing), "singlet": tp.singlet, "singlets": tp.singlets,
             "default": tp.default}
    got = eval(compile(ast.Expression(written), str(STUB), "eval"), names)
    assert normal(got) == normal(want)
