"""The group help screen: header, wrapped usage, parent note, table, children."""

import contextlib
import os
import sys
import types

import pytest

import pyref.parsers
from tamsel.exceptions import ArgumentError
from tests.support.planted import LineHook

HEADER = ["", "tool v2.1", "Sample tool.", ""]
USAGE = ["usage:    tool [ build ][ [--jobs [VALUE]][-j [VALUE]] ][--help][-h]"]
BODY = [
    "",
    "build",
    "Build the project.",
    "",
    "--help | -h   : show this helptext and exit.",
    "build         : run the build",
    "--jobs | -j   : number of jobs",
]
INDENT = " " * 15  # "usage:    tool " is 15 wide: len("tool") + 11
NO_BASE = "No base argument defined for argument group '{}'; Failure to generate heltext."


@pytest.fixture
def tool(make_group, columns):
    def make(name="build", help_notations=("--help", "-h"), app="tool", **settings):
        return make_group(
            name,
            helptext="Build the project." if name == "build" else f"{name} help.",
            help_notations=help_notations,
            application_name=app,
            application_version="2.1",
            application_description="Sample tool.",
            **settings,
        )

    return make


@pytest.fixture
def build(tool):
    g = tool()
    g.__singlet__("build", "build", base=True, capture="boolean", helptext="run the build")
    g.__singlet__("jobs", "--jobs", "-j", capture="single", helptext="number of jobs")
    return g


def child_screen(name, parent, rows):
    return [
        f" syntax: ... <{parent} group (parent)> <{name} group>",
        "This argument group can only be used when the parent group is used.",
        "",
        name,
        f"{name} help.",
        "",
        *rows,
    ]


def add_child(group, name, base=True):
    group.__singlets__(name, helptext=f"{name} help.")
    child = group.collection[name]
    if base:
        child.__singlet__("fast", "--fast", base=True, capture="boolean", helptext="go fast")
    return child


FAST_ROWS = ["--help | -h   : show this helptext and exit.", "--fast        : go fast"]


def test_worked_example(build, screen):
    assert build.__helptext__(False) is None
    assert screen() == HEADER + USAGE + BODY


@pytest.mark.parametrize("acknowledgement", [True, False, 0, ""])
@pytest.mark.parametrize("usage", [True, False, 1, None])
def test_header_and_usage_switches(build, screen, acknowledgement, usage):
    build.__helptext__(False, acknowledgement=acknowledgement, usage=usage)
    expected = (HEADER if acknowledgement else []) + (USAGE if usage else []) + BODY
    assert screen() == expected


def test_positional_parameters(build, screen):
    build.__helptext__(False, 0, False, False)
    assert screen() == BODY


def test_without_help_notations(tool, screen):
    g = tool(help_notations=())
    g.__singlet__("b", "b", base=True, capture="boolean", helptext="base")
    g.__singlet__("j", "-j", capture="single", helptext="jobs")
    g.__helptext__(False, acknowledgement=False)
    assert screen() == [
        "usage:    tool [ b ][ -j [VALUE] ]",
        "",
        "build",
        "Build the project.",
        "",
        "b    : base",
        "-j   : jobs",
    ]


def test_table_width_follows_the_longest_notations(build, screen):
    build.__singlet__("long", "--very-long-option", "-v", capture="boolean", helptext="long")
    build.__singlet__("bare", helptext="no notations")
    build.__helptext__(False, acknowledgement=False, usage=False)
    pad = len("--very-long-option | -v") + 3
    assert screen() == BODY[:4] + [
        "--help | -h".ljust(pad) + ": show this helptext and exit.",
        "build".ljust(pad) + ": run the build",
        "--jobs | -j".ljust(pad) + ": number of jobs",
        "--very-long-option | -v".ljust(pad) + ": long",
        " " * pad + ": no notations",
    ]


