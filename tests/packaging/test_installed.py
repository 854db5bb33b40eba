"""Each wheel, installed alone in a new virtual environment, works there as
the package under test works here."""

import pathlib
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_the_wheel_is_what_gets_imported(commands, clean_python, tmp_path):
    where = commands.check(commands.run(
        clean_python, "-c", "import tamsel.parsers as p; print(p.__file__)", cwd=tmp_path))
    assert pathlib.Path(where.strip()).is_relative_to(clean_python.parents[1])


def test_version_is_the_installed_one(commands, clean_python, tmp_path):
    got = commands.check(commands.run(clean_python, "-c", """if True:
        import importlib.metadata, tamsel
        print(tamsel.__version__, importlib.metadata.version("tamsel-parsers"))
    """, cwd=tmp_path))
    ours, installed = got.split()
    assert ours == installed


@pytest.mark.parametrize("arguments", [
    ["archive.py", "create", "-o", "backup.tar", "--files", "notes.txt", "todo.txt", "-v"],
    ["archive.py", "--verbose", "--help"],
    ["count.py", "--files", ROOT / "examples" / "data" / "poem.txt"],
    ["search.py", "--for", "TODO", "--in", ROOT / "examples" / "data" / "notes.txt"],
    ["search.py", "--for", "TODO"],
    # the companion modules: a stray token, and a completion script
    ["archive.py", "creat", "-o", "backup.tar"],
    ["count.py", "--files", ROOT / "examples" / "data" / "poem.txt", "--lnes"],
    ["archive.py", "--completion", "zsh"],
], ids=lambda arguments: " ".join(map(str, arguments)))
def test_examples_run_from_the_wheel(commands, clean_python, tmp_path, arguments):
    program = ROOT / "examples" / arguments[0]
    here = commands.run(sys.executable, program, *arguments[1:], cwd=tmp_path)
    there = commands.run(clean_python, program, *arguments[1:], cwd=tmp_path)
    assert (there.stdout, there.stderr, there.returncode) == \
           (here.stdout, here.stderr, here.returncode)
    assert here.stdout or here.stderr
