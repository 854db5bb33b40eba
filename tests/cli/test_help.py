"""Help screens, golden at a pinned width, and where help may be asked for."""

import pytest

TOOL = """\
usage: tool [OPTIONS] [COMMAND [ARGS]...]

Pack and unpack file archives.

commands:
  create   Write a new archive.
  extract  Unpack an archive.
  move

options:
  -v, --verbose       report each file
  -q                  say nothing
  -l, --level LEVEL   compression level  [default: 6;
                      env: TOOL_LEVEL]
  --name NAME
  --version           show the version and exit
  --completion SHELL  print a completion script for SHELL
                      (bash, zsh or fish) and exit
  -h, --help          show this help and exit
"""

CREATE = """\
usage: tool create [OPTIONS] [FILES...]

Write a new archive.

arguments:
  FILES  the files to pack

options:
  -o, --output OUTPUT  the archive to write  [required]
  --mode MODE          [choices: fast, best; default: fast]
  -t, --tag TAGS...    a label
  --dry-run
  -h, --help           show this help and exit
"""

EXTRACT = """\
usage: tool extract [OPTIONS] ARCHIVE

Unpack an archive.

arguments:
  ARCHIVE  the archive to unpack

options:
  -C, --into INTO       where to unpack  [default: .]
  --overwrite
  --color / --no-color  colour the report
  --jobs JOBS
  -h, --help            show this help and exit
"""

MOVE = """\
usage: tool move [OPTIONS] SOURCES... TARGET

arguments:
  SOURCES
  TARGET

options:
  -h, --help  show this help and exit
"""

SEARCH = """\
usage: search [OPTIONS] WORD FILES...

Print the lines of files that hold a word.

arguments:
  WORD   what to look for
  FILES  where to look

options:
  -i, --ignore-case   match upper and lower case alike
  -c, --count COUNT   stop after this many  [default: 0]
  --colour COLOUR     [choices: red, green; default: red]
  --speed SPEED       [choices: SLOW, FAST]
  --ratio RATIO       [default: 0.5]
  --completion SHELL  print a completion script for SHELL
                      (bash, zsh or fish) and exit
  -h, --help          show this help and exit
"""

# 40 columns, the narrowest: the help texts go below their notations.
SEARCH_NARROW = """\
usage: search [OPTIONS] WORD FILES...

Print the lines of files that hold a
word.

arguments:
  WORD   what to look for
  FILES  where to look

options:
  -i, --ignore-case
      match upper and lower case alike
  -c, --count COUNT
      stop after this many  [default: 0]
  --colour COLOUR
      [choices: red, green;
      default: red]
  --speed SPEED
      [choices: SLOW, FAST]
  --ratio RATIO
      [default: 0.5]
  --completion SHELL
      print a completion script for
      SHELL (bash, zsh or fish) and exit
  -h, --help
      show this help and exit
"""


@pytest.mark.parametrize("line, screen", [
    ("--help", TOOL),
    ("-h", TOOL),
    ("create --help", CREATE),
    ("extract -h", EXTRACT),
    ("move --help", MOVE),
])
def test_golden_screens(tool, columns, line, screen):
    columns(60)
    result, calls = tool(line)
    assert result.output.splitlines() == screen.splitlines()
    assert (result.exit_code, result.error, calls) == (0, "", [])


@pytest.mark.parametrize("width, screen", [(60, SEARCH), (30, SEARCH_NARROW), (40, SEARCH_NARROW)])
def test_golden_screens_without_commands(search, columns, width, screen):
    columns(width)
    result, _ = search("--help")
    assert result.output.splitlines() == screen.splitlines()


def test_lines_fit_the_width(tool, columns):
    for width in (40, 52, 60, 80, 120):
        columns(width)
        for line in ("--help", "create --help", "extract --help"):
            for text in tool(line)[0].output.splitlines():
                assert len(text) <= width, (width, text)


@pytest.mark.parametrize("line, screen", [
    # anywhere at a level, even with what the level requires missing
    ("create --help", CREATE),
    ("create -o --help", CREATE),
    ("create a b --help -o out", CREATE),
    ("-v create --help", CREATE),
    ("--help create", TOOL),
    # after a mistake on the line, help still wins
    ("create -x --help", CREATE),
    ("creat --help", TOOL),
    ("-l abc --help", TOOL),
    ("extract -C --help", EXTRACT),
])
def test_help_anywhere(tool, columns, line, screen):
    columns(60)
    result, calls = tool(line)
    assert (result.exit_code, result.output, calls) == (0, screen, [])


@pytest.mark.parametrize("line", [
    "create -o out -- --help",    # after --, a value
    "--name=--help create -o out",
    "create -o=-h",
])
def test_help_notations_as_values(tool, line):
    result, calls = tool(line)
    assert result.exit_code == 0 and result.output == ""
    assert [name for name, _ in calls] == ["main", "create"]


def test_version(tool, search):
    assert tool("--version")[0].output == "tool 1.4\n"
    assert tool("create --version")[0].output == "tool 1.4\n"
    # without a version there is no --version
    result, _ = search("--version")
    assert result.exit_code == 2 and "unknown option '--version'" in result.error


def test_no_line_at_all_shows_the_help_of_a_program_with_commands(tool, columns):
    columns(60)
    result, calls = tool("")
    assert (result.exit_code, result.output, result.error, calls) == (2, "", TOOL, [])
