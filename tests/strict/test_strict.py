"""Unclaimed, suspect and misplaced tokens, and the error that check raises."""

import copy
import gc

import pytest

from tamsel import strict
from tamsel.exceptions import ParseError
from tamsel.parsers import singlet, singlets

from .conftest import build_tool


def found(findings):
    return [tuple(finding) for finding in findings]


@pytest.mark.parametrize("line, expected", [
    ("", []),
    ("create -o x.tar --files a b -v", []),
    # a misspelt subcommand, and anything before the first notation
    ("creat", [(0, "creat", ["create"])]),
    ("foo create -o x", [(0, "foo", [])]),
    ("creat --verbos", [(0, "creat", ["create"]), (1, "--verbos", ["--verbose"])]),
    # a misspelt option and the value it would have had
    ("--levle 9", [(0, "--levle", ["--level", "--help"]), (1, "9", [])]),
    # a single value takes one token; a repeated notation is known, its value is not taken
    ("-v -l 9 10", [(3, "10", [])]),
    ("create --output a.tar --output b.tar", [(4, "b.tar", [])]),
    # the notation found first in the notation order is the one parsed
    ("-l 1 --level 2", [(1, "1", [])]),
    # multiple values end at the next notation
    ("create --files a -o x b", [(5, "b", [])]),
    # a notation is never a single value, and an empty value list takes nothing
    ("extract --into /tmp", []),
    ("create --files", []),
    # help notations, alone or anywhere
    ("--help", []),
    ("create -h -o x", []),
    # members of a group whose base argument is absent are parsed all the same
    ("-C out -o x", []),
])
def test_unclaimed(tool, line, expected):
    assert found(strict.unclaimed(tool(line))) == expected


@pytest.mark.parametrize("line, expected", [
    ("create -o x.tar --files a --levle 9", [(5, "--levle", ["--level", "--help"])]),
    ("create --files a -vv", [(3, "-vv", ["-v"])]),
    # an option given twice becomes a value of the first
    ("create --files a --files b", [(3, "--files", ["--files"])]),
    # values that merely start with "-"
    ("-l -5", []),
    # a lone "-" names standard input
    ("create -o -", []),
    # a help notation as a value, and a misspelling that is not a value
    ("create -o --help", []),
    ("--levle 9", []),
])
def test_suspects(tool, line, expected):
    assert found(strict.suspects(tool(line))) == expected


def nested(line):
    """create holds a subgroup with base --deep and a subgroup without a base."""
    tool = build_tool(line.split())
    create = tool["collection"]["create"]
    create.__singlets__("deep").__singlets__("loose")
    tool.__register_singlet_for_this_singlets_object__("deep", "deep", "--deep", base=True,
                                                       capture="boolean")
    tool.__register_singlet_for_this_singlets_object__("deep", "x", "--x", capture="single")
    tool.__register_singlet_for_this_singlets_object__("loose", "y", "--y", capture="auto")
    return tool


@pytest.mark.parametrize("line, expected", [
    ("create --files a", []),
    ("--files a b", [(0, "--files", "create"), (1, "a", "create"), (2, "b", "create")]),
    ("create --files a -C x", [(3, "-C", "extract"), (4, "x", "extract")]),
    ("-C x create -C", [(0, "-C", "extract"), (1, "x", "extract"), (3, "-C", "extract")]),
    # a token that an argument in context takes too is not misplaced
    ("--into create --files a --into", [(0, "--into", "extract")]),
    # the outermost absent group is what the line lacks
    ("--x 1", [(0, "--x", "create"), (1, "1", "create")]),
    ("create --x 1", [(1, "--x", "--deep"), (2, "1", "--deep")]),
    ("create --deep --x 1 --y a", []),
    # a group without a base argument has nothing to lack
    ("create --y a", []),
])
def test_misplaced(line, expected):
    assert found(strict.misplaced(nested(line))) == expected


