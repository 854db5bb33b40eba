"""The release wheel loads on older Linux systems and passes the whole suite.

The suite run installs the release wheel with the test requirements into a
new virtual environment and runs every test of the unpacked sdist except
these packaging tests, so it also shows that the sdist carries a working
suite. That takes about two minutes.
"""

import re
import shutil

import pytest

OLDEST = (2, 28)


def binutils(name):
    path = shutil.which(name)
    if path is None:
        pytest.skip(f"{name} (binutils) is not installed")
    return path


def test_auditwheel_finds_an_old_enough_policy(commands, release_wheel):
    shown = commands.check(commands.run(commands.tools / "bin" / "auditwheel", "show", release_wheel))
    found = re.search(r'consistent with the following platform tag:\s+"manylinux_(\d+)_(\d+)_',
                      shown)
    assert found, shown
    assert tuple(map(int, found.groups())) <= OLDEST, shown


def test_no_symbol_version_above_glibc_2_28(commands, release_wheel, tmp_path):
    library = commands.extension(release_wheel, tmp_path)
    table = commands.check(commands.run(binutils("objdump"), "-T", library))
    versions = {tuple(map(int, v.split("."))) for v in re.findall(r"\bGLIBC_([\d.]+)", table)}
    assert versions
    assert max(versions) <= OLDEST, sorted(versions)
    # Nor any C++ runtime of the system: ours is linked in.
    assert not re.search(r"\b(GLIBCXX|CXXABI)_", table)


def test_the_init_function_is_the_only_export(commands, wheel, tmp_path):
    library = commands.extension(wheel, tmp_path)
    symbols = commands.check(commands.run(binutils("nm"), "-D", "--defined-only", library))
    assert [line.split()[-1] for line in symbols.splitlines()] == ["PyInit_parsers"]


def test_whole_suite_against_the_release_wheel(commands, release_wheel, unpacked,
                                               tmp_path_factory):
    python = commands.make_venv(tmp_path_factory.mktemp("suite") / "venv", release_wheel,
                                "-r", unpacked / "requirements" / "test.txt")
    got = commands.run(python, "-m", "pytest", "-p", "no:cacheprovider", "-q",
                       "--ignore", unpacked / "tests" / "packaging", unpacked / "tests",
                       cwd=unpacked, timeout=1800)
    summary = got.stdout.strip().splitlines()[-1] if got.stdout.strip() else ""
    assert got.returncode == 0, (got.stdout + got.stderr)[-8000:]
    assert re.search(r"\d+ passed", summary), summary
    # The tests saw the wheel, not a copy of the sources.
    where = commands.check(commands.run(
        python, "-c", "import tamsel.parsers as p; print(p.__file__)", cwd=unpacked))
    assert where.startswith(str(python.parents[1]))
