"""Parsing a whole group tree, in full or in a given order, and its automatic help."""

import pytest

from tamsel.exceptions import ArgumentError, ParseError

ARGV = ["-x", "v", "-b", "-c", "p", "q"]
FULL = {"a": "v", "b": True, "g": {"c": ("p", "q")}}


def not_registered(name):
    return f"no object with name {name} is registered in the collection pool."


def not_a_group(name):
    return (
        f"object with name {name} is not a singlets object, "
        "a tuple structure is not necessary."
    )


def needs_tuple(name):
    return (
        f"singlets object with name {name} cannot be parsed fully as order is "
        "being used. Instead of providing just the name of the singlets object, "
        "provide a tuple, where the first element is the singlet's object name "
        "and all other elements represent the order of that particular singlets "
        "object."
    )


@pytest.fixture
def make_tree(make_group):
    """root: a (-x, single), b (-b, boolean), child group g: c (-c, auto).

    With ``bases`` the tree can show help screens: b becomes the base of
    root and g gets the base d (-d, boolean).
    """

    def make(argv=ARGV, bases=False, **settings):
        root = make_group("root", argv=argv, **settings)
        root.__singlet__("a", "-x", capture="single", helptext="a value")
        root.__singlet__("b", "-b", base=bases, capture="boolean", helptext="flag")
        root.__singlets__("g", helptext="child")
        g = root.collection["g"]
        g.__singlet__("c", "-c", capture="auto", helptext="values")
        if bases:
            g.__singlet__("d", "-d", base=True, capture="boolean")
        return root

    return make


@pytest.fixture
def root(make_tree):
    return make_tree()


# --------------------------------------------------------------- full parse

def test_full_parse_maps_names_in_registration_order(root):
    result = root.__parse__([root])
    assert result == FULL
    assert type(result) is dict and type(result["g"]) is dict
    assert list(result) == ["a", "b", "g"]


@pytest.mark.parametrize(
    "wrap",
    [
        pytest.param(list, id="list"),
        pytest.param(tuple, id="tuple"),
        pytest.param(iter, id="iterator"),
        pytest.param(lambda objs: (o for o in objs), id="generator"),
    ],
)
@pytest.mark.parametrize("order", [None, ("a", ("g", "c"), "b")])
def test_any_iterable_of_reference_objects(root, wrap, order):
    # Every member, child groups included, must see all reference objects,
    # even when they can be walked only once.
    expected = root.__parse__([root], order)
    assert root.__parse__(wrap([root]), order) == expected


def test_reference_objects_are_handed_unchanged_to_child_groups(make_tree):
    root = make_tree(["-c", "p", "-x", "v", "-b"])
    g = root.collection["g"]
    # Root's arguments end c's values only if g sees root as a reference.
    assert root.__parse__([root]) == {"a": "v", "b": True, "g": {"c": "p"}}
    assert root.__parse__([g]) == {
        "a": "v", "b": True, "g": {"c": ("p", "-x", "v", "-b")}}


def test_absent_arguments_give_defaults(make_group):
    g = make_group(argv=["-z"])
    g.__singlet__("s", "-s", capture="single")
    g.__singlet__("d", "-d", capture="single", default="dflt")
    g.__singlet__("f", "-f", capture="boolean")
    g.__singlet__("n", "-n", capture="auto", default=None)
    g.__singlet__("r", "-r", capture="auto", required=True)
    assert g.__parse__([g]) == {"s": None, "d": "dflt", "f": False, "n": None, "r": None}


@pytest.mark.parametrize(
    "argv, message",
    [
        (["-x", "v", "-b"], "a reference is required for parsing capture-type='single'."),
        (["-b", "-c", "p"], "a reference is required for parsing capture-type='auto'."),
    ],
)
def test_empty_reference_objects_refuse_valued_arguments(make_tree, argv, message):
    root = make_tree(argv)
    with pytest.raises(ParseError) as err:
        root.__parse__([])
    assert err.value.args == (message,)


def test_empty_reference_objects_still_give_flags_and_defaults(make_tree):
    assert make_tree(["-b"]).__parse__([]) == {"a": None, "b": True, "g": {"c": None}}


@pytest.mark.parametrize(
    "argv, message",
    [
        (["-x"], "'-x' expects a value."),
        (["-x", "-b"], "'-x' expects a value."),
        (["-c"], "'-c' expects atleast one value."),
        (["-c", "-x", "v"], "'-c' expects atleast one value."),
    ],
)
@pytest.mark.parametrize("order", [None, ("b", "a", "c")])
def test_argument_errors_end_the_parse(make_tree, argv, message, order):
    root = make_tree(argv)
    with pytest.raises(ParseError) as err:
        root.__parse__([root], order)
    assert err.value.args == (message,)


# ------------------------------------------------------------ ordered parse

