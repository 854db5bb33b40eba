"""tamsel.__version__: the installed version, read only when asked for."""

import importlib.metadata
import json

import pytest

import tamsel


def test_version_is_the_installed_one():
    assert tamsel.__version__ == importlib.metadata.version("tamsel-parsers")


def test_importing_the_module_does_not_read_it(run_python):
    result = run_python("""
        import json, sys
        from tamsel import parsers
        import tamsel.exceptions
        before = sorted(n for n in sys.modules
                        if n in ("tamsel._version", "importlib.metadata"))
        import tamsel
        version = tamsel.__version__
        print(json.dumps([before, "tamsel._version" in sys.modules,
                          "__version__" in vars(tamsel), version]))
    """)
    assert result.returncode == 0, result.stderr
    before, loaded, cached, version = json.loads(result.stdout)
    assert before == []
    assert loaded and cached
    assert version == tamsel.__version__


def test_other_names_are_still_missing():
    with pytest.raises(AttributeError, match="^module 'tamsel' has no attribute 'nothing'$"):
        tamsel.nothing  # noqa: B018