def test_base_opens_usage_but_table_keeps_registration_order(tool, screen):
    g = tool()
    g.__singlet__("jobs", "--jobs", "-j", capture="single", helptext="number of jobs")
    g.__singlet__("build", "build", base=True, capture="boolean", helptext="run the build")
    g.__helptext__(False, acknowledgement=False)
    assert screen() == USAGE + BODY[:5] + [BODY[6], BODY[5]]


# ------------------------------------------------------------------ wrapping

BUILD, JOBS, QUIET, ADDER = (
    "[ build ]", "[ [--jobs [VALUE]][-j [VALUE]] ]", "[ -q ]", "[--help][-h]")


def usage_lines(lines, app="tool"):
    prefix = " " * (len(app) + 11)
    return [f"usage:    {app} {lines[0]}"] + [prefix + line for line in lines[1:]]


@pytest.mark.parametrize(
    "width, lines",
    [
        (74, [BUILD + JOBS + QUIET + ADDER]),  # exactly fills the room
        (73, [BUILD + JOBS + QUIET, ADDER]),
        (62, [BUILD + JOBS + QUIET, ADDER]),
        (61, [BUILD + JOBS, QUIET + ADDER]),
        (56, [BUILD + JOBS, QUIET + ADDER]),
        (55, [BUILD, JOBS + QUIET, ADDER]),
        (46, [BUILD, JOBS, QUIET + ADDER]),
        (20, [BUILD, JOBS, QUIET, ADDER]),
        (5, [BUILD, JOBS, QUIET, ADDER]),
    ],
)
def test_usage_wraps_to_the_terminal(build, screen, columns, width, lines):
    build.__singlet__("quiet", "-q", capture="boolean", helptext="quiet")
    columns(width)
    build.__helptext__(False, acknowledgement=False)
    assert screen() == usage_lines(lines) + BODY + ["-q            : quiet"]


def test_overlong_last_piece_leaves_a_blank_line(tool, screen, columns):
    g = tool(help_notations=())
    g.__singlet__("build", "build", base=True, capture="boolean", helptext="run the build")
    g.__singlet__("jobs", "--jobs", "-j", capture="single", helptext="number of jobs")
    columns(40)
    g.__helptext__(False, acknowledgement=False)
    assert screen()[:4] == ["usage:    tool " + BUILD, INDENT + JOBS, INDENT, ""]


@pytest.mark.parametrize("length", [69, 100])
@pytest.mark.parametrize(
    "help_notations, last", [(("--help", "-h"), ADDER), ((), "")]
)
def test_long_application_name_puts_every_piece_on_its_own_line(
    tool, screen, length, help_notations, last
):
    # 80 columns leave no room at all (none, or less than none) for usage.
    app = "x" * length
    g = tool(help_notations=help_notations, app=app)
    g.__singlet__("build", "build", base=True, capture="boolean", helptext="run the build")
    g.__singlet__("jobs", "--jobs", "-j", capture="single", helptext="number of jobs")
    g.__singlet__("quiet", "-q", capture="boolean", helptext="quiet")
    g.__helptext__(False, acknowledgement=False)
    assert screen()[:5] == usage_lines([BUILD, JOBS, QUIET, last], app) + [""]


def test_width_is_read_at_every_call(build, screen, columns):
    build.__helptext__(False, acknowledgement=False, usage=True)
    assert screen()[0] == USAGE[0]
    columns(40)
    build.__helptext__(False, acknowledgement=False, usage=True)
    assert screen()[:3] == usage_lines([BUILD, JOBS, ADDER])


def test_width_comes_from_the_module_shutil(build, screen, parsers, monkeypatch):
    calls = []

    def get_terminal_size(*args):
        calls.append(args)
        return os.terminal_size((40, 24))

    monkeypatch.setattr(
        parsers, "shutil", types.SimpleNamespace(get_terminal_size=get_terminal_size)
    )
    build.__helptext__(False, acknowledgement=False)
    assert screen()[:3] == usage_lines([BUILD, JOBS, ADDER])
    build.__helptext__(False, acknowledgement=False)
    assert len(calls) == 2