@pytest.mark.parametrize("settings, line, message", [
    ({}, "", None),
    ({}, "create -o x.tar --files a b -v", None),
    ({}, "creat", "unknown argument 'creat' (did you mean 'create'?)"),
    ({}, "create foo", "unknown argument 'foo'"),
    ({}, "create -o x --files a --levle 9",
     "'--levle' is taken as a value of '--files' (did you mean '--level'?)"),
    ({"suspects": False}, "create -o x --files a --levle 9", None),
    ({}, "create --files a --files b",
     "'--files' is taken as a value of '--files' (given more than once?)"),
    # the first problem on the line wins, whatever its kind
    ({}, "create --files --levle -o x y",
     "'--levle' is taken as a value of '--files' (did you mean '--level'?)"),
    ({}, "y create --files --levle", "unknown argument 'y'"),
    ({"misplaced": True}, "create -o x --levle 9 -C y",
     "unknown argument '--levle' (did you mean '--level'?)"),
    ({}, "--files a", None),
    ({"misplaced": True}, "--files a", "'--files' is only valid with 'create'"),
    ({"misplaced": True}, "create -o x -C y", "'-C' is only valid with 'extract'"),
    # a notation given twice: the parse reads the first and leaves the rest alone
    ({}, "create -o x -o y", "'-o' is given twice"),
    ({}, "-v create -v", "'-v' is given twice"),
    ({}, "create -o -o x", "'-o' is given twice"),
    ({}, "--level 1 -l 2", "'-l' is given twice (also as '--level')"),
    ({}, "-l 1 --level 2", "'-l' is given twice (also as '--level')"),
    ({"suspects": False}, "create --files a --files b", None),
    # a help notation is no repeat, however often given
    ({}, "-v --help -h --help", None),
    # an option of a subcommand that is not given says whose it is
    ({}, "--int x", "unknown argument '--int' ('--into' is only valid with 'extract')"),
    ({}, "create -o x --int y", "unknown argument '--int' ('--into' is only valid with 'extract')"),
    ({}, "extract a --int x", "unknown argument '--int' (did you mean '--into'?)"),
    ({}, "extract a --outptu x", "unknown argument '--outptu' ('--output' is only valid with 'create')"),
    # two subcommands of one group given together, when asked
    ({}, "extract a.tar create -o b", None),
    ({"siblings": True}, "extract a.tar create -o b", "'create' cannot be given together with 'extract'"),
    ({"siblings": True}, "create -o b extract a.tar", "'extract' cannot be given together with 'create'"),
    ({"siblings": True}, "-v create -o b", None),
    ({"siblings": True, "misplaced": True}, "--files a extract b",
     "'--files' is only valid with 'create'"),
    ({"siblings": True, "misplaced": True}, "extract a -o x create",
     "'create' cannot be given together with 'extract'"),
])
def test_check(tool, settings, line, message):
    if message is None:
        assert strict.check(tool(line), **settings) is None
    else:
        with pytest.raises(ParseError) as raised:
            strict.check(tool(line), **settings)
        assert raised.value.args == (message,)


@pytest.mark.parametrize("line, expected", [
    # the options of a subcommand that is not given are no suggestion...
    ("--int x", [(0, "--int", []), (1, "x", [])]),
    ("create --int x", [(1, "--int", []), (2, "x", [])]),
    # ...once its word is given they are, and its sibling's are not
    ("extract a --int x", [(2, "--int", ["--into"]), (3, "x", [])]),
    ("extract a --outptu", [(2, "--outptu", [])]),
    # words that enter a subcommand, and a nested one once its parent is given
    ("extrct", [(0, "extrct", ["extract"])]),
    ("x --dee", [(0, "x", []), (1, "--dee", ["--level"])]),
    ("create --dee", [(1, "--dee", ["--deep", "--level"])]),
    # a group's name is no word of the line; its base argument's notation is
    ("remov", [(0, "remov", [])]),
    ("rmm", [(0, "rmm", ["rm"])]),
])
def test_suggestions_are_words_valid_on_the_line(line, expected):
    tool = nested(line)
    tool.__singlets__("remove").__register_singlet_for_this_singlets_object__(
        "remove", "rm", "rm", base=True, capture="boolean")
    assert found(strict.unclaimed(tool)) == expected


@pytest.mark.parametrize("token, words, expected", [
    ("--levle", ["--level", "--help", "--files"], ["--level", "--help"]),
    ("--levle", ("--level", "--level", 3, None), ["--level"]),
    ("zzz", ["--level"], []),
    (42, ["42"], []),
    ("", [], []),
])
def test_suggest(token, words, expected):
    assert strict.suggest(token, words) == expected
    assert strict.suggest(token, iter(words)) == expected


def standalone(line, help_on=True):
    argv = line.split()
    made = [singlet("files", "--files", "-f", capture="auto", reference=argv, skip=0,
                    auto_help=help_on),
            singlet("lines", "--lines", "-l", capture="boolean", reference=argv, skip=0),
            singlet("encoding", "--encoding", "-e", capture="single", reference=argv, skip=0)]
    return made


