"""What the companions load into a program beyond tamsel.parsers.

A program that imports tamsel.strict and tamsel.completion should pay for
their own code and nothing else: difflib (suggestions, on the way to an
error), the completion writers (when a script is asked for) and the like
load when first needed. Each case runs in a fresh interpreter.
"""

import json
import subprocess
import sys

import pytest

PROBE = """
import json, sys
import tamsel.parsers
from tamsel.parsers import singlets
before = set(sys.modules)
{statement}
print(json.dumps(sorted(set(sys.modules) - before)))
"""

TOOL = """
line = ["create", "-o", "x"] + {extra!r}
tool = singlets("tool", reference=line, skip=0, application_name="tool")
tool.__singlet__("verbose", "--verbose", base=True, capture="boolean")
tool.__singlets__("create")
tool.__register_singlet_for_this_singlets_object__("create", "create", "create", base=True,
                                                   capture="boolean")
tool.__register_singlet_for_this_singlets_object__("create", "output", "--output", "-o",
                                                   capture="single")
"""

COMPANIONS = ["tamsel._tree", "tamsel.completion", "tamsel.strict"]


def loaded(statement, extra=()):
    code = PROBE.format(statement=TOOL.format(extra=list(extra)) + statement)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=60)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


@pytest.mark.parametrize("statement, extra, expected", [
    ("import tamsel.strict, tamsel.completion", (), COMPANIONS),
    ("import tamsel.completion", (), ["tamsel.completion"]),
    # what a program runs on every command line
    ("from tamsel import completion, strict\n"
     "completion.answer(tool, [])\n"
     "strict.check(tool, misplaced=True, siblings=True)", (), COMPANIONS),
    ("from tamsel import strict\nstrict.unclaimed(tool); strict.suspects(tool)", (),
     ["tamsel._tree", "tamsel.strict"]),
    # suggestions, on the way to an error; the writers, for a script
    ("from tamsel import strict\nstrict.unclaimed(tool)", ("--verbos",),
     ["_heapq", "difflib", "heapq", "tamsel._tree", "tamsel.strict"]),
    ("from tamsel import completion\ncompletion.script(tool, 'bash')", (),
     ["tamsel._completion", "tamsel._tree", "tamsel.completion"]),
])
def test_modules_loaded(statement, extra, expected):
    assert loaded(statement, extra) == expected