def test_terminal_query_errors_come_after_the_header(build, screen, parsers, monkeypatch):
    class NoTerminal(Exception):
        pass

    def get_terminal_size(*args):
        raise NoTerminal

    monkeypatch.setattr(
        parsers, "shutil", types.SimpleNamespace(get_terminal_size=get_terminal_size)
    )
    with pytest.raises(NoTerminal):
        build.__helptext__(False)
    assert screen() == HEADER


# ------------------------------------------------------------ parent groups

def test_children_follow_the_parent_screen(tool, screen):
    # The child sits between base and jobs yet adds no usage piece or row.
    g = tool()
    g.__singlet__("build", "build", base=True, capture="boolean", helptext="run the build")
    add_child(g, "sub")
    g.__singlet__("jobs", "--jobs", "-j", capture="single", helptext="number of jobs")
    g.__helptext__(False)
    assert screen() == HEADER + USAGE + BODY + child_screen("sub", "build", FAST_ROWS)


def test_children_print_depth_first_in_order(build, screen):
    a = add_child(build, "a")
    add_child(a, "aa")
    add_child(build, "b")
    build.__helptext__(False, acknowledgement=False, usage=False)
    assert screen() == (
        BODY
        + child_screen("a", "build", FAST_ROWS)
        + child_screen("aa", "a", FAST_ROWS)
        + child_screen("b", "build", FAST_ROWS)
    )


@pytest.mark.parametrize("acknowledgement", [True, False])
def test_parent_note_with_usage(build, screen, acknowledgement):
    sub = add_child(build, "sub")
    sub.__helptext__(False, acknowledgement=acknowledgement)
    assert screen() == (HEADER if acknowledgement else []) + [
        "usage:    tool [ --fast ][--help][-h]",
        "",
    ] + child_screen("sub", "build", FAST_ROWS)


def test_parent_note_names_the_recorded_parent(tool, screen, make_group):
    g = tool("orphan", parent=make_group("elsewhere"))
    g.__singlet__("fast", "--fast", base=True, capture="boolean", helptext="go fast")
    g.__helptext__(False, acknowledgement=False, usage=False)
    assert screen()[0] == " syntax: ... <elsewhere group (parent)> <orphan group>"


# -------------------------------------------------------------- failures

@pytest.mark.parametrize("exit", [False, True])
def test_missing_base_fails_before_output(tool, screen, exit):
    g = tool("nob")
    g.__singlet__("jobs", "--jobs", capture="single")
    with pytest.raises(ArgumentError) as err:
        g.__helptext__(exit)
    assert err.value.args == (NO_BASE.format("nob"),)
    assert screen() == []


@pytest.mark.parametrize("exit", [False, True])
def test_child_without_base_fails_after_parent_screen(build, screen, exit):
    add_child(build, "sub", base=False)
    add_child(build, "later")
    with pytest.raises(ArgumentError) as err:
        build.__helptext__(exit)
    assert err.value.args == (NO_BASE.format("sub"),)
    assert screen() == HEADER + USAGE + BODY


def test_base_name_without_member_fails_after_header(build, screen):
    build.base = "gone"
    with pytest.raises(KeyError):
        build.__helptext__(False)
    assert screen() == HEADER


def test_foreign_member_is_treated_as_a_child_group(build, screen):
    calls = []

    class Foreign:
        def __helptext__(self, *args, **kwargs):
            calls.append((args, kwargs))

    build.collection["foreign"] = Foreign()
    build.__helptext__(False)
    assert screen() == HEADER + USAGE + BODY
    assert calls == [((), {"exit": False, "acknowledgement": False, "usage": False})]


def test_member_without_help_screen_raises_after_parent_screen(build, screen):
    build.collection["junk"] = 5
    with pytest.raises(AttributeError):
        build.__helptext__(False)
    assert screen() == HEADER + USAGE + BODY


def test_group_holding_itself(isolated, looped_group):
    assert isolated(looped_group, "g.__helptext__(False)") == "RecursionError"


