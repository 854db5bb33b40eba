"""What the sdist and the wheels hold, and what their metadata says."""

import email.parser
import pathlib
import sysconfig
import tarfile
import zipfile

from packaging.utils import parse_wheel_filename

ROOT = pathlib.Path(__file__).resolve().parents[2]
PAGE = ROOT / "docs" / "package.md"
LICENSE = ROOT / "LICENSE"


def read_metadata(text):
    return email.parser.Parser().parsestr(text)


def check_metadata(metadata):
    assert metadata["Name"] == "tamsel-parsers"
    assert metadata["License-Expression"] == "MIT"
    assert metadata.get_all("License-File") == ["LICENSE"]
    # The index shows the user page, not the developer README.
    assert metadata["Description-Content-Type"] == "text/markdown"
    assert metadata.get_payload().strip() == PAGE.read_text(encoding="utf-8").strip()


def test_sdist(sdist):
    with tarfile.open(sdist) as archive:
        top = archive.getnames()[0].partition("/")[0]
        names = {name.partition("/")[2] for name in archive.getnames()}
        check_metadata(read_metadata(archive.extractfile(f"{top}/PKG-INFO").read().decode()))
        assert archive.extractfile(f"{top}/LICENSE").read() == LICENSE.read_bytes()
    # Enough to build both kinds of wheel and to run the suite.
    assert {"pyproject.toml", "CMakeLists.txt", "README.md", "LICENSE",
            "docs/package.md", "docs/guide.md", "src/tamsel/parsers.pyi",
            "src/tamsel/py.typed", "parsers/module/module.cpp",
            "examples/archive.py",
            "scripts/wheels.sh", "requirements/wheels.txt", "requirements/test.txt",
            "tests/conftest.py", "benchmarks/cases.py"} <= names
    assert not {name for name in names
                if name.startswith(("build/", ".venv/", "wheelhouse/", "dist/"))}


def test_wheel(wheel):
    with zipfile.ZipFile(wheel) as archive:
        # auditwheel writes entries for the folders too.
        names = {name for name in archive.namelist() if not name.endswith("/")}
        (info,) = {name.partition("/")[0] for name in names if ".dist-info/" in name}
        check_metadata(read_metadata(archive.read(f"{info}/METADATA").decode()))
        assert archive.read(f"{info}/licenses/LICENSE") == LICENSE.read_bytes()
    tag = sysconfig.get_config_var("SOABI")
    assert {name for name in names if not name.startswith(info)} == {
        "tamsel/__init__.py", "tamsel/_version.py", "tamsel/exceptions.py",
        "tamsel/parsers.pyi", "tamsel/py.typed", f"tamsel/parsers.{tag}.so",
        "tamsel/strict.py", "tamsel/completion.py", "tamsel/_completion.py", "tamsel/_tree.py",
        "tamsel/cli.py", "tamsel/_cli/__init__.py", "tamsel/_cli/text.py",
        "tamsel/_cli/complete.py",
    }


def test_release_wheel_tags(release_wheel):
    _, _, _, tags = parse_wheel_filename(release_wheel.name)
    platforms = {tag.platform for tag in tags}
    assert {tag.interpreter for tag in tags} == {f"cp{sysconfig.get_config_var('py_version_nodot')}"}
    # Tagged for glibc 2.28, and for any older policy the wheel also meets;
    # never for this machine alone.
    assert f"manylinux_2_28_{sysconfig.get_platform().split('-')[-1]}" in platforms
    for platform in platforms:
        assert platform.startswith("manylinux"), platform
        if platform.startswith("manylinux_"):
            major, minor = map(int, platform.split("_")[1:3])
            assert (major, minor) <= (2, 28), platform
    with zipfile.ZipFile(release_wheel) as archive:
        (info,) = {name.partition("/")[0] for name in archive.namelist() if ".dist-info/" in name}
        written = read_metadata(archive.read(f"{info}/WHEEL").decode()).get_all("Tag")
    assert {str(tag) for tag in tags} == set(written)
