"""Help text of one singlet and the help it shows on its own."""

import contextlib
import io

import pytest

import pyref.parsers
from tests.support.planted import LineHook

EXAMPLE = (
    "\n"
    "prog v1.0\n"
    "Copies files.\n"
    "\n"
    "usage: prog [ [--name [VALUE]][-n [VALUE]] ][--help][-h]\n"
    "\n"
    "--help | -h    : show this helptext and exit.\n"
    "--name | -n    : the name to use\n"
)
APP = {"application_name": "prog", "application_version": "1.0", "application_description": "Desc."}
HEADER = "\nprog v1.0\nDesc.\n\n"
SHOW = " : show this helptext and exit."


@pytest.fixture
def example(make):
    def build(tokens=(), **settings):
        return make(
            "--name",
            "-n",
            capture="single",
            helptext="the name to use",
            reference=tokens,
            application_name="prog",
            application_version="1.0",
            application_description="Copies files.",
            **settings,
        )

    return build


def test_worked_example(example, stdout_of):
    result, text = stdout_of(example().__helptext__, False)
    assert result is None
    assert text == EXAMPLE


@pytest.mark.parametrize(
    "notations, settings, expected",
    [
        (
            ("--very-long-name", "-v"),
            {"capture": "boolean", "helptext": "be loud", **APP},
            HEADER
            + "usage: prog [ [--very-long-name][-v] ][--help][-h]\n\n"
            + "--help | -h" + " " * 13 + SHOW + "\n"
            + "--very-long-name | -v" + " " * 3 + " : be loud\n",
        ),
        (
            ("-x",),
            {"help_notations": ["--show-help", "-?", "-H"], "helptext": "x things", **APP},
            HEADER
            + "usage: prog [ -x [...] ][--show-help][-?][-H]\n\n"
            + "--show-help | -? | -H" + " " * 3 + SHOW + "\n"
            + "-x" + " " * 22 + " : x things\n",
        ),
        (
            (),
            {"capture": "single", "helptext": "nothing", **APP},
            HEADER
            + "usage: prog [  ][--help][-h]\n\n"
            + "--help | -h" + " " * 3 + SHOW + "\n"
            + " " * 14 + " : nothing\n",
        ),
        (
            ("--n\u00e4me",),
            {"capture": "single", "help_notations": ["-h"], "helptext": "\u00fc", **APP},
            HEADER
            + "usage: prog [ --n\u00e4me [VALUE] ][-h]\n\n"
            + "-h" + " " * 7 + SHOW + "\n"
            + "--n\u00e4me" + " " * 3 + " : \u00fc\n",
        ),
        (
            ("-q",),
            {"capture": "boolean", "application_name": "my tool", "application_version": "0."},
            "\nmy tool v0.\n\n\n"
            + "usage: my tool [ -q ][--help][-h]\n\n"
            + "--help | -h" + " " * 3 + SHOW + "\n"
            + "-q" + " " * 12 + " : \n",
        ),
    ],
    ids=["long-notations", "long-help-notations", "no-notations", "non-ascii", "bare"],
)
def test_help_layout(make, stdout_of, notations, settings, expected):
    _, text = stdout_of(make(*notations, **settings).__helptext__, False)
    assert text == expected


def test_help_without_help_notations(make, stdout_of):
    arg = make("--x", "-y", capture="single", helptext="text", **APP)
    arg["help-notations"] = []
    _, text = stdout_of(arg.__helptext__, False)
    assert text == HEADER + "usage: prog [ [--x [VALUE]][-y [VALUE]] ]\n\n" + "--x | -y    : text\n"


@pytest.mark.parametrize("exit", [False, 0, "", None])
def test_help_returns_without_exit(example, stdout_of, exit):
    result, text = stdout_of(example().__helptext__, exit)
    assert result is None
    assert text == EXAMPLE


@pytest.mark.parametrize(
    "args, kwargs, code",
    [
        ((True,), {}, 0),
        ((True, 2), {}, 2),
        (("yes",), {"exit_code": 3}, 3),
        ((), {"exit": 1, "exit_code": 0}, 0),
    ],
)
def test_help_exits_after_printing(example, stdout_of, args, kwargs, code):
    result, text = stdout_of(example().__helptext__, *args, **kwargs)
    assert isinstance(result, SystemExit)
    assert result.code == code
    assert text == EXAMPLE


# --- automatic help ---------------------------------------------------------


def test_automatic_help_during_construction(example, stdout_of):
    result, text = stdout_of(example, ["--name", "--help"], auto_help=True)
    assert isinstance(result, SystemExit)
    assert result.code == 0
    assert text == EXAMPLE