def test_chain_deeper_than_the_recursion_limit(isolated, deep_chain):
    assert isolated(deep_chain, "g.__helptext__(False)") == "RecursionError"


# -------------------------------------------------------------------- exit

@pytest.mark.parametrize("exit", [False, 1, "yes", 0, None])
def test_only_true_itself_exits(build, screen, exit):
    assert build.__helptext__(exit, exit_code=3) is None
    assert screen() == HEADER + USAGE + BODY


@pytest.mark.parametrize("kwargs, code", [({}, 0), ({"exit_code": 2}, 2)])
def test_exit_true_ends_with_the_code_after_children(build, screen, kwargs, code):
    add_child(build, "sub")
    with pytest.raises(SystemExit) as err:
        build.__helptext__(True, **kwargs)
    assert err.value.code == code
    assert screen() == HEADER + USAGE + BODY + child_screen("sub", "build", FAST_ROWS)


def test_exit_ends_the_process_with_the_code(run_python):
    proc = run_python(
        """
        import tamsel.parsers as p
        g = p.singlets('g', reference=[], skip=0, application_name='a')
        g.__singlet__('b', 'b', base=True, capture='boolean')
        g.__helptext__(True, 2, False, False)
        print('not reached')
        """
    )
    assert proc.returncode == 2
    assert proc.stdout == "\ng\n\n\nb   : \n"


def test_values_print_in_their_text_form(build, screen, make_group):
    # Attributes assigned directly are not validated; the screen prints what
    # it finds as print would, instead of failing part-way through.
    parent = make_group("p")
    parent.name = 7
    build.application_version = 2
    build.application_description = 3.5
    build.helptext = None
    build.collection["jobs"].helptext = 10
    build.parent = parent
    build.__helptext__(False)
    assert screen() == [
        "", "tool v2", "3.5", "",
        USAGE[0],
        "",
        " syntax: ... <7 group (parent)> <build group>",
        "This argument group can only be used when the parent group is used.",
        "",
        "build",
        "None",
        "",
        "--help | -h   : show this helptext and exit.",
        "build         : run the build",
        "--jobs | -j   : 10",
    ]


def test_header_comes_before_the_name_is_measured(build, screen):
    build.application_name = 5
    with pytest.raises(TypeError, match="has no len"):
        build.__helptext__(False)
    assert screen() == ["", "5 v2.1", "Sample tool.", ""]


@pytest.mark.parametrize("call, error, message", [
    (lambda g: g.__helptext__(False), ArgumentError, NO_BASE.format(5)),
    (lambda g: g.__singlet__("b", "-b", base=True) and g.__singlet__("c", "-c", base=True), RuntimeError,
     "base argument for group '5' has already been registered."),
])
def test_messages_use_the_text_form_of_the_name(make_group, call, error, message):
    g = make_group()
    g.name = 5
    with pytest.raises(error) as raised:
        call(g)
    assert raised.value.args == (message,)


# ------------------------------------------------ code run while printing


class _Columns(int):
    """A terminal width that records what is done with it; `compared` runs
    at each comparison."""

    def __new__(cls, value, ops, compared=None):
        self = super().__new__(cls, value)
        self.ops, self.compared = ops, compared
        return self

    def __sub__(self, other):
        self.ops.append(("-", other))
        return _Columns(int(self) - other, self.ops, self.compared)

    def __lt__(self, other):  # `length > width` asks the width first
        self.ops.append(("<", other))
        if self.compared:
            self.compared()
        return int(self) < other

    def __gt__(self, other):
        self.ops.append((">", other))
        if self.compared:
            self.compared()
        return int(self) > other


def _rename(g):
    g.application_name = "a-longer-tool"


def _other_help(g):
    g.help_notations = ("-?",)


def _move_base(g):
    g.base = "jobs"


def _move_base_once(g):
    if g.base == "build":
        g.base = "quiet"


