# Shared by the project's scripts: find an interpreter, make its virtualenv,
# build and install the package into it. Source it; do not run it.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

say() { printf '==> %s\n' "$*" >&2; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# find_python X.Y: prints the path of a working CPython X.Y, or nothing.
# pyenv's own folders first (its shims only answer for activated versions),
# then the PATH.
find_python() {
    local want="$1" root cand best=""
    root="${PYENV_ROOT:-$HOME/.pyenv}"
    if [ -d "$root/versions" ]; then
        for cand in $(ls -d "$root"/versions/"$want".* 2>/dev/null | sort -V); do
            [ -x "$cand/bin/python$want" ] && best="$cand/bin/python$want"
        done
    fi
    if [ -z "$best" ] && command -v "python$want" >/dev/null 2>&1; then
        best="$(command -v "python$want")"
    fi
    if [ -n "$best" ] && "$best" -c 'import sys, venv' >/dev/null 2>&1; then
        echo "$best"
    fi
}

# The interpreters to use: 3.12 (the target) and 3.13 where present. Without
# any 3.12 the newest 3.12+ on the machine stands in, with a warning.
pick_pythons() {
    local py v found=""
    for v in 3.12 3.13; do
        py="$(find_python "$v")"
        [ -n "$py" ] && found="$found $py"
    done
    if [ -z "$(find_python 3.12)" ]; then
        for v in 3.16 3.15 3.14; do
            py="$(find_python "$v")"
            if [ -n "$py" ]; then found="$found $py"; break; fi
        done
        [ -n "$found" ] || die "no CPython 3.12 or newer found (install one with pyenv: 'pyenv install 3.12')"
        say "WARNING: CPython 3.12 is missing; using$found instead"
    fi
    echo $found
}

# need_tool NAME PIP_PACKAGE: makes sure a build tool is on PATH.
ensure_build_tools() {
    local venv="$1"
    if ! command -v cmake >/dev/null 2>&1 || ! command -v ninja >/dev/null 2>&1; then
        say "cmake/ninja not found; installing them into $venv"
        "$venv/bin/python" -m pip install -q cmake ninja || die "could not install cmake and ninja"
        export PATH="$venv/bin:$PATH"
    fi
}

# make_venv PYTHON [PREFIX [REQUIREMENTS]]: creates (once) .venv/PREFIXpyX.Y
# with the requirements (by default requirements/test.txt, which holds the
# build requirements too) and prints its folder.
make_venv() {
    local py="$1" prefix="${2:-}" wanted="${3:-$ROOT/requirements/test.txt}" ver venv
    ver="$("$py" -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
    venv="$ROOT/.venv/${prefix}py$ver"
    if [ ! -x "$venv/bin/python" ]; then
        say "creating $venv"
        "$py" -m venv "$venv" || die "could not create a virtualenv with $py"
    fi
    if ! cmp -s "$wanted" "$venv/.requirements" 2>/dev/null \
       || ! cmp -s "$ROOT/requirements/build.txt" "$venv/.requirements-build" 2>/dev/null; then
        say "installing $(basename "$wanted") into $venv"
        "$venv/bin/python" -m pip install -q --disable-pip-version-check --upgrade pip >&2 || true
        "$venv/bin/python" -m pip install -q --disable-pip-version-check -r "$wanted" >&2 \
            || die "could not install the requirements of $wanted"
        cp "$wanted" "$venv/.requirements"
        cp "$ROOT/requirements/build.txt" "$venv/.requirements-build"
    fi
    echo "$venv"
}

# install_package VENV [extra pip args]: builds the extension and installs the
# package into VENV (the build folder under build/ keeps rebuilds incremental).
# TAMSEL_WERROR=1 makes every compiler warning an error (CI sets it); the
# option is passed either way, so that the build folder's cache never keeps
# the setting of an earlier run.
install_package() {
    local venv="$1"; shift
    local werror=OFF closed=OFF
    case "${TAMSEL_WERROR:-}" in 1|ON|on|true|yes) werror=ON ;; esac
    case "${TAMSEL_CLOSED_HOST:-}" in 1|ON|on|true|yes) closed=ON ;; esac
    ensure_build_tools "$venv"
    say "building and installing tamsel-parsers into $venv (warnings as errors: $werror)"
    (cd "$ROOT" && "$venv/bin/python" -m pip install -q --disable-pip-version-check --no-build-isolation \
        -C "cmake.define.TAMSEL_WERROR=$werror" -C "cmake.define.TAMSEL_CLOSED_HOST=$closed" "$@" .) >&2 \
        || die "build failed"
}

# pytest_jobs_args: the pytest arguments that spread the suite over
# TAMSEL_TEST_JOBS worker processes (default: the machine's cores, at most 4,
# so that a shared machine keeps some; 1 runs everything in one process).
# Tests marked with one xdist_group share a worker, so a module-wide fixture
# such as the wheel build runs once.
pytest_jobs_args() {
    local jobs="${TAMSEL_TEST_JOBS:-}"
    if [ -z "$jobs" ]; then
        jobs="$(nproc 2>/dev/null || echo 1)"
        [ "$jobs" -gt 4 ] && jobs=4
    fi
    [[ "$jobs" =~ ^[1-9][0-9]*$ ]] || die "TAMSEL_TEST_JOBS must be a positive number, not '$jobs'"
    if [ "$jobs" -gt 1 ]; then
        echo "-n $jobs --dist loadgroup"
    fi
}