@pytest.mark.parametrize(
    "notations, settings, tokens, shows",
    [
        (("--name", "-n"), {}, ["--name", "-h"], True),
        (("--name", "-n"), {}, ["x", "-n", "--help"], True),
        (("--name",), {"capture": "boolean"}, ["--name", "--help"], True),
        (("--name",), {"help_notations": ["-?"]}, ["--name", "-?"], True),
        (("--name",), {"help_notations": ["-?"]}, ["--name", "--help"], False),
        (("--name", "-n"), {}, ["--name", "-n"], False),
        (("--name", "-h"), {}, ["--name", "-h"], False),  # own notation is no trigger
        (("--name",), {}, ["--name"], False),
        (("--name",), {}, ["--help", "--name"], False),
        (("--name",), {}, ["--name", "x", "--help"], False),
        (("--name",), {}, ["--name", "x", "--name", "--help"], False),  # first occurrence counts
        (("--name",), {"help_notations": [""]}, ["--name", ""], False),  # an empty token triggers nothing
        (("--name",), {"auto_help": False}, ["--name", "--help"], False),
    ],
)
def test_automatic_help_trigger(make, stdout_of, notations, settings, tokens, shows):
    settings = {"auto_help": True, **APP, **settings}
    result, text = stdout_of(make, *notations, reference=tokens, **settings)
    if shows:
        assert isinstance(result, SystemExit)
        assert result.code == 0
        quiet = make(*notations, reference=tokens, **dict(settings, auto_help=False))
        assert text == stdout_of(quiet.__helptext__, False)[1]
    else:
        assert not isinstance(result, SystemExit)
        assert text == ""


def test_automatic_help_after_item_write(example, stdout_of):
    arg = example(["--name", "--help"])

    def switch_on():
        arg["auto-help"] = True

    result, text = stdout_of(switch_on)
    assert isinstance(result, SystemExit)
    assert result.code == 0
    assert text == EXAMPLE
    assert arg.auto_help is True


def test_automatic_help_ends_the_process(run_python):
    code = """
        import sys
        import tamsel.parsers as parsers

        parsers.singlet(
            "name", "--name", "-n",
            capture="single",
            helptext="the name to use",
            reference=sys.argv,
            skip=1,
            auto_help=True,
            application_name="prog",
            application_description="Copies files.",
        )
        print("not reached")
    """
    done = run_python(code, argv=("--name", "--help"))
    assert done.returncode == 0, done.stderr
    assert done.stdout == EXAMPLE


@pytest.mark.parametrize("attribute, value, printed", [
    # The usage line writes the help notations in their text form; the lines
    # of the table join them as they are.
    ("help_notations", ("a", 5), "\napp v1.0\n\n\nusage: app [ -a [...] ][a][5]\n\n"),
    ("notations", ("-a", 5), "\napp v1.0\n\n\nusage: app [ [-a [...]][5 [...]] ][--help][-h]\n\n"),
], ids=["help notations", "notations"])
def test_table_lines_join_the_notations_as_they_are(fresh_parsers, attribute, value, printed):
    # Both lines are measured before either is printed, so the error comes
    # right after the usage line.
    for module in (fresh_parsers, pyref.parsers):
        a = module.singlet("a", "-a", reference=[], skip=0, application_name="app")
        setattr(a, attribute, value)
        out = io.StringIO()
        with contextlib.redirect_stdout(out), pytest.raises(TypeError) as raised:
            a.__helptext__(False)
        assert (module.__name__, out.getvalue()) == (module.__name__, printed)
        assert raised.value.args == ("sequence item 1: expected str instance, int found",)


def _renamed(a):
    a.application_name = "renamed"


def _other_help(a):
    a.help_notations = ("-?",)


@pytest.mark.parametrize("newlines, change", [
    (2, _renamed),  # after the title: the usage line names the application anew
    (4, _renamed),  # after the description
    (6, _other_help),  # after the usage line: the table shows the new help notations
], ids=["title", "description", "usage"])
def test_help_reads_again_after_each_print(fresh_parsers, newlines, change):
    """A standard output whose write changes the argument once a given
    number of line ends is written: every later line shows the change, as
    the plain Python rendering prints it."""
    texts = []
    for module in (fresh_parsers, pyref.parsers):
        a = module.singlet("a", "--name", "-n", capture="single", helptext="the name", reference=[], skip=0,
                           application_name="prog", application_description="Copies files.")
        out = LineHook(lambda n, a=a: change(a) if n == newlines else None)
        with contextlib.redirect_stdout(out):
            a.__helptext__(False)
        texts.append(out.text)
    native, reference = texts
    assert native == reference


def test_usage_line_shows_help_notations_in_their_text_form(parsers, capsys):
    # The help line joins them as they are, which refuses the int: after the
    # usage line.
    a = parsers.singlet("a", "-a", reference=[], skip=0, application_name="app")
    a.help_notations = ("a", 5)
    with pytest.raises(TypeError, match="sequence item 1: expected str instance, int found"):
        a.__helptext__(False)
    assert capsys.readouterr().out.endswith("\nusage: app [ -a [...] ][a][5]\n\n")


def test_usage_line_converts_help_notations_that_the_help_line_joins_as_they_are(example, stdout_of):
    class Shown(str):
        def __str__(self):
            return "-?"

    arg = example()
    arg.help_notations = (Shown("--help"), "-h")
    _, text = stdout_of(arg.__helptext__, False)
    assert text == EXAMPLE.replace("][--help][-h]", "][-?][-h]")