@pytest.mark.parametrize("line, help_on, expected", [
    ("--files a b -l -e latin-1", True, []),
    ("-l --fiels a", True, [(1, "--fiels", ["--files", "--help"]), (2, "a", [])]),
    ("a --files b", True, [(0, "a", [])]),
    # help notations count for the arguments that show their own help
    ("-l --help", True, []),
    ("-l --help", False, [(1, "--help", [])]),
])
def test_standalone_arguments(line, help_on, expected):
    assert found(strict.unclaimed(standalone(line, help_on))) == expected


def test_standalone_arguments_in_other_lists():
    files = singlet("files", "--files", capture="auto", reference=["--files", "a"], skip=0)
    lines = singlet("lines", "--lines", capture="boolean", reference=["--lines"], skip=0)
    with pytest.raises(ValueError, match="'lines' is located in another argument list"):
        strict.unclaimed([files, lines])
    # equal lists are one list
    again = singlet("again", "--again", reference=["--files", "a"], skip=0)
    assert strict.unclaimed([files, again]) == []


@pytest.mark.parametrize("tree, error", [
    (42, "expected a singlets group or a sequence of singlet and singlets objects, not int"),
    ("--files", "expected a singlets group or a sequence of singlet and singlets objects, not str"),
    ([None], "expected singlet or singlets objects, not NoneType"),
])
@pytest.mark.parametrize("function", [strict.unclaimed, strict.suspects, strict.misplaced,
                                      strict.check])
def test_refuses_what_is_not_a_tree(function, tree, error):
    with pytest.raises(TypeError) as raised:
        function(tree)
    assert str(raised.value) == error


def test_empty_sequence_has_nothing_to_check():
    assert strict.unclaimed([]) == strict.suspects(()) == strict.misplaced([]) == []
    assert strict.check([]) is None


def snapshot(tree):
    objects, stack = [], [tree]
    while stack:
        item = stack.pop()
        objects.append((item, {key: copy.copy(value) if isinstance(value, (list, dict)) else value
                               for key, value in vars(item).items()}))
        if isinstance(item, singlets):
            stack.extend(item.collection.values())
    return objects


def test_reads_without_changing_showing_or_exiting(capsys):
    # Automatic help would end the process in a parse of this line.
    tool = build_tool(["-v", "--help", "creat", "-o", "x"])
    tool["auto-help"] = True
    before = snapshot(tool)
    with pytest.raises(ParseError, match="unknown argument 'creat'"):
        strict.check(tool, misplaced=True)
    strict.unclaimed(tool), strict.suspects(tool), strict.misplaced(tool)
    assert [(item, vars(item)) for item, _ in before] == before
    assert capsys.readouterr() == ("", "")


def test_a_group_inside_itself_is_read_once():
    tool = build_tool(["create", "x"])
    tool["collection"]["again"] = tool
    tool["collection"]["create"]["collection"]["up"] = tool
    assert found(strict.unclaimed(tool)) == [(1, "x", [])]


def test_subclasses_and_foreign_members():
    class Group(singlets):
        pass

    class Loud(singlet):
        @property
        def __present__(self):  # read like any other property
            return super().__present__

    tool = build_tool(["create", "--tags", "a", "b", "-o", "x"], group_class=Group)
    create = tool["collection"]["create"]
    create["collection"]["tags"] = Loud("tags", "--tags", capture="auto",
                                        reference=tool["reference"], skip=0)
    create["collection"]["note"] = "not an argument"  # skipped, as the parse's searches do
    assert strict.unclaimed(tool) == []
    assert tool.__parse__([tool], [("create", "tags")]) == ((("a", "b"),),)


def spoil_level(name, value):
    def spoil(tool):
        setattr(tool["collection"]["level"], name, value)
    return spoil



@pytest.mark.parametrize("spoil, expected", [
    (lambda tool: None, [(2, "x", [])]),
    # states set by hand, which the parse reads as they are
    (spoil_level("__ispresent__", 1), [(2, "x", [])]),
    (spoil_level("capture_type", "boolean"), [(1, "9", []), (2, "x", [])]),
    (spoil_level("capture_type", ["single"]), [(1, "9", []), (2, "x", [])]),
    (spoil_level("reference", ("-l", "9", "x")), [(2, "x", [])]),
    # a position past the end: the notation is still a known word
    (spoil_level("__index_in_ref__", 7), [(1, "9", []), (2, "x", [])]),
])
def test_states_set_by_hand(spoil, expected):
    tool = build_tool(["-l", "9", "x"])
    spoil(tool)
    assert found(strict.unclaimed(tool)) == expected


