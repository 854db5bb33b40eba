#!/usr/bin/env bash
# Static analysis of the tree:
#  - clang-tidy 14 over the C++ in parsers/, with the checks of .clang-tidy,
#    on the compile commands that CMake exports into build/analyse (the
#    extension configured against the 3.12 virtualenv's interpreter; nothing
#    is compiled). clang-tidy-14 is installed from Debian when missing.
#  - ruff over the Python, with the rules of pyproject.toml (installed into
#    the virtualenv from requirements/lint.txt).
#  - scripts/check_doors.py: every call into Python in parsers/ goes through
#    a door of reading::context.
#
# A ruff finding or a call outside the doors fails the run. clang-tidy findings are all printed with
# their count; they fail the run only with TAMSEL_FAIL_ON_TIDY_FINDINGS=1,
# which .ci/run turns on once the C++ has none left.
# TAMSEL_ANALYSE_JOBS sets how many files clang-tidy reads at once (default 4).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TIDY="${CLANG_TIDY:-clang-tidy-14}"
if ! command -v "$TIDY" >/dev/null 2>&1; then
    command -v apt-get >/dev/null 2>&1 || die "$TIDY is missing and there is no apt-get to install it"
    say "installing $TIDY from Debian"
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    "${sudo[@]}" apt-get update -qq >&2 || die "apt-get update failed"
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$TIDY" >&2 || die "could not install $TIDY"
fi
command -v cmake >/dev/null 2>&1 || die "cmake is needed to export the compile commands"

py="$(pick_pythons | cut -d' ' -f1)"
venv="$(make_venv "$py")"
if ! cmp -s "$ROOT/requirements/lint.txt" "$venv/.requirements-lint" 2>/dev/null; then
    say "installing the linters into $venv"
    "$venv/bin/python" -m pip install -q --disable-pip-version-check -r "$ROOT/requirements/lint.txt" >&2 \
        || die "could not install the linters"
    cp "$ROOT/requirements/lint.txt" "$venv/.requirements-lint"
fi

status=0

say "ruff over the Python"
if ! (cd "$ROOT" && "$venv/bin/ruff" check .); then
    say "ruff has findings"
    status=1
fi

say "calls into Python outside the doors"
if ! "$venv/bin/python" "$ROOT/scripts/check_doors.py"; then
    say "calls into Python outside the doors"
    status=1
fi

build="$ROOT/build/analyse"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
say "exporting the compile commands into $build"
cmake -S "$ROOT" -B "$build" "${generator[@]}" -DPython_EXECUTABLE="$venv/bin/python" \
    -DCMAKE_BUILD_TYPE=Release >"$build.log" 2>&1 || { cat "$build.log" >&2; die "CMake configure failed"; }

say "$("$TIDY" --version | grep -i version | head -1 | sed 's/^ *//') over parsers/"
jobs="${TAMSEL_ANALYSE_JOBS:-4}"
report="$(mktemp "${TMPDIR:-/tmp}/tamsel-tidy.XXXXXX")"
trap 'rm -f "$report"' EXIT
# One clang-tidy per source file; a header's finding shows once per file
# that includes it, so the findings are counted once each.
(cd "$ROOT" && git ls-files 'parsers/*.cpp' 2>/dev/null || find parsers -name '*.cpp') \
    | (cd "$ROOT" && xargs -P "$jobs" -n 1 "$TIDY" -p "$build" --quiet) >"$report" 2>&1 || true
if grep -qE '(error|Error).*(parsing|while processing)|error: .*\[clang-diagnostic-error\]' "$report"; then
    cat "$report" >&2
    die "clang-tidy could not read the sources"
fi
findings="$(grep -E '^/.*: warning: .*\]$' "$report" | sed "s|^$ROOT/||" | sort -u || true)"
count="$(printf '%s' "$findings" | grep -c . || true)"
if [ "$count" -eq 0 ]; then
    say "clang-tidy: no finding"
else
    printf '%s\n' "$findings"
    say "clang-tidy: $count finding(s)"
    if [ "${TAMSEL_FAIL_ON_TIDY_FINDINGS:-0}" = 1 ]; then
        status=1
    else
        say "(reported only: TAMSEL_FAIL_ON_TIDY_FINDINGS=1 makes them fail the run)"
    fi
fi
exit "$status"