@pytest.mark.parametrize(
    "order, expected",
    [
        (("b", "a"), (True, "v")),
        (("a", ("g", "c")), ("v", (("p", "q"),))),
        ((("g",),), ({"c": ("p", "q")},)),
        (("c",), (("p", "q"),)),
        (("a", "a", "b"), ("v", "v", True)),
        (["b"], (True,)),
        (iter(["b", "a"]), (True, "v")),
        ((("g", "c", "c"),), ((("p", "q"), ("p", "q")),)),
    ],
)
def test_ordered_parse(root, order, expected):
    result = root.__parse__([root], order=order)
    assert result == expected
    assert type(result) is tuple


def test_ordered_parse_reaches_nested_groups(make_tree):
    root = make_tree(ARGV + ["-e"])
    g = root.collection["g"]
    g.__singlets__("h")
    g.collection["h"].__singlet__("e", "-e", capture="boolean")
    order = (("g", ("h", "e"), "c"), "e", ("h",))
    assert root.__parse__([root], order) == (
        ((True,), ("p", "q")), True, {"e": True})


def test_unnamed_members_are_not_parsed(make_tree):
    # a alone would fail: nothing follows its notation.
    root = make_tree(["-c", "p", "-x"])
    assert root.__parse__([root], ("c",)) == ("p",)


@pytest.mark.parametrize("order", [None, (), [], "", 0, {}])
def test_false_order_is_a_full_parse(root, order):
    assert root.__parse__([root], order) == FULL


@pytest.mark.parametrize(
    "order, message",
    [
        (("g",), needs_tuple("g")),
        (("a", "g"), needs_tuple("g")),
        ((("a",),), not_a_group("a")),
        ((("b", "x"),), not_a_group("b")),
        (("zz",), not_registered("zz")),
        ((("zz", "c"),), not_registered("zz")),
        ((["g", "c"],), not_registered("['g', 'c']")),
        ((5,), not_registered("5")),
        (("root",), not_registered("root")),
        (("zz", ("a",)), not_registered("zz")),
        ((("a",), "zz"), not_a_group("a")),
        ((("g", "zz"),), not_registered("zz")),
        ((("g", "c", ("zz",)),), not_registered("zz")),
    ],
)
def test_unusable_order_items(root, order, message):
    with pytest.raises(ParseError) as err:
        root.__parse__([root], order)
    assert err.value.args == (message,)


# ----------------------------------------------------------- foreign members

def test_foreign_member_is_parsed_as_a_child_group(root):
    calls = []

    class Foreign:
        def __parse__(self, *args, **kwargs):
            calls.append((args, kwargs))
            return "foreign"

    root.collection["f"] = Foreign()
    reference = [root]
    assert root.__parse__(reference) == {**FULL, "f": "foreign"}
    assert len(calls) == 1
    (args, kwargs), = calls
    assert args[0] is reference and len(args) == 1 and kwargs == {}


@pytest.mark.parametrize("order", [("f",), (("f",),)])
def test_foreign_member_cannot_be_named_in_an_order(root, order):
    root.collection["f"] = object()
    with pytest.raises(ParseError) as err:
        root.__parse__([root], order)
    assert err.value.args == (not_registered("f"),)


def test_member_without_parse_raises(root):
    root.collection["junk"] = 5
    with pytest.raises(AttributeError):
        root.__parse__([root])


@pytest.mark.slow
def test_group_holding_itself(isolated, looped_group):
    assert isolated(looped_group, "g.__parse__([g])") == "RecursionError"


def test_chain_deeper_than_the_recursion_limit(isolated, deep_chain):
    assert isolated(deep_chain, "g.__parse__([])") == "RecursionError"


IN_A_SMALL_THREAD = """
    import threading
    sys.setrecursionlimit(10**6)
    g = cur = p.singlets('g', reference=['-x'], skip=0, application_name='a')
    for i in range(20000):
        cur.collection['n'] = nxt = p.singlets('n%d' % i, reference=[], skip=0, application_name='a')
        cur = nxt
    def in_thread(call):
        outcome = []
        def body():
            try:
                call()
            except BaseException as e:
                outcome.append(e)
        threading.stack_size(512 * 1024)
        t = threading.Thread(target=body)
        t.start()
        t.join()
        if outcome:
            raise outcome[0]
"""


@pytest.mark.parametrize("call", ["g.__parse__([])", "g.__parse__([g])", "g.__object__('missing')"])
def test_deep_chain_on_a_small_thread_stack(isolated, call):
    # Only the stack bound stops this nesting (the recursion limit is out of
    # reach); it must end in RecursionError, not a crash.
    assert isolated(IN_A_SMALL_THREAD, f"in_thread(lambda: {call})") == "RecursionError"


# ------------------------------------------------------------ automatic help

@pytest.fixture
def helped(make_tree, columns):
    def make(argv, **settings):
        settings.setdefault("auto_help", True)
        settings.setdefault("help_notations", ("--help", "-h"))
        return make_tree(argv, bases=True, **settings)

    return make


def expected_screen(group, screen):
    screen()
    group.__helptext__(False)
    return screen()


