#!/usr/bin/env bash
# Builds the extension with the host layout reads closed (TAMSEL_CLOSED_HOST:
# every object read through the generic protocol, as on an interpreter whose
# private layouts the library was not verified on) in a virtualenv of its own
# (.venv/closed-pyX.Y, build folder build/closed-<tag>), and runs the whole
# test suite but the distribution checks against it. Extra arguments go to
# pytest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

py="$(pick_pythons | cut -d' ' -f1)"
venv="$(make_venv "$py" closed-)"
TAMSEL_CLOSED_HOST=1 install_package "$venv" -C "build-dir=build/closed-{wheel_tag}"

jobs="$(pytest_jobs_args)"
say "running the tests on the closed build with $("$venv/bin/python" -VV | head -1)"
cd "$ROOT"
TAMSEL_SKIP_WHEEL=1 PYTHONDONTWRITEBYTECODE= \
    "$venv/bin/python" -m pytest -p no:cacheprovider $jobs "$@"
