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

# The archive example: root options --verbose/-v, --level/-l (single, the
# words 0 to 9), help notations --help/-h; subcommand create (--output/-o
# single, --files/-f auto) and extract (a single base word, --into/-C single
# folder, --overwrite).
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
    # values after a single value's notation: its words, or file names
    # (extract takes one too)...
    ("archive --level ", [str(level) for level in range(10)]),
    ("archive -l 1", ["1"]),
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


# fish matches what is typed against the descriptions too, when no word
# starts with it: "ex" is in the help notations' "...and exit.".
FISH_BY_DESCRIPTION = {"archive create ex": ["--help", "-h"]}


@pytest.mark.parametrize("shell", SHELLS)
def test_the_archive_example(complete, archive_scripts, workdir, shell):
    lines = [line for line, _ in ARCHIVE]
    got = complete(shell, archive_scripts[shell], "archive", lines, workdir)
    expected = dict(ARCHIVE)
    if shell == "fish":
        expected.update(FISH_BY_DESCRIPTION)
    assert {line: got[line] for line in lines} == expected


# What zsh and fish show beside the words: each argument's help text, and for
# a subcommand word its group's.
DESCRIBED = {
    "--verbose": "report each file as it is handled",
    "-l": "compression level, 0 to 9",
    "--help": "show this helptext and exit.",
    "create": "Write a new archive.",
    "extract": "Unpack an archive.",
}


@pytest.mark.parametrize("shell", ["zsh", "fish"])
def test_descriptions(complete, archive_scripts, workdir, shell):
    lines = ["archive ", "archive create --f"]
    got = complete(shell, archive_scripts[shell], "archive", lines, workdir, described=True)
    words = got["archive "]
    assert sorted(words) == sorted(ROOT_OPTIONS + ["create", "extract"])
    for word, text in DESCRIBED.items():
        if shell == "fish":
            assert words[word] == text
        else:  # zsh shows the word, padded to the longest, and its text
            assert words[word] == f"{word.ljust(len('--verbose'))}  -- {text}"
    assert got["archive create --f"] == ({"--files": "the files to pack"} if shell == "fish" else
                                         {"--files": f"{'--files'.ljust(len('--verbose'))}  -- the files to pack"})


