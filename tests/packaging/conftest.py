"""The distributions, built once per test session for the running interpreter.

The sdist is built from the work tree and unpacked; everything else comes
from that unpacked tree alone, as it would on a user's machine: the wheel
that an installer builds from the sdist (with the machine's compiler), and
the release wheel that scripts/wheels.sh makes there (zig, auditwheel).
The builds take about a minute, the suite run against the release wheel
(test_release.py) about two more. The build requirements come from the
package index; the wheel toolchain goes into .venv/wheel-tools of the work
tree and stays there for later runs. Set TAMSEL_SKIP_WHEEL=1 to skip all of
it.
"""

import os
import pathlib
import subprocess
import sys
import tarfile
import types
import zipfile

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
TOOLS = ROOT / ".venv" / "wheel-tools"
# scripts/wheels.sh stops any step of its own after this many seconds and
# says which; the build of one wheel takes about a minute.
STEP_LIMIT = 600


def run(*command, cwd=None, timeout=120, env=None):
    """Runs a command with no input; returns the CompletedProcess."""
    return subprocess.run(
        [str(part) for part in command], cwd=cwd, capture_output=True, text=True,
        stdin=subprocess.DEVNULL, timeout=timeout,
        env=dict(os.environ, COLUMNS="80", LINES="24", **(env or {})),
    )


def check(got):
    """The output of a command that must succeed."""
    assert got.returncode == 0, (got.stdout + got.stderr)[-8000:]
    return got.stdout


def make_venv(where, *requirements):
    """A new virtual environment holding the given wheels or requirements
    and nothing else; returns its interpreter."""
    # No pip of its own (seeding one takes seconds): the suite's pip installs
    # into it.
    check(run(sys.executable, "-m", "venv", "--without-pip", where))
    python = where / "bin" / "python"
    if requirements:
        check(run(sys.executable, "-m", "pip", "--python", python, "install",
                  "--disable-pip-version-check", *requirements, timeout=600))
    return python


def extension(wheel, into):
    """Extracts the compiled module of a wheel; returns its path."""
    with zipfile.ZipFile(wheel) as archive:
        (name,) = [n for n in archive.namelist() if n.startswith("tamsel/parsers.") and n.endswith(".so")]
        return pathlib.Path(archive.extract(name, into))


def pytest_collection_modifyitems(config, items):
    # Every test here waits for the distributions: one worker builds them
    # once for all of them.
    here = pathlib.Path(__file__).parent
    for item in items:
        if item.path.parent == here:
            item.add_marker(pytest.mark.slow)
            item.add_marker(pytest.mark.xdist_group("wheel"))


@pytest.fixture(scope="session")
def commands():
    """The helpers above, for the tests."""
    return types.SimpleNamespace(run=run, check=check, make_venv=make_venv,
                                 extension=extension, tools=TOOLS)


@pytest.fixture(scope="session")
def dists(tmp_path_factory):
    if os.environ.get("TAMSEL_SKIP_WHEEL") == "1":
        pytest.skip("TAMSEL_SKIP_WHEEL=1")
    pytest.importorskip("build", reason="the build front end is not installed "
                                        "(requirements/test.txt)")
    return tmp_path_factory.mktemp("dists")


@pytest.fixture(scope="session")
def sdist(dists):
    check(run(sys.executable, "-m", "build", "--sdist", "--outdir", dists, ROOT, timeout=600))
    (archive,) = dists.glob("*.tar.gz")
    return archive


@pytest.fixture(scope="session")
def unpacked(sdist, tmp_path_factory):
    """The root of the unpacked sdist."""
    where = tmp_path_factory.mktemp("unpacked")
    with tarfile.open(sdist) as archive:
        archive.extractall(where, filter="data")
    (tree,) = where.iterdir()
    return tree


@pytest.fixture(scope="session")
def source_wheel(unpacked, dists):
    """The wheel built from the sdist alone, with the machine's compiler."""
    out = dists / "source"
    check(run(sys.executable, "-m", "build", "--wheel", "--outdir", out, unpacked,
              timeout=1800))
    (wheel,) = out.glob("*.whl")
    return wheel


@pytest.fixture(scope="session")
def release_wheel(unpacked, dists):
    """The release wheel that the sdist's scripts/wheels.sh makes."""
    out = dists / "release"
    # Long enough for one step that runs out of time and the rest at their
    # usual pace, so that the script's own message is what a hang shows.
    got = run("bash", unpacked / "scripts" / "wheels.sh", "--python", sys.executable,
              "--out", out, timeout=STEP_LIMIT + 300,
              env={"TAMSEL_WHEEL_TOOLS": str(TOOLS), "TAMSEL_WHEEL_STEP_LIMIT": str(STEP_LIMIT)})
    check(got)
    (wheel,) = out.glob("*.whl")
    # Quiet when all goes well: the wheel made, and nothing else.
    assert (got.stdout, got.stderr) == (f"{out.resolve() / wheel.name}\n", ""), got.stdout + got.stderr
    return wheel


@pytest.fixture(scope="session", params=["source", "release"])
def wheel(request):
    return request.getfixturevalue(f"{request.param}_wheel")


@pytest.fixture(scope="session")
def clean_python(wheel, tmp_path_factory):
    """The interpreter of a new virtual environment holding only the wheel."""
    return make_venv(tmp_path_factory.mktemp("clean") / "venv", "--no-index", wheel)
