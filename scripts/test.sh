#!/usr/bin/env bash
# Builds the package and runs the whole test suite on CPython 3.12, and on
# 3.13 too where the machine has it, in TAMSEL_TEST_JOBS worker processes
# (see pytest_jobs_args in common.sh). Extra arguments go to pytest:
#
#   bash scripts/test.sh -m "not slow"     # the quick loop
#   bash scripts/test.sh tests/group -q
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

jobs="$(pytest_jobs_args)"

# The completion tests drive bash, zsh and fish: the ones missing come from
# Debian here, once, when that is possible (CI runs as root).
missing=""
for shell in bash zsh fish; do command -v "$shell" >/dev/null 2>&1 || missing="$missing $shell"; done
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1 && apt-get -qq update >&2 \
       && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >&2; then
        say "installed$missing for the completion tests"
    else
        say "WARNING: could not install$missing: their completion tests will be skipped"
    fi
fi

status=0
for py in $(pick_pythons); do
    venv="$(make_venv "$py")"
    install_package "$venv"
    say "running the tests with $("$venv/bin/python" -VV | head -1)"
    # The sources live under src/, so the tests import the installed package.
    # Bytecode is written even where the environment says not to: pytest
    # keeps the test modules it rewrote for its asserts there (ignored by
    # git), and rewriting them all again costs every run seconds.
    set +e
    (cd "$ROOT" && PYTHONDONTWRITEBYTECODE= "$venv/bin/python" -m pytest -p no:cacheprovider $jobs "$@")
    rc=$?
    set -e
    if [ "$rc" -ne 0 ]; then
        say "tests failed on $py (pytest exit code $rc)"
        status=1
    fi
done
exit "$status"
