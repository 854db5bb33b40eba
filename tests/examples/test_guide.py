"""The guide's Python sessions and the code it quotes from the examples.

The program runs it shows are checked in test_transcripts.py. Here:

- every ```pycon block is a doctest; the blocks run in order in one
  namespace, as a reader would type them into one session;
- a ```python block right under a line `<!-- examples/NAME.py -->` quotes
  that program: its lines must occur there in the same order (the quote may
  leave lines out, and indentation does not count).
"""

import doctest
import io
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
GUIDE = ROOT / "docs" / "guide.md"

SESSION = re.compile(r"^```pycon\n(.*?)^```", re.MULTILINE | re.DOTALL)
QUOTE = re.compile(r"^<!-- (examples/\S+\.py) -->\n```python\n(.*?)^```",
                   re.MULTILINE | re.DOTALL)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def test_sessions(monkeypatch):
    # The help screens shown are those of an 80-column terminal.
    monkeypatch.setenv("COLUMNS", "80")
    monkeypatch.setenv("LINES", "24")
    monkeypatch.delenv("ARCHIVE_LEVEL", raising=False)
    text = GUIDE.read_text(encoding="utf-8")
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    report = io.StringIO()
    namespace = {"__name__": "guide"}
    blocks = list(SESSION.finditer(text))
    assert blocks
    for block in blocks:
        # The session starts on the line after the fence.
        test = parser.get_doctest(block.group(1), namespace, GUIDE.name,
                                  str(GUIDE), line_of(text, block.start()))
        runner.run(test, out=report.write, clear_globs=False)
        namespace = test.globs  # a DocTest works on a copy of what it is given
    results = runner.summarize(verbose=False)
    assert results.failed == 0, report.getvalue()


def quotes():
    text = GUIDE.read_text(encoding="utf-8")
    return [pytest.param(match.group(1), match.group(2),
                         id=f"guide.md:{line_of(text, match.start())}")
            for match in QUOTE.finditer(text)]


def code_lines(text):
    return [line.strip() for line in text.splitlines() if line.strip()]


@pytest.mark.parametrize("program, quoted", quotes())
def test_quoted_code_is_in_the_program(program, quoted):
    source = iter(code_lines((ROOT / program).read_text(encoding="utf-8")))
    missing = [line for line in code_lines(quoted) if line not in source]
    assert missing == [], f"not in {program} (or out of order): {missing}"
