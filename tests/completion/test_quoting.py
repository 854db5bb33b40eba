"""Names that are shell code, written into completion scripts: nothing of them
runs when a shell loads the script or completes with it, and the shells offer
exactly those names.

Run as code, most of the names below would create the file PWNED in the
working folder; the others would expand, glob or break the script's syntax.
"""

import os
import subprocess

import pytest

from tamsel import completion
from tamsel.parsers import singlets

MARK = "PWNED"
NAMES = [
    "it's", "'", 'say"hi"', "back`touch PWNED`tick", "$(touch PWNED)", "semi;touch PWNED",
    "back\\slash", "\\", "100%s%n", "%F{red}", "glob*", "a b", "new\nline", "tab\tbed", "-lead",
    "$HOME", "~root", "!!", "#hash", "]]", "{a,b}",
]
# Command names hold no blanks: these write the file without one, and the
# last ones are what fish accepts.
PROGS = [*NAMES, "x';:>PWNED;'", "$(>PWNED)", "`>PWNED`", ";>PWNED", "\\$(>PWNED)", '"$(>PWNED)"',
         "my-tool_2.0+x", "a:b@c,d^e%f"]
SHELLS = ["bash", "zsh", "fish"]
# fish offers each word as a line of a command's output, with its
# description after a tab.
LINES = [name for name in NAMES if "\n" in name or "\t" in name]


def carried(shell):
    return [name for name in NAMES if shell != "fish" or name not in LINES]


def hostile(names):
    """An option, a subcommand word and a word of values for each name, with
    the name in each description too."""
    tool = singlets("tool", reference=[], skip=0, application_name="tool", help_notations=("--help",))
    for n, name in enumerate(names):
        tool.__singlet__(f"o{n}", f"--{name}", capture="boolean", helptext=f"help {name}")
        tool.__singlets__(f"g{n}", helptext=f"enter {name}")
        tool.__register_singlet_for_this_singlets_object__(f"g{n}", f"b{n}", name, base=True,
                                                           capture="boolean")
        tool.__register_singlet_for_this_singlets_object__(f"g{n}", f"in{n}", f"--in{n}",
                                                           capture="single")
    tool.__singlet__("pick", "--pick", capture="single")
    return tool, {tool.__object__("pick"): names}


def typed(shell, word):
    """The word as a user types it on the command line."""
    if shell == "fish":
        return "'" + word.replace("\\", "\\\\").replace("'", "\\'") + "'"
    return "'" + word.replace("'", "'\\''") + "'"


@pytest.mark.parametrize("shell", SHELLS)
def test_every_name_is_offered_as_it_is(complete, tmp_path, shell):
    names = carried(shell)
    tool, values = hostile(names)
    script = completion.script(tool, shell, values=values)
    got = complete(shell, script, "tool", ["tool ", "tool --pick "], tmp_path, described=True)
    assert sorted(got["tool "]) == sorted([*(f"--{name}" for name in names), *names, "--pick", "--help"])
    assert sorted(got["tool --pick "]) == sorted(names)
    assert not (tmp_path / MARK).exists()
    if shell != "bash":
        for name in names:
            shown = " ".join(f"help {name}".split())
            assert got["tool "][f"--{name}"].endswith(shown), name


@pytest.mark.parametrize("shell", SHELLS)
def test_a_subcommand_word_typed_in_quotes_enters_it(complete, tmp_path, shell):
    names = [name for name in NAMES if name not in LINES]
    tool, _ = hostile(names)
    script = completion.script(tool, shell)
    # bash hands the words over as typed, quotes and all; the driver takes a
    # \x1f between them.
    separator = "\x1f" if shell == "bash" else " "
    lines = {separator.join(["tool", typed(shell, name), "--in"]): [f"--in{n}"]
             for n, name in enumerate(names)}
    got = complete(shell, script, "tool", list(lines), tmp_path)
    assert got == lines
    assert not (tmp_path / MARK).exists()


def refusal(shell, prog):
    """Why `shell` cannot complete a command named `prog`, or None."""
    if any(c.isspace() for c in prog):
        return f"the command to complete must be a word without blanks, not {prog!r}"
    if shell == "fish":
        odd = [c for c in prog if not (c.isalnum() or c in "_.+,:@%^-")]
        if odd:
            return (f"fish cannot complete the command {prog!r}: {odd[0]!r} in its name; "
                    f"fish completes names of letters, digits and _.+,:@%^- only")
    return None


@pytest.mark.parametrize("shell", SHELLS)
def test_the_command_name_is_quoted_or_refused(shells, tmp_path, shell):
    tool = singlets("tool", reference=[], skip=0, application_name="tool")
    tool.__singlet__("quiet", "--quiet", capture="boolean")
    accepted = []
    for prog in PROGS:
        reason = refusal(shell, prog)
        if reason is not None:
            with pytest.raises(ValueError, match="cannot complete|must be a word") as raised:
                completion.script(tool, shell, prog)
            assert str(raised.value) == reason
        else:
            accepted.append((prog, completion.script(tool, shell, prog)))
    assert [prog for prog, _ in accepted] == [prog for prog in PROGS if refusal(shell, prog) is None]
    assert len(accepted) >= (4 if shell == "fish" else 20)

    env = dict(os.environ, HOME=str(tmp_path))
    env.pop("LD_PRELOAD", None)

    def run(*command):
        done = subprocess.run([shells.path(shell), *command], cwd=tmp_path, env=env,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
        assert done.returncode == 0, done.stderr
        return done.stdout, done.stderr

    for n, (prog, script) in enumerate(accepted):
        path = tmp_path / f"script{n}"
        path.write_text(script, encoding="utf-8")
        if shell == "bash":
            out, err = run("--norc", "--noprofile", "-c", 'source "$1"; complete -p -- "$2"', "bash",
                           path, prog)
            assert (out.split()[:2], err) == (["complete", "-F"], "")
        elif shell == "zsh":
            # Without the completion system it says so, naming the command as it is.
            out, err = run("-f", "-c", 'source "$1"', "zsh", path)
            assert (out, err) == ("", f"completion for {prog}: load compinit first "
                                      f"(autoload -Uz compinit; compinit)\n")
            out, err = run("-f", "-c", 'autoload -Uz compinit; compinit -u -d "$3"; source "$1";'
                           ' print -r -- "$_comps[$2]"', "zsh", path, prog, tmp_path / "dump")
            assert (out, err) == (script.split("() {")[0].split("\n")[-1] + "\n", "")
        else:
            out, err = run("--no-config", "-c", 'source $argv[1]; complete --do-complete="$argv[2] -"',
                           path, prog)
            assert (out, err) == ("--quiet\n", "")
    assert not (tmp_path / MARK).exists()