# When the change happens (the terminal query, after the n-th line end, at a
# width comparison), the change, and the terminal width.
CHANGES_WHILE_PRINTING = {
    "query renames the application": ("query", _rename, 40),
    "query changes the help notations": ("query", _other_help, 80),
    "title moves the base": (2, _move_base, 80),
    "first usage line renames the application": (5, _rename, 40),
    "comparison moves the base": ("compare", _move_base_once, 80),
    "width is worked out step by step": ("compare", None, 80),
}


@pytest.mark.parametrize("case", list(CHANGES_WHILE_PRINTING))
def test_screen_reads_again_after_its_prints_and_the_terminal_query(fresh_parsers, monkeypatch, case):
    """Code run by the terminal query, by a write of standard output or by a
    comparison with the width may change the group: what the screen prints
    after it, and what it does with the width (columns - 10 - L - 1, in this
    order), is what the plain Python rendering prints and does."""
    when, change, width = CHANGES_WHILE_PRINTING[case]
    screens = []
    for module in (fresh_parsers, pyref.parsers):
        g = module.singlets("build", reference=[], skip=0, helptext="Build.", help_notations=("--help", "-h"),
                            application_name="tool", application_version="2.1",
                            application_description="Sample tool.")
        g.__singlet__("build", "build", base=True, capture="boolean", helptext="run the build")
        g.__singlet__("jobs", "--jobs", "-j", capture="single", helptext="number of jobs")
        g.__singlet__("quiet", "-q", capture="boolean", helptext="quiet")
        ops = []

        def query(*args, g=g, ops=ops):
            if when == "query":
                change(g)
            compared = (lambda: change(g)) if when == "compare" and change else None
            columns = _Columns(width, ops, compared) if when == "compare" else width
            return types.SimpleNamespace(columns=columns)

        monkeypatch.setattr(module, "shutil", types.SimpleNamespace(get_terminal_size=query))
        out = LineHook(lambda n, g=g: change(g) if n == when else None)
        with contextlib.redirect_stdout(out):
            g.__helptext__(False)
        screens.append((out.text.split("\n"), ops))
    native, reference = screens
    assert native == reference


# ------------------------------------------------- the host's own operations

def test_usage_pieces_are_added_as_the_host_adds_them(build, screen, parsers):
    # A piece is tried with `+` against the width and then joined with `+=`;
    # the closing adder is tried and joined with `+` again.
    events = []

    class Loud(str):
        def __add__(self, other):
            events.append(("add", str(self), str(other)))
            return Loud(str.__add__(self, other))

        def __radd__(self, other):
            events.append(("radd", str(other), str(self)))
            return Loud(str.__add__(other, self))

        def __iadd__(self, other):
            events.append(("iadd", str(self), str(other)))
            return Loud(str.__add__(self, other))

    class Piece(parsers.singlet):
        @property
        def __usage__(self):
            return Loud("<" + self.name + ">")

    build.collection["p"] = Piece("p", "-p", reference=[], skip=0)
    build.__helptext__(False, acknowledgement=False)
    start = BUILD + JOBS
    assert events == [
        ("radd", start, "<p>"),
        ("radd", start, "<p>"),
        ("add", start + "<p>", ADDER),
        ("add", start + "<p>", ADDER),
    ]
    assert screen()[0] == "usage:    tool " + start + "<p>" + ADDER


def test_str_subclasses_keep_their_characters(build, screen):
    class Shown(str):
        def __str__(self):
            return "converted"

    build.application_version = Shown("2.1")
    build.collection["jobs"].helptext = Shown("number of jobs")
    build.__helptext__(False)
    assert screen() == HEADER + USAGE + BODY


def test_an_indent_too_wide_for_the_host_overflows(build, screen):
    class Endless(str):
        def __len__(self):
            return sys.maxsize

    build.application_name = Endless("tool")
    with pytest.raises(OverflowError, match="cannot fit 'int' into an index-sized integer"):
        build.__helptext__(False, acknowledgement=False)
    assert screen() == ["usage:    tool " + BUILD]