def test_a_group_list_changed_after_registration():
    # The members keep their copies of the old list.
    tool = build_tool(["-l", "9", "x"])
    tool["reference"] = ["-l", "9"]
    with pytest.raises(ValueError, match="'level' is located in another argument list"):
        strict.check(tool)


def test_siblings_below_the_root_and_a_group_held_twice():
    tool = build_tool("create -o x".split())
    create = tool["collection"]["create"]
    tool["collection"]["again"] = create  # the same group, not a sibling
    strict.check(tool, siblings=True)
    line = "create --deep --other".split()
    tool = nested(" ".join(line))
    create = tool["collection"]["create"]
    create.__singlets__("other")
    tool.__register_singlet_for_this_singlets_object__("other", "other", "--other", base=True,
                                                       capture="boolean")
    with pytest.raises(ParseError) as raised:
        strict.check(tool, siblings=True)
    assert raised.value.args == ("'--other' cannot be given together with '--deep'",)


def emptying(holders, line):
    """Code for a read to run once: it empties every list that holds the
    argument it is given, each group's collection in `holders`, and the
    tree's argument list, as code run by a read may (the collector finds any
    container)."""
    ran = []

    def run(argument):
        if ran:
            return
        for holder in gc.get_referrers(argument):
            if type(holder) is list:
                holder.clear()
        for group in holders:
            group["collection"].clear()
        line.clear()
        ran.append(True)

    return run, ran


class Emptying(singlet):
    """An argument whose presence read runs code first."""

    hook = None

    @property
    def __present__(self):
        if self.hook is not None:
            self.hook(self)
        return super().__present__


class Capture(str):
    """A capture type whose comparison runs code first."""

    hook = None

    def __eq__(self, other):
        if self.hook is not None:
            self.hook(self)
        return str.__eq__(self, other)

    __hash__ = str.__hash__


@pytest.mark.parametrize("door", ["property", "comparison"])
@pytest.mark.parametrize("where", ["root", "create"])
def test_code_run_by_a_read_cannot_empty_what_is_read(door, where):
    # The answer is the one for the tree as it was read, with no error, however
    # the code tears down the lists and dicts it can reach.
    def build():
        tool = build_tool("-l 9 create stray -o x.tar --tags a b --files c -v --tags".split())
        group = tool if where == "root" else tool["collection"]["create"]
        # First in its group, so that the walk has its siblings still to read.
        members = dict(group["collection"])
        group["collection"].clear()
        group["collection"]["tags"] = Emptying("tags", "--tags", capture=Capture("auto"),
                                               reference=group["reference"], skip=0)
        group["collection"].update(members)
        return tool, group

    def check(tool):
        with pytest.raises(ParseError) as raised:
            strict.check(tool, misplaced=True, siblings=True)
        return raised.value.args

    def unclaimed(tool):
        return found(strict.unclaimed(tool))

    for answer in (unclaimed, check):
        expected = answer(build()[0])
        tool, group = build()
        tags = group["collection"]["tags"]
        run, ran = emptying([tool, group], tool["reference"])
        if door == "property":
            tags.hook = run
        else:
            tags.capture_type.hook = lambda _, tags=tags, run=run: run(tags)
        assert answer(tool) == expected
        assert ran == [True]
        assert tool["collection"] == {} and tool["reference"] == []
    assert unclaimed(build()[0]) == [(3, "stray", [])]


def test_findings_are_tuples_with_named_fields():
    finding = strict.Finding(3, "--levle", ["--level"])
    assert finding == (3, "--levle", ["--level"]) and isinstance(finding, tuple)
    assert (finding.position, finding.token, finding.suggestions) == (3, "--levle", ["--level"])
    assert repr(finding) == "Finding(position=3, token='--levle', suggestions=['--level'])"
    assert copy.deepcopy(finding) == finding and type(copy.copy(finding)) is strict.Finding
    match strict.Misplaced(0, "-C", "extract"):
        case strict.Misplaced(position, token, requires):
            assert (position, token, requires) == (0, "-C", "extract")
    with pytest.raises(AttributeError):
        finding.position = 4
