#!/usr/bin/env bash
# Builds the extension with AddressSanitizer and UndefinedBehaviorSanitizer in
# a virtualenv of its own (.venv/asan-pyX.Y, build folder build/asan-<tag>)
# and runs the whole test suite under it. Fails on a failing test and on any
# sanitizer report, including reports from the child interpreters that tests
# start. Extra arguments go to pytest (`bash scripts/sanitize.sh tests/group`).
#
# The interpreter itself is not instrumented, so the sanitizer runtimes are
# preloaded; PYTHONMALLOC=malloc sends every object allocation through the
# sanitizer's malloc so that pymalloc's arenas hide nothing. Leak detection is
# off: the interpreter keeps much of its own memory until exit.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

export CXX="${CXX:-g++}"
command -v "$CXX" >/dev/null 2>&1 || die "no C++ compiler '$CXX' found"

# One interpreter is enough here: the target, 3.12 (or what stands in for it).
py="$(pick_pythons | cut -d' ' -f1)"
# A virtualenv of its own, so the instrumented build never replaces the
# normal one that scripts/test.sh installs.
venv="$(make_venv "$py" asan-)"

install_package "$venv" \
    -C cmake.define.TAMSEL_SANITIZE=ON \
    -C cmake.build-type=RelWithDebInfo \
    -C "build-dir=build/asan-{wheel_tag}"

asan_rt="$("$CXX" -print-file-name=libasan.so)"
ubsan_rt="$("$CXX" -print-file-name=libubsan.so)"
[ -e "$asan_rt" ] || die "AddressSanitizer runtime not found ($asan_rt)"
[ -e "$ubsan_rt" ] || die "UndefinedBehaviorSanitizer runtime not found ($ubsan_rt)"

# ASan writes each process's report to a file here, so a report from a child
# interpreter whose output a test swallows still fails the run. UBSan ignores
# log_path when it shares the process with ASan, so its reports are found in
# the test run's own output; in a child they abort it, and the test that
# started the child fails on its status.
reports="$(mktemp -d "${TMPDIR:-/tmp}/tamsel-sanitize.XXXXXX")"
trap 'rm -rf "$reports"' EXIT
log="$reports/pytest.log"

jobs="$(pytest_jobs_args)"
say "running the tests under ASan and UBSan with $("$venv/bin/python" -VV | head -1)"
set +e
(
    cd "$ROOT"
    export LD_PRELOAD="$asan_rt $ubsan_rt"
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1:strict_init_order=1:detect_stack_use_after_return=1:log_path=$reports/asan"
    export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
    export PYTHONMALLOC=malloc
    export PYTHONFAULTHANDLER=1
    export PYTHONDONTWRITEBYTECODE=  # keeps pytest's rewritten test modules (see test.sh)
    # The distributions are checked by scripts/test.sh. Here they would
    # only run the build tools, and the suite against the uninstrumented
    # release wheel, under the preloaded runtimes: slow, and testing none
    # of our code.
    export TAMSEL_SKIP_WHEEL=1
    "$venv/bin/python" -m pytest -p no:cacheprovider $jobs "$@" 2>&1 | tee "$log"
    exit "${PIPESTATUS[0]}"
)
rc=$?
set -e

status=0
if [ "$rc" -ne 0 ]; then
    say "tests failed under the sanitizers (pytest exit code $rc)"
    status=1
fi
shopt -s nullglob
found=("$reports"/asan.*)
if [ "${#found[@]}" -gt 0 ]; then
    say "AddressSanitizer reports:"
    for f in "${found[@]}"; do
        printf '\n--- %s\n' "$(basename "$f")" >&2
        head -n 60 "$f" >&2  # a stack overflow report runs to hundreds of frames
    done
    status=1
fi
if grep -qE 'runtime error:|ERROR: AddressSanitizer|ERROR: LeakSanitizer' "$log"; then
    say "sanitizer reports in the test output:"
    grep -E -A3 'runtime error:|ERROR: AddressSanitizer|ERROR: LeakSanitizer' "$log" >&2
    status=1
fi
[ "$status" -eq 0 ] && say "no sanitizer report"
exit "$status"
