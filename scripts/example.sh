#!/usr/bin/env bash
# Builds the package on CPython 3.12 and runs the example tool: one command
# line parsed, then its help screen. Its virtualenv, .venv/example-py3.12,
# holds the package and what building it takes, nothing else.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

py="$(pick_pythons | cut -d' ' -f1)"
venv="$(make_venv "$py" example- "$ROOT/requirements/build.txt")"
install_package "$venv"
run() {
    printf '\n$ python examples/archive.py %s\n' "$*"
    set +e
    COLUMNS="${COLUMNS:-80}" "$venv/bin/python" "$ROOT/examples/archive.py" "$@"
    printf '(exit status %d)\n' "$?"
    set -e
}
if [ "$#" -gt 0 ]; then
    run "$@"
else
    run create -o backup.tar --files notes.txt todo.txt -v
    run --verbose --help
fi