@pytest.mark.parametrize(
    "argv, order",
    [
        (["-x", "--help"], None),
        (["-x", "-h"], None),
        (["-x", "--help"], ("a",)),
        (["-b", "-h"], None),  # a flag is followed by a token like any other
        (["-c", "p", "-x", "-h"], None),
    ],
)
def test_help_after_an_argument_shows_the_group_screen(helped, screen, argv, order):
    root = helped(argv)
    expected = expected_screen(root, screen)
    with pytest.raises(SystemExit) as err:
        root.__parse__([root], order)
    assert err.value.code == 0
    assert screen() == expected


def test_help_is_shown_in_a_fresh_process(run_python):
    proc = run_python(
        """
        import tamsel.parsers as p
        g = p.singlets('g', auto_help=True, help_notations=['-h'], application_name='a')
        g.__singlet__('b', '-b', base=True, capture='single', helptext='bee')
        g.__parse__([g])
        print('not reached')
        """,
        argv=("-b", "-h"),
        env={"COLUMNS": "80"},
    )
    assert proc.returncode == 0
    assert proc.stdout.split("\n") == [
        "", "a v1.0", "", "", "usage:    a [ -b [VALUE] ][-h]", "",
        "g", "", "", "-h   : show this helptext and exit.", "-b   : bee", "",
    ]


def test_help_comes_after_earlier_members_and_before_later_ones(make_group, columns):
    def make(argv):
        g = make_group(argv=argv, auto_help=True, help_notations=("--help",))
        g.__singlet__("first", "-f", capture="single")
        g.__singlet__("a", "-x", base=True, capture="single")
        g.__singlet__("last", "-l", capture="single")
        return g

    g = make(["-x", "--help", "-f"])
    with pytest.raises(ParseError) as err:
        g.__parse__([g])
    assert err.value.args == ("'-f' expects a value.",)
    g = make(["-l", "-x", "--help"])
    with pytest.raises(SystemExit):
        g.__parse__([g])


@pytest.mark.parametrize(
    "argv, settings, expected",
    [
        pytest.param(["-x", "v", "--help"], {}, {"a": "v"}, id="value-follows"),
        pytest.param(["--help", "-x", "v"], {}, {"a": "v"}, id="help-before"),
        pytest.param(["-b", "-x", "v", "--help"], dict(help_notations=("-x",)),
                     {"a": "v", "b": True}, id="present-notation-follows"),
        pytest.param(["-x", "--help"], dict(auto_help=False), {"a": "--help"}, id="help-off"),
        pytest.param(["-x", "--help"], dict(help_notations=()), {"a": "--help"},
                     id="no-help-notations"),
        pytest.param(["-x", "--help"], dict(help_notations=("-?",)), {"a": "--help"},
                     id="other-help-notation"),
        pytest.param(["-x", "-b"], dict(help_notations=("-b",)), None, id="notation-follows"),
    ],
)
def test_no_help(helped, argv, settings, expected):
    root = helped(argv, **settings)
    if expected is None:
        with pytest.raises(ParseError):
            root.__parse__([root])
        return
    result = root.__parse__([root])
    assert {key: result[key] for key in expected} == expected


def test_help_notation_of_the_group_is_used(helped):
    root = helped(["-x", "-?"], help_notations=("-?",))
    with pytest.raises(SystemExit):
        root.__parse__([root])


def test_str_help_notations_without_following_token(helped, screen):
    root = helped(["-x", "v", "-b"], help_notations="-h")
    assert root.__parse__([root]) == {"a": "v", "b": True, "g": {"c": None, "d": False}}
    root = helped(["-x", "-h"], help_notations="-h")
    with pytest.raises(SystemExit):
        root.__parse__([root])


@pytest.mark.parametrize("order", [None, (("g", "c"),)])
def test_child_group_shows_its_own_screen(helped, screen, order):
    root = helped(["-c", "-h"])
    g = root.collection["g"]
    expected = expected_screen(g, screen)
    assert expected[4:7] == ["usage:    app [ -d ][ -c [...] ][--help][-h]", "",
                             " syntax: ... <root group (parent)> <g group>"]
    with pytest.raises(SystemExit) as err:
        root.__parse__([root], order)
    assert err.value.code == 0
    assert screen() == expected


def test_help_follows_the_switch_of_the_group_being_parsed(helped, screen):
    root = helped(["-c", "-h"])
    g = root.collection["g"]
    g["auto-help"] = False
    assert root.__parse__([root]) == {"a": None, "b": False, "g": {"c": "-h", "d": False}}
    # Picked from the root by an order, c is checked against the root's switch.
    expected = expected_screen(root, screen)
    with pytest.raises(SystemExit):
        root.__parse__([root], ("c",))
    assert screen() == expected


def test_root_without_help_does_not_stop_child_help(helped, screen):
    root = helped(["-c", "-h"], auto_help=False)
    root.collection["g"]["auto-help"] = True
    assert root.__parse__([root], ("c",)) == ("-h",)
    with pytest.raises(SystemExit):
        root.__parse__([root])


def test_help_without_base_reports_it(make_tree, columns):
    root = make_tree(["-x", "-h"], auto_help=True, help_notations=["-h"])
    with pytest.raises(ArgumentError) as err:
        root.__parse__([root])
    assert err.value.args == (
        "No base argument defined for argument group 'root'; Failure to generate heltext.",
    )
