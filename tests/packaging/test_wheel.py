"""The distributions: build them, install the wheel in a clean environment.

One `python -m build` makes the sdist and then the wheel from it, compiling
the extension once (up to a minute; build requirements come from the
package index). The wheel is installed, with nothing else, into a new
virtual environment, and the example programs must behave there exactly as
they do with the package under test. Set TAMSEL_SKIP_WHEEL=1 to skip.
"""

import os
import pathlib
import subprocess
import sys
import sysconfig
import tarfile
import zipfile

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

pytestmark = pytest.mark.skipif(
    os.environ.get("TAMSEL_SKIP_WHEEL") == "1", reason="TAMSEL_SKIP_WHEEL=1")


def run(*command, cwd=None, timeout=120):
    return subprocess.run(
        [str(part) for part in command], cwd=cwd, capture_output=True, text=True,
        stdin=subprocess.DEVNULL, timeout=timeout,
        env=dict(os.environ, COLUMNS="80", LINES="24"),
    )


@pytest.fixture(scope="module")
def dist(tmp_path_factory):
    pytest.importorskip("build", reason="the build front end is not installed "
                                        "(requirements/test.txt)")
    out = tmp_path_factory.mktemp("dist")
    got = run(sys.executable, "-m", "build", "--outdir", out, ROOT, timeout=1800)
    assert got.returncode == 0, (got.stdout + got.stderr)[-8000:]
    return out


@pytest.fixture(scope="module")
def python(dist, tmp_path_factory):
    """The interpreter of a fresh virtual environment holding only the wheel."""
    where = tmp_path_factory.mktemp("clean") / "venv"
    got = run(sys.executable, "-m", "venv", where)
    assert got.returncode == 0, got.stderr
    interpreter = where / "bin" / "python"
    got = run(interpreter, "-m", "pip", "install", "--disable-pip-version-check",
              "--no-index", "--only-binary", ":all:", "--find-links", dist,
              "tamsel-parsers", timeout=300)
    assert got.returncode == 0, got.stdout + got.stderr
    return interpreter


def test_distributions(dist):
    (sdist,) = dist.glob("*.tar.gz")
    (wheel,) = dist.glob("*.whl")
    tag = sysconfig.get_config_var("SOABI")
    with zipfile.ZipFile(wheel) as archive:
        package = {name for name in archive.namelist() if name.startswith("tamsel/")}
    assert package == {
        "tamsel/__init__.py", "tamsel/_version.py", "tamsel/exceptions.py", "tamsel/parsers.pyi",
        "tamsel/py.typed", f"tamsel/parsers.{tag}.so",
    }
    with tarfile.open(sdist) as archive:
        names = {name.partition("/")[2] for name in archive.getnames()}
    assert {"pyproject.toml", "CMakeLists.txt", "README.md", "LICENSE", "docs/package.md",
            "src/tamsel/parsers.pyi", "src/tamsel/py.typed",
            "parsers/module/module.cpp", "examples/archive.py"} <= names
    assert not {name for name in names if name.startswith(("build/", ".venv/"))}


def test_the_wheel_is_what_gets_imported(python, tmp_path):
    got = run(python, "-c", "import tamsel.parsers as p; print(p.__file__)", cwd=tmp_path)
    assert got.returncode == 0, got.stderr
    assert pathlib.Path(got.stdout.strip()).is_relative_to(python.parents[1])


@pytest.mark.parametrize("arguments", [
    ["archive.py", "create", "-o", "backup.tar", "--files", "notes.txt", "todo.txt", "-v"],
    ["archive.py", "--verbose", "--help"],
    ["count.py", "--files", ROOT / "examples" / "data" / "poem.txt"],
    ["search.py", "--for", "TODO", "--in", ROOT / "examples" / "data" / "notes.txt"],
    ["search.py", "--for", "TODO"],
], ids=lambda arguments: " ".join(map(str, arguments)))
def test_examples_run_from_the_wheel(python, tmp_path, arguments):
    program = ROOT / "examples" / arguments[0]
    here = run(sys.executable, program, *arguments[1:], cwd=tmp_path)
    there = run(python, program, *arguments[1:], cwd=tmp_path)
    assert (there.stdout, there.stderr, there.returncode) == \
           (here.stdout, here.stderr, here.returncode)
    assert here.stdout or here.stderr
