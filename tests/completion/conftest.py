"""Real shells that complete command lines with a script of tamsel.completion.

bash comes with the system. zsh and fish come from Debian packages, which
are installed here when missing (as root, without questions: the CI runs as
root); only when that fails are their tests skipped, with a warning that
says why, so that a run without them never looks like a full one.
"""

import os
import pathlib
import shutil
import subprocess
import warnings

import pytest

PROBE = pathlib.Path(__file__).with_name("probe.zsh")
PACKAGES = ("bash", "zsh", "fish")


class Shells:
    def __init__(self):
        self.problem = None
        self.tried = False

    def path(self, name):
        found = shutil.which(name)
        if found is None and name in PACKAGES and not self.tried:
            self.tried = True
            self.problem = install([package for package in PACKAGES if shutil.which(package) is None])
            found = shutil.which(name)
        if found is None:
            reason = f"{name} is not installed, and installing it failed: {self.problem}"
            warnings.warn(f"completion tests in {name} NOT RUN: {reason}", stacklevel=2)
            pytest.skip(reason)
        return found


def install(packages):
    """Installs Debian packages; returns None, or what went wrong."""
    if shutil.which("apt-get") is None:
        return "there is no apt-get on this machine"
    if os.geteuid() != 0:
        return "the tests do not run as root, which apt-get needs"
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    # Wait for another installation rather than fail on its lock.
    lock = ["-o", "DPkg::Lock::Timeout=300"]
    for command in (["apt-get", *lock, "update"],
                    ["apt-get", *lock, "install", "-y", "--no-install-recommends", *packages]):
        try:
            done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=900)
        except (OSError, subprocess.TimeoutExpired) as error:
            return f"{' '.join(command)}: {error}"
        if done.returncode != 0:
            return f"{' '.join(command)} exited with {done.returncode}: {done.stderr.strip()[-500:]}"
    return None


@pytest.fixture(scope="session")
def shells():
    return Shells()


def split(output):
    """Matches per line from the drivers' NUL-separated output: (word,
    description) pairs, the description "" where the shell shows none."""
    lines, current = [], []
    for item in output.split("\0")[:-1]:
        if item == "\1":
            lines.append(sorted(current))
            current = []
        else:
            word, _, description = item.partition("\x1f")
            current.append((word, description))
    return lines


# A line is split into words at blanks, or at \x1f where it has one (so that
# a word may hold blanks, as typed in quotes). A reply that bash would put on
# the line as it is (no file names) must read back as exactly one word: it is
# read with eval, so a reply quoted wrongly runs as code here.
BASH = r'''
source "$1"; prog=$2; shift 2
read -ra registered <<< "$(complete -p -- "$prog")"
for ((i = 0; i < ${#registered[@]}; i++)); do [[ ${registered[i]} == -F ]] && function=${registered[i + 1]}; done
compopt() { [[ " $* " == *" -o filenames "* ]] && filenames=1; return 0; }
for line in "$@"; do
    separators=$IFS
    [[ $line == *$'\x1f'* ]] && separators=$'\x1f'
    IFS=$separators read -ra COMP_WORDS <<< "$line"
    [[ -z $line || $line == *' ' || $line == *$'\x1f' ]] && COMP_WORDS+=('')
    line=${line//$'\x1f'/ }
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
    COMPREPLY=() filenames=0
    "$function" "$prog" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    for reply in "${COMPREPLY[@]}"; do
        if ((filenames)); then printf '%s\0' "$reply"; continue; fi
        eval "read=($reply)"
        if ((${#read[@]} == 1)); then printf '%s\0' "${read[0]}"; else printf '<not one word: %s>\0' "$reply"; fi
    done
    printf '\1\0'
done
'''

FISH = r'''
source $argv[1]
for line in $argv[3..-1]
    for match in (complete --do-complete="$line")
        printf '%s\0' (string replace -- \t \x1f $match)
    end
    printf '\1\0'
end
'''


@pytest.fixture
def complete(shells, tmp_path):
    """complete(shell, script, prog, lines, cwd, described=False) -> the
    sorted matches of each line, completed by the shell itself with the
    script loaded; with `described`, a dict of each match to the description
    the shell shows for it ("" for none)."""

    def run(shell, script, prog, lines, cwd, described=False):
        path = tmp_path / f"completion.{shell}"
        path.write_text(script, encoding="utf-8")
        env = dict(os.environ, HOME=str(tmp_path), TMPDIR=str(tmp_path),
                   XDG_CONFIG_HOME=str(tmp_path / "config"), XDG_DATA_HOME=str(tmp_path / "data"))
        # The shells never load the library; runtimes preloaded for it (the
        # sanitizer run) are no business of theirs.
        env.pop("LD_PRELOAD", None)
        command = {
            "bash": [shells.path("bash"), "--norc", "--noprofile", "-c", BASH, "bash"],
            "zsh": [shells.path("zsh"), "-f", str(PROBE)],
            "fish": [shells.path("fish"), "--no-config", "-c", FISH],
        }[shell]
        arguments = [str(path), *([] if shell == "zsh" else [prog]), *lines]
        done = subprocess.run([*command, *arguments], cwd=cwd, env=env, capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, timeout=60)
        assert done.returncode == 0, done.stderr
        found = split(done.stdout)
        assert len(found) == len(lines), done.stdout + done.stderr
        if described:
            return {line: dict(matches) for line, matches in zip(lines, found, strict=True)}
        return {line: sorted(word for word, _ in matches) for line, matches in zip(lines, found, strict=True)}

    return run
