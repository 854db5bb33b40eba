"""Unclaimed, suspect and misplaced tokens, and the error that check raises."""

import copy
import gc
import sys

import pytest

from tamsel import _strict, strict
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
])
def test_check(tool, settings, line, message):
    if message is None:
        assert strict.check(tool(line), **settings) is None
    else:
        with pytest.raises(ParseError) as raised:
            strict.check(tool(line), **settings)
        assert raised.value.args == (message,)


def test_suggestions_name_child_groups():
    tool = build_tool(["remov"])
    tool.__singlets__("remove").__register_singlet_for_this_singlets_object__(
        "remove", "rm", "rm", base=True, capture="boolean")
    assert found(strict.unclaimed(tool)) == [(0, "remov", ["remove"])]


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


def scanned_trees():
    clean = build_tool("create -o x --files a b -v".split())
    loose = build_tool("creat --verbos -l".split())
    handed = build_tool("-l 9".split())
    handed["collection"]["level"].__ispresent__ = 1  # read by the Python code instead
    return {"clean": (clean,), "loose": (loose,), "by hand": (handed,), "no roots": ()}


@pytest.mark.parametrize("name", ["clean", "loose", "by hand", "no roots"])
def test_the_native_scan_keeps_nothing(name):
    roots = scanned_trees()[name]

    def scan():
        try:
            return _strict.scan(roots)
        except TypeError:
            return None  # an empty tuple is refused

    watched = [roots, *roots, *(member for root in roots for member in root["collection"].values())]
    for _ in range(50):
        scan()
    gc.collect()
    blocks, counts = sys.getallocatedblocks(), [sys.getrefcount(item) for item in watched]
    for _ in range(300):
        scan()
    gc.collect()
    assert sys.getallocatedblocks() - blocks <= 20
    assert [sys.getrefcount(item) for item in watched] == counts
