#!/usr/bin/env bash
# Instruction counts (callgrind's Ir) of tamsel.parsers for a fixed workload:
# unlike timings they do not move with the machine's noise, so a change in
# the C++ shows as a change in these numbers.
#
#   bash benchmarks/callgrind.sh [PYTHON]
#
# PYTHON defaults to $PYTHON, then the benchmark virtualenv .venv/py3.12,
# then python3. Each figure is the difference of two runs (REPS 1 and 1+K of
# callgrind_workload.py) divided by K, so start-up and imports cancel out;
# the last lines are the whole example program (benchmarks/programs/
# app_tamsel.py), the same program with both companions (app_companions.py),
# the import of the companions, the program on tamsel.cli (app_cli.py) and the
# import of tamsel.cli, each less what it stands on: the import floor
# python -c "import typing, shutil, sys", or the import of tamsel.parsers
# alone.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$HERE")"
PY="${1:-${PYTHON:-}}"
if [ -z "$PY" ]; then
    if [ -x "$ROOT/.venv/py3.12/bin/python" ]; then PY="$ROOT/.venv/py3.12/bin/python"; else PY=python3; fi
fi
K="${CALLGRIND_REPS:-10}"

command -v valgrind >/dev/null 2>&1 || {
    echo "error: valgrind is not installed (Debian: apt-get install valgrind)" >&2; exit 1; }
"$PY" -c "import tamsel.parsers" || { echo "error: $PY cannot import tamsel.parsers" >&2; exit 1; }

TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
# A fixed hash seed and terminal width make the counts repeatable.
export PYTHONHASHSEED=0 COLUMNS=80 LINES=24

# ir ARGS...: total Ir of one run of ARGS under callgrind.
ir() {
    local out="$TMP/callgrind.out"
    valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>"$TMP/valgrind.log" || {
        echo "error: callgrind run failed: $*" >&2; tail -5 "$TMP/valgrind.log" >&2; exit 1; }
    awk '/^summary:/ {print $2; found=1; exit} /^totals:/ {t=$2} END {if (!found && t) print t}' "$out"
    rm -f "$out"
}

per_rep() {
    local one many
    one="$(ir "$PY" "$HERE/callgrind_workload.py" "$1" 1)"
    many="$(ir "$PY" "$HERE/callgrind_workload.py" "$1" $((K + 1)))"
    echo $(( (many - one) / K ))
}

# fmt N: N with thousands separators.
fmt() { echo "$1" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta'; }

echo "callgrind instruction counts (Ir) of tamsel.parsers"
echo "python: $("$PY" -c 'import sys; print(sys.executable, sys.version.split()[0])'), valgrind: $(valgrind --version)"
echo "workload: flat case of 100 arguments (100 tokens) + groups case (5 x 6 arguments),"
echo "one repetition, steady state (difference of $((K + 1)) and 1 repetitions, / $K)"
for phase in build parse help all; do
    label="$phase"; [ "$phase" = all ] && label="build+parse+help"
    printf '  %-18s %15s Ir\n' "$label" "$(fmt "$(per_rep "$phase")")"
done
line=(-v --config app.toml --include src lib --log-level info serve --host 0.0.0.0 --port 8080
      --reload --watch src tests --workers 4 -d)
app="$(ir "$PY" "$HERE/programs/app_tamsel.py" "${line[@]}")"
companions="$(ir "$PY" "$HERE/programs/app_companions.py" "${line[@]}")"
front="$(ir "$PY" "$HERE/programs/app_cli.py" "${line[@]}")"
cli="$(ir "$PY" -c "import tamsel.cli")"
floor="$(ir "$PY" -c "import typing, shutil, sys")"
parsers="$(ir "$PY" -c "import tamsel.parsers")"
both="$(ir "$PY" -c "import tamsel.parsers, tamsel.strict, tamsel.completion")"
# ratio A B: A / B with three decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3fx", a / b }'; }
printf '  %-18s %15s Ir  (app_tamsel.py %s - floor %s; %s the floor)\n' "whole program" \
    "$(fmt $((app - floor)))" "$(fmt "$app")" "$(fmt "$floor")" "$(ratio "$app" "$floor")"
printf '  %-18s %15s Ir  (app_companions.py %s - floor; %s the floor)\n' "with companions" \
    "$(fmt $((companions - floor)))" "$(fmt "$companions")" "$(ratio "$companions" "$floor")"
printf '  %-18s %15s Ir  (import with tamsel.strict and tamsel.completion %s - import tamsel.parsers %s)\n' \
    "their import" "$(fmt $((both - parsers)))" "$(fmt "$both")" "$(fmt "$parsers")"
printf '  %-18s %15s Ir  (app_cli.py %s - floor; %s the floor)\n' "on tamsel.cli" \
    "$(fmt $((front - floor)))" "$(fmt "$front")" "$(ratio "$front" "$floor")"
printf '  %-18s %15s Ir  (import tamsel.cli %s - import tamsel.parsers)\n' "its import" \
    "$(fmt $((cli - parsers)))" "$(fmt "$cli")"
