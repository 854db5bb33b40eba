#!/usr/bin/env bash
# The benchmark suite: builds the package into the CPython 3.12 virtualenv,
# installs the comparators of requirements/bench.txt into it and runs
# benchmarks/run.py with the arguments given:
#
#   bash scripts/bench.sh              # everything (several minutes)
#   bash scripts/bench.sh --quick      # a smoke run
#   bash scripts/bench.sh --only parse --sizes 10,100
#   bash scripts/bench.sh callgrind    # instruction counts (needs valgrind)
#
# The whole-process section adds a hyperfine cross-check when hyperfine is on
# the PATH (Debian: apt-get install hyperfine).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

py="$(pick_pythons | cut -d' ' -f1)"
venv="$(make_venv "$py")"
install_package "$venv"
if ! cmp -s "$ROOT/requirements/bench.txt" "$venv/.requirements-bench" 2>/dev/null; then
    say "installing the benchmark requirements into $venv"
    "$venv/bin/python" -m pip install -q --disable-pip-version-check -r "$ROOT/requirements/bench.txt" >&2 \
        || die "could not install the benchmark requirements"
    cp "$ROOT/requirements/bench.txt" "$venv/.requirements-bench"
fi

if [ "${1:-}" = callgrind ]; then
    shift
    exec bash "$ROOT/benchmarks/callgrind.sh" "$venv/bin/python" "$@"
fi
say "running the benchmarks with $("$venv/bin/python" -VV | head -1)"
cd "$ROOT"
exec "$venv/bin/python" benchmarks/run.py "$@"