def test_bash_shows_no_descriptions(complete, archive_scripts, workdir):
    got = complete("bash", archive_scripts["bash"], "archive", ["archive "], workdir, described=True)
    assert set(got["archive "].values()) == {""}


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
    (["--completion"], "archive: error: --completion expects the name of a shell: bash, zsh, fish\n"),
    (["--completion", "tcsh"],
     "archive: error: unknown shell 'tcsh' for --completion; choose one of bash, zsh, fish\n"),
])
def test_the_example_refuses_other_shells(arguments, message):
    done = subprocess.run([sys.executable, ROOT / "examples" / "archive.py", *arguments],
                          capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
    assert (done.returncode, done.stdout, done.stderr) == (2, "", message)


def valued():
    """Each kind of value completion, on "single" and on "auto" arguments."""
    tool = singlets("tool", reference=[], skip=0, application_name="tool")
    for name, capture in (("limit", "single"), ("into", "single"), ("format", "single"),
                          ("input", "single"), ("tags", "auto"), ("paths", "auto")):
        tool.__singlet__(name, f"--{name}", capture=capture)
    values = {tool.__object__("limit"): completion.NOTHING,
              tool.__object__("into"): completion.DIRECTORIES,
              tool.__object__("format"): ("tar", "tar.gz", "zip"),
              tool.__object__("tags"): ["red", "green"],
              tool.__object__("paths"): completion.NOTHING}
    return tool, values


OPTIONS = ["--format", "--input", "--into", "--limit", "--paths", "--tags"]


@pytest.fixture(scope="module")
def folders(tmp_path_factory):
    where = tmp_path_factory.mktemp("folders")
    (where / "alpha.txt").write_text("")
    (where / "folder").mkdir()
    return where


@pytest.mark.parametrize("shell", SHELLS)
def test_values_per_argument(complete, folders, shell):
    tool, values = valued()
    cases = {
        "tool --limit ": [],
        "tool --format ": ["tar", "tar.gz", "zip"],
        "tool --format tar": ["tar", "tar.gz"],
        "tool --format z": ["zip"],
        "tool --input a": ["alpha.txt"],
        "tool --into ": ["folder"],
        "tool --into a": [],
        # an "auto" argument's values and the words, the words alone for a "-"
        "tool --tags ": sorted(["green", "red", *OPTIONS]),
        "tool --tags red g": ["green"],
        "tool --tags red --f": ["--format"],
        "tool --paths ": OPTIONS,
        # after a value, words again
        "tool --format zip ": OPTIONS,
    }
    got = complete(shell, completion.script(tool, shell, values=values), "tool", list(cases), folders)
    # Each shell marks a folder its own way.
    assert {line: [word.rstrip("/") for word in words] for line, words in got.items()} == cases


def test_values_default_to_file_names():
    tool, values = valued()
    assert completion.script(tool, "bash") == completion.script(tool, "bash", values={}) \
        == completion.script(tool, "bash", values={tool.__object__("input"): completion.FILES})
    assert completion.script(tool, "bash", values=values) != completion.script(tool, "bash")


@pytest.mark.parametrize("values, error, message", [
    (lambda tool: [("--limit", "nothing")], TypeError,
     "values must be a mapping from singlet objects of the tree to what their values complete "
     "to, not list"),
    (lambda tool: {"limit": "nothing"}, TypeError,
     "values: a key must be a singlet object of the tree, not str"),
    (lambda tool: {singlet("other", "--other", reference=[], skip=0): "nothing"}, ValueError,
     "values: the argument 'other' is not in the tree"),
    (lambda tool: {tool.__object__("limit"): "file"}, ValueError,
     "values: 'file' for the argument 'limit' is none of 'files', 'directories', 'nothing' "
     "or a sequence of words"),
    (lambda tool: {tool.__object__("limit"): b"tar"}, TypeError,
     "values: what the argument 'limit' completes to must be 'files', 'directories', 'nothing' "
     "or a sequence of words, not bytes"),
    (lambda tool: {tool.__object__("limit"): 3}, TypeError,
     "values: what the argument 'limit' completes to must be 'files', 'directories', 'nothing' "
     "or a sequence of words, not int"),
    (lambda tool: {tool.__object__("limit"): ["1", 2]}, TypeError,
     "values: the words of the argument 'limit' must be strs, not int"),
    (lambda tool: {tool.__object__("limit"): ["a\0b"]}, ValueError,
     "the value 'a\\x00b' holds a NUL character, which no shell script can hold"),
    (lambda tool: {tool.__object__("quiet"): "nothing"}, ValueError,
     "values: the argument 'quiet' is a flag, which takes no value"),
])
def test_values_refused(values, error, message):
    tool, _ = valued()
    tool.__singlet__("quiet", "--quiet", capture="boolean")
    with pytest.raises(error) as raised:
        completion.script(tool, "zsh", values=values(tool))
    assert str(raised.value) == message


def test_values_of_a_subcommand_argument():
    tool = tree_of_subcommands()
    values = {tool.__object__("name"): ["origin", "upstream"]}
    script = completion.script(tool, "bash", values=values)
    assert "values=('origin' 'upstream')" in script


@pytest.mark.parametrize("args, status, out, err", [
    (["--completion", "bash"], 0, "bash", ""),
    (["--completion", "fish"], 0, "fish", ""),
    (["--completion"], 2, "",
     "count: error: --completion expects the name of a shell: bash, zsh, fish\n"),
    (["--completion", "tcsh"], 2, "",
     "count: error: unknown shell 'tcsh' for --completion; choose one of bash, zsh, fish\n"),
    (["--completion", "bash", "zsh"], 2, "",
     "count: error: --completion takes one shell, one of bash, zsh, fish, and nothing after it\n"),
    # anything else is the program's
    ([], None, "", ""),
    (["-f", "x"], None, "", ""),
    (["-f", "--completion", "bash"], None, "", ""),
    (["--completions", "bash"], None, "", ""),
])
def test_answer(capsys, args, status, out, err):
    tree = standalone()
    if status is None:
        assert completion.answer(tree, args) is None
    else:
        with pytest.raises(SystemExit) as raised:
            completion.answer(tree, args)
        assert raised.value.code == status
    got = capsys.readouterr()
    assert got.out == (completion.script(tree, out) if out else "")
    assert got.err == err


def test_answer_reads_the_command_line_when_called(monkeypatch, capsys):
    tool, values = valued()
    monkeypatch.setattr(sys, "argv", ["/usr/bin/prog", "--complete", "zsh"])
    with pytest.raises(SystemExit) as raised:
        completion.answer(tool, prog="prog", values=values, notation="--complete")
    assert raised.value.code == 0
    assert capsys.readouterr().out == completion.script(tool, "zsh", "prog", values=values)
    # The error names the command: prog, else the root's, else the program's.
    monkeypatch.setattr(sys, "argv", ["/usr/bin/prog", "--completion", "ksh"])
    for tree, name in ((tool, "tool"), (singlets("x", reference=[], skip=0, application_name=""), "prog")):
        with pytest.raises(SystemExit):
            completion.answer(tree)
        assert capsys.readouterr().err.startswith(f"{name}: error: unknown shell 'ksh'")


@pytest.mark.parametrize("shell", ["zsh", "fish"])
def test_a_subcommand_without_help_text_shows_its_base_arguments(complete, workdir, shell):
    tool = singlets("tool", reference=[], skip=0, application_name="tool")
    tool.__singlets__("remote")  # no help text of its own
    tool.__register_singlet_for_this_singlets_object__("remote", "remote", "remote", base=True,
                                                       capture="boolean", helptext="manage remotes")
    tool.__singlets__("push", helptext="Send\tchanges\nupstream.")
    tool.__register_singlet_for_this_singlets_object__("push", "push", "push", base=True,
                                                       capture="boolean", helptext="push")
    tool.__register_singlet_for_this_singlets_object__("push", "quiet", "--quiet",
                                                       capture="boolean")  # no help text at all
    lines = ["tool ", "tool push --q"]
    got = complete(shell, completion.script(tool, shell), "tool", lines, workdir, described=True)
    if shell == "fish":
        assert got["tool "] == {"remote": "manage remotes", "push": "Send changes upstream."}
    else:
        assert got["tool "] == {"remote": "remote  -- manage remotes", "push": "push    -- Send changes upstream."}
    assert got["tool push --q"] == {"--quiet": "" if shell == "fish" else "--quiet"}
