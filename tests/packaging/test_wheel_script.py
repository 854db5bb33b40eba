"""scripts/wheels.sh stops a step that hangs, and says which."""

import pathlib
import shutil
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]


def executable(path, text):
    path.write_text(text)
    path.chmod(0o755)
    return path


def test_a_step_that_hangs_is_stopped_and_named(commands, tmp_path):
    # A toolchain that is in place, and an interpreter whose virtualenv never comes.
    tools = tmp_path / "tools"
    (tools / "bin").mkdir(parents=True)
    shutil.copy(ROOT / "requirements" / "wheels.txt", tools / ".requirements-wheels")
    executable(tools / "bin" / "python", "#!/bin/sh\necho /bin/true\n")
    python = executable(tmp_path / "python3.12",
                        '#!/bin/sh\ncase "$*" in *venv*) exec sleep 60 ;; esac\necho 3.12\n')
    started = time.monotonic()
    got = commands.run("bash", ROOT / "scripts" / "wheels.sh", "--python", python,
                       "--out", tmp_path / "out", timeout=50,
                       env={"TAMSEL_WHEEL_TOOLS": str(tools), "TAMSEL_WHEEL_STEP_LIMIT": "1",
                            "TMPDIR": str(tmp_path)})
    assert time.monotonic() - started < 30
    assert (got.returncode, got.stdout) == (1, "")
    assert got.stderr == (f"error: creating a virtualenv with {python}: no result after 1 s, stopped "
                          f"(TAMSEL_WHEEL_STEP_LIMIT sets the bound)\n")
    # Its working folder goes with it.
    assert [path.name for path in tmp_path.iterdir() if path.name.startswith("tamsel-wheels")] == []
