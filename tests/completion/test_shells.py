"""Completion scripts, loaded into real shells that complete command lines."""

import pathlib
import re
import subprocess
import sys

import pytest

from tamsel import completion
from tamsel.parsers import singlet, singlets

ROOT = pathlib.Path(__file__).resolve().parents[2]
SHELLS = ["bash", "zsh", "fish"]

# The archive example: root options --verbose/-v, --level/-l (single), help
# notations --help/-h; subcommand create (--output/-o single, --files/-f
# auto) and extract (a single base word, --into/-C single, --overwrite).
ROOT_OPTIONS = ["--help", "--level", "--verbose", "-h", "-l", "-v"]
CREATE_OPTIONS = sorted(ROOT_OPTIONS + ["--files", "--output", "-f", "-o"])
FILES = ["alpha.txt", "beta.txt"]
ARCHIVE = [
    ("archive cr", ["create"]),
    ("archive create --f", ["--files"]),
    ("archive ", sorted(ROOT_OPTIONS + ["create", "extract"])),
    ("archive -", ROOT_OPTIONS),
    # inside a subcommand: its options and the root's, not its own word
    ("archive create -", CREATE_OPTIONS),
    ("archive extract x.tar --o", ["--overwrite"]),
    ("archive create -o x --files a.tar --v", ["--verbose"]),
    # file names after a single value's notation (extract takes one too)...
    ("archive --level ", FILES),
    ("archive extract ", FILES),
    ("archive extract --o", []),
    # ...then words again
    ("archive create -o out.tar ", CREATE_OPTIONS),
    # file names and words in a list of values, words alone for a "-"
    ("archive create --files alpha.txt ", sorted(CREATE_OPTIONS + FILES)),
    ("archive create --files alpha.txt b", ["beta.txt"]),
    ("archive create --files alpha.txt --o", ["--output"]),
    # subcommand words of the root only
    ("archive create ex", []),
]


@pytest.fixture(scope="module")
def workdir(tmp_path_factory):
    where = tmp_path_factory.mktemp("work")
    for name in FILES:
        (where / name).write_text("")
    return where


@pytest.fixture(scope="module")
def archive_scripts():
    """What the example prints for --completion, per shell."""
    scripts = {}
    for shell in SHELLS:
        done = subprocess.run([sys.executable, ROOT / "examples" / "archive.py", "--completion",
                               shell], capture_output=True, text=True, timeout=60,
                              stdin=subprocess.DEVNULL)
        assert (done.returncode, done.stderr) == (0, "")
        scripts[shell] = done.stdout
    return scripts


@pytest.mark.parametrize("shell", SHELLS)
def test_the_archive_example(complete, archive_scripts, workdir, shell):
    lines = [line for line, _ in ARCHIVE]
    got = complete(shell, archive_scripts[shell], "archive", lines, workdir)
    assert {line: got[line] for line in lines} == dict(ARCHIVE)


STRANGE = ["--it's", "--$(touch pwned)", "--`touch pwned`", "--a b", '--x"y', "--back\\slash",
           "--glob*", "--semi;colon", "--dollar$HOME"]


@pytest.mark.parametrize("shell", SHELLS)
def test_every_word_stays_a_word(complete, tmp_path, shell):
    tool = singlets("tool", reference=[], skip=0, application_name="tool")
    for n, notation in enumerate(STRANGE):
        tool.__singlet__(f"a{n}", notation, capture="boolean")
    got = complete(shell, completion.script(tool, shell), "tool", ["tool --"], tmp_path)
    assert got["tool --"] == sorted(STRANGE)
    assert list(tmp_path.glob("pwned")) == []


def tree_of_subcommands():
    """tool [--quiet] remote [--verbose] add [--fetch] [--name NAME], and a
    child group without a base whose --color stands with the root's."""
    tool = singlets("tool", reference=[], skip=0, application_name="/usr/local/bin/tool")
    tool.__singlet__("quiet", "--quiet", capture="boolean")
    tool.__singlets__("remote").__singlets__("common")
    tool.__register_singlet_for_this_singlets_object__("common", "color", "--color",
                                                       capture="single")
    tool.__register_singlet_for_this_singlets_object__("remote", "remote", "remote", base=True,
                                                       capture="boolean")
    tool.__register_singlet_for_this_singlets_object__("remote", "verbose", "--verbose",
                                                       capture="boolean")
    tool.__register_singlets_for_this_singlets_object__("remote", "add")
    tool.__register_singlet_for_this_singlets_object__("add", "add", "add", base=True,
                                                       capture="boolean")
    tool.__register_singlet_for_this_singlets_object__("add", "fetch", "--fetch",
                                                       capture="boolean")
    tool.__register_singlet_for_this_singlets_object__("add", "name", "--name",
                                                       capture="single")
    tool["collection"]["itself"] = tool  # a tree holding itself is read once
    return tool


def standalone():
    return [singlet("files", "--files", "-f", capture="auto", reference=[], skip=0,
                    application_name="count"),
            singlet("lines", "--lines", capture="boolean", reference=[], skip=0)]


@pytest.mark.parametrize("build, line, expected", [
    (tree_of_subcommands, "tool ", ["--color", "--quiet", "remote"]),
    (tree_of_subcommands, "tool a", []),
    (tree_of_subcommands, "tool remote ", ["--color", "--quiet", "--verbose", "add"]),
    (tree_of_subcommands, "tool remote add --", ["--color", "--fetch", "--name", "--quiet",
                                                 "--verbose"]),
    (tree_of_subcommands, "tool remote add --name ", FILES),
    (tree_of_subcommands, "tool --color ", FILES),
    (standalone, "count -", ["--files", "--lines", "-f"]),
    (standalone, "count -f ", ["--files", "--lines", "-f", *FILES]),
    (standalone, "count -f alpha.txt --", ["--files", "--lines"]),
])
def test_tree_shapes(complete, workdir, build, line, expected):
    # The command defaults to the last part of the application name.
    got = complete("bash", completion.script(build(), "bash"), line.split()[0], [line], workdir)
    assert got[line] == expected


@pytest.mark.parametrize("tree, shell, prog, error", [
    (standalone, "tcsh", None, "unknown shell 'tcsh'; choose one of bash, zsh, fish"),
    (standalone, "bash", "", "the command to complete must be a word without blanks, not ''"),
    (standalone, "fish", "my tool",
     "the command to complete must be a word without blanks, not 'my tool'"),
    (lambda: [], "bash", None, "the command to complete must be a word without blanks, not ''"),
    (lambda: [singlet("x", "--x\0", reference=[], skip=0, application_name="x")], "zsh", None,
     "the notation '--x\\x00' holds a NUL character, which no shell script can hold"),
])
def test_refused(tree, shell, prog, error):
    with pytest.raises(ValueError, match=re.escape(error)) as raised:
        completion.script(tree(), shell, prog)
    assert str(raised.value) == error


def test_not_a_tree():
    with pytest.raises(TypeError, match="expected a singlets group or a sequence"):
        completion.script(42, "bash")


@pytest.mark.parametrize("arguments, message", [
    (["--completion"], "archive: --completion expects one of bash, zsh, fish\n"),
    (["--completion", "tcsh"], "archive: --completion expects one of bash, zsh, fish\n"),
])
def test_the_example_refuses_other_shells(arguments, message):
    done = subprocess.run([sys.executable, ROOT / "examples" / "archive.py", *arguments],
                          capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
    assert (done.returncode, done.stdout, done.stderr) == (2, "", message)
