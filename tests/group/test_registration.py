"""Registering member arguments and child groups, and finding them by name."""

import pytest

from tamsel.exceptions import ArgumentError, ParameterError


def nested_error(name):
    return (
        f"Either singlets object with name {name} does not exist "
        "or is not a singlets object at all."
    )


@pytest.fixture
def tree(make_group):
    """g -> sub -> leaf, with one argument at each level."""
    g = make_group("g", argv=["-t", "-s", "-l"], auto_help=True,
                   help_notations=["-?"], application_version="3.1",
                   application_description="desc")
    g.__singlet__("top", "-t", capture="boolean")
    g.__singlets__("sub", helptext="sub help")
    sub = g.collection["sub"]
    sub.__singlet__("mid", "-s", capture="boolean")
    sub.__singlets__("leaf")
    leaf = sub.collection["leaf"]
    leaf.__singlet__("low", "-l", capture="boolean")
    return g


# ------------------------------------------------------------ __singlet__

def test_member_is_built_from_the_group_settings(parsers, make_group):
    g = make_group(argv=["-j", "4"], auto_help=True, help_notations=["-?"],
                   application_version="3.1", application_description="desc")
    assert g.__singlet__("jobs", "--jobs", "-j", capture="single",
                         helptext="jobs", default="1") is g
    jobs = g.collection["jobs"]
    assert type(jobs) is parsers.singlet
    assert (jobs.name, jobs.notations, jobs.capture_type, jobs.helptext) == (
        "jobs", ("--jobs", "-j"), "single", "jobs")
    assert jobs.default == "1"
    assert jobs.reference == g.reference
    assert jobs.auto_help is False
    assert jobs.help_notations == ["-?"]
    assert (jobs.application_name, jobs.application_version,
            jobs.application_description) == ("app", "3.1", "desc")
    assert (jobs["present"], jobs["index"], jobs["notation"]) == (True, 0, "-j")


def test_member_is_located_without_cutting_the_group_reference(parsers):
    # The group already cut the program name; members must not cut again.
    g = parsers.singlets("g", reference=["prog", "-v"], skip=1)
    g.__singlet__("v", "-v", capture="boolean")
    assert g.collection["v"]["present"] is True
    assert g.collection["v"]["index"] == 0


@pytest.mark.parametrize(
    "help_notations, expected",
    [((), ("--help", "-h")), ([], ("--help", "-h")), (("-?",), ("-?",)), ("-h", "-h")],
)
def test_member_help_notations(make_group, help_notations, expected):
    g = make_group(help_notations=help_notations)
    g.__singlet__("v", "-v")
    assert g.collection["v"].help_notations == expected


def test_member_never_shows_its_own_help(make_group):
    g = make_group(argv=["-v", "--help"], auto_help=True,
                   help_notations=("--help", "-h"))
    g.__singlet__("v", "-v", capture="boolean")
    assert g.collection["v"].auto_help is False


def test_member_without_default_has_none(make_group):
    g = make_group()
    g.__singlet__("s", "-s", capture="single")
    g.__singlet__("n", "-n", capture="single", default=None)
    assert not hasattr(g.collection["s"], "default")
    assert g.collection["n"].default is None


def test_required_is_only_passed_to_the_base(make_group):
    g = make_group(argv=["run"])
    g.__singlet__("m", "-m", required=True)
    g.__singlet__("run", "run", base=True, capture="boolean", required=True)
    assert g.collection["m"].required is False
    assert g.collection["run"].required is True


def test_non_base_required_is_not_checked_by_the_argument(make_group):
    # Not passed on, so no bool check and no missing-argument error here.
    g = make_group()
    g.__singlet__("m", "-m", required="yes")
    assert g.collection["m"].required is False


def test_required_base_is_validated_by_the_argument(make_group):
    g = make_group(argv=["run"])
    with pytest.raises(ParameterError) as err:
        g.__singlet__("run", "run", base=True, required=1)
    assert err.value.args == (ParameterError.__boolerror__.format("required parameter"),)


def test_member_constructor_errors_pass_through(make_group):
    g = make_group()
    with pytest.raises(ParameterError) as err:
        g.__singlet__("m", "-m", capture="Auto")
    assert err.value.args == (
        ParameterError.__capturetyperror__.format(("auto", "single", "boolean")),
    )
    assert g.collection == {}


def test_reregistering_a_name_keeps_its_position(make_group):
    g = make_group()
    g.__singlet__("a", "-a")
    g.__singlet__("b", "-b")
    g.__singlet__("a", "-x")
    assert list(g.collection) == ["a", "b"]
    assert g.collection["a"].notations == ("-x",)


# ------------------------------------------------------------------- base

@pytest.mark.parametrize("argv, present", [(["run"], True), (["-x"], False)])
def test_base_sets_name_and_presence(make_group, argv, present):
    g = make_group(argv=argv)
    g.__singlet__("m", "-x", capture="boolean")
    assert g["present"] is False
    g.__singlet__("run", "run", base=True, capture="boolean")
    assert g.base == "run"
    assert g["present"] is present
    assert g["notpresent"] is (not present)
    assert g["base"] is g.collection["run"]


def test_member_reregistered_under_the_base_name_sets_presence(make_group):
    g = make_group(argv=["-x"])
    g.__singlet__("run", "run", base=True, capture="boolean")
    g.__singlet__("run", "-x", capture="boolean")
    assert g["present"] is True


def test_second_base_is_refused(make_group):
    g = make_group("grp", argv=["run", "go"])
    g.__singlet__("run", "run", base=True, capture="boolean")
    with pytest.raises(RuntimeError) as err:
        g.__singlet__("go", "go", base=True, capture="boolean")
    assert err.value.args == ("base argument for group 'grp' has already been registered.",)
    assert list(g.collection) == ["run"]
    assert g.base == "run"


@pytest.mark.parametrize("base", ["yes", 1, None, 0])
def test_base_flag_must_be_a_bool(make_group, base):
    g = make_group(argv=["run"])
    with pytest.raises(ParameterError) as err:
        g.__singlet__("run", "run", base=base)
    assert err.value.args == ("'base' parameter must be of type <class 'bool'>.",)
    assert g["base"] is None and g.collection == {} and g["present"] is False


@pytest.mark.parametrize(
    "notations, register, error",
    [
        pytest.param(("!",), dict(capture="nope"),
                     ParameterError(ParameterError.__capturetyperror__.format(
                         ("auto", "single", "boolean"))), id="bad-capture"),
        pytest.param((5,), {}, ParameterError(ParameterError.__strerror__.format("notations")),
                     id="bad-notation"),
        pytest.param(("--x",), dict(required=True),
                     ArgumentError("Any one of ('--x',) is a mandatory argument in this context!"),
                     id="required-absent"),
    ],
)
def test_failed_base_registration_leaves_no_base(make_group, notations, register, error):
    g = make_group("g", argv=["run"])
    with pytest.raises(type(error)) as err:
        g.__singlet__("b", *notations, base=True, **register)
    assert err.value.args == error.args
    assert g.base is None
    assert g["base"] is None
    assert g.collection == {}
    assert g["present"] is False
    with pytest.raises(ArgumentError) as err:
        g.__helptext__(False)
    assert err.value.args == (
        "No base argument defined for argument group 'g'; Failure to generate heltext.",
    )
    assert g.__singlet__("run", "run", base=True, capture="boolean") is g
    assert (g.base, list(g.collection), g["present"]) == ("run", ["run"], True)


# ------------------------------------------------------- mandatory members

@pytest.fixture
def commit(make_group):
    g = make_group("c", argv=["commit", "-m", "msg"])
    return g.__singlet__("commit", "commit", base=True, capture="boolean")


def test_missing_mandatory_member_is_reported_and_kept(commit):
    with pytest.raises(ArgumentError) as err:
        commit.__singlet__("all", "-a", "--all", capture="boolean", required=True)
    assert err.value.args == (
        "Any one of ('-a', '--all') is mandatory in when using commit.",
    )
    assert commit.collection["all"].notations == ("-a", "--all")


@pytest.mark.parametrize(
    "notations, shown", [(("-a",), "('-a',)"), ((), "()")]
)
def test_mandatory_message_shows_the_notations_tuple(commit, notations, shown):
    with pytest.raises(ArgumentError) as err:
        commit.__singlet__("all", *notations, required=True)
    assert err.value.args == (f"Any one of {shown} is mandatory in when using commit.",)


def test_mandatory_message_names_the_notation_found(make_group):
    g = make_group(argv=["ci"])
    g.__singlet__("commit", "commit", "ci", base=True, capture="boolean")
    with pytest.raises(ArgumentError) as err:
        g.__singlet__("all", "-a", required=1)
    assert err.value.args == ("Any one of ('-a',) is mandatory in when using ci.",)


@pytest.mark.parametrize(
    "argv, before_base, register",
    [
        pytest.param(["commit"], True, dict(required=True), id="registered-before-base"),
        pytest.param(["-a"], False, dict(required=True), id="group-absent"),
        pytest.param(["commit", "-a"], False, dict(required=True), id="member-present"),
        pytest.param(["commit"], False, dict(required=False), id="not-required"),
        pytest.param(["commit"], False, dict(required=0), id="required-false-value"),
    ],
)
def test_mandatory_check_does_not_apply(make_group, argv, before_base, register):
    g = make_group(argv=argv)
    if before_base:
        g.__singlet__("all", "-a", **register)
    g.__singlet__("commit", "commit", base=True, capture="boolean")
    if not before_base:
        g.__singlet__("all", "-a", **register)
    assert "all" in g.collection


# ------------------------------------------------------------ __singlets__

def test_child_group_inherits_the_group_settings(parsers, make_group):
    g = make_group(argv=["a", "b"], auto_help=True, help_notations=["-?"],
                   application_version="3.1", application_description="desc")
    assert g.__singlets__("sub", helptext="sub help") is g
    sub = g.collection["sub"]
    assert type(sub) is parsers.singlets
    assert (sub.name, sub.parent, sub.helptext) == ("sub", g, "sub help")
    assert sub.reference == ["a", "b"]
    assert (sub.auto_help, sub.help_notations) == (True, ["-?"])
    assert (sub.application_name, sub.application_version,
            sub.application_description) == ("app", "3.1", "desc")
    assert (sub.collection, sub.base, sub["present"]) == ({}, None, False)


def test_child_group_with_another_parent_is_stored_here(make_group):
    g = make_group()
    other = make_group("other")
    g.__singlets__("sub", other)
    assert g.collection["sub"].parent is other
    assert other.collection == {}


@pytest.mark.parametrize(
    "name, parent, helptext, message",
    [
        (5, None, "", ParameterError.__strerror__.format("name")),
        ("sub", None, 5, ParameterError.__strerror__.format("help-text")),
        ("sub", 5, "", "parent parameter must be of the type 'singlets' or None."),
    ],
)
def test_child_group_constructor_errors(make_group, name, parent, helptext, message):
    g = make_group()
    with pytest.raises(ParameterError) as err:
        g.__singlets__(name, parent, helptext)
    assert err.value.args == (message,)
    assert g.collection == {}


# -------------------------------------------------------------- __object__

def test_object_finds_members_at_any_depth(tree):
    sub = tree.collection["sub"]
    leaf = sub.collection["leaf"]
    assert tree.__object__("top") is tree.collection["top"]
    assert tree.__object__("sub") is sub
    assert tree.__object__("leaf") is leaf
    assert tree.__object__("low") is leaf.collection["low"]
    assert sub.__object__("low") is leaf.collection["low"]


@pytest.mark.parametrize("name", ["g", "nosuch", 5, None])
def test_object_not_found(tree, name):
    # The group's own name is not one of its members.
    assert tree.__object__(name) is None


def test_earlier_group_is_searched_before_later_member(make_group):
    g = make_group()
    g.__singlets__("a")
    g.collection["a"].__singlet__("k", "-k")
    g.__singlet__("k", "-k")
    assert g.__object__("k") is g.collection["a"].collection["k"]


def test_earlier_member_wins_over_later_group(make_group):
    g = make_group()
    g.__singlet__("k", "-k")
    g.__singlets__("a")
    g.collection["a"].__singlet__("k", "-k")
    assert g.__object__("k") is g.collection["k"]


def test_object_matches_current_names_not_keys(tree):
    sub = tree.collection["sub"]
    sub["name"] = "renamed"
    tree.collection["top"]["name"] = "newtop"
    assert tree.__object__("renamed") is sub
    assert tree.__object__("sub") is None
    assert tree.__object__("newtop") is tree.collection["top"]
    assert tree.__object__("top") is None


def test_object_skips_foreign_members(tree):
    class Foreign:
        name = "low"

    sub = tree.collection.pop("sub")
    tree.collection["junk"] = 5
    tree.collection["fake"] = Foreign()
    tree.collection["sub"] = sub
    assert tree.__object__("low") is tree.__object__("leaf").collection["low"]
    assert tree.__object__("fake") is None


@pytest.mark.parametrize(
    "call, outcome",
    [
        ("g.__object__('missing')", "RecursionError"),
        # A name met before the loop is found without descending into it.
        ("assert g.__object__('b') is g.collection['b']", "returned"),
    ],
)
def test_group_holding_itself(isolated, looped_group, call, outcome):
    assert isolated(looped_group, call) == outcome


def test_chain_deeper_than_the_recursion_limit(isolated, deep_chain):
    assert isolated(deep_chain, "g.__object__('missing')") == "RecursionError"


def test_object_name_is_positional_only(tree):
    with pytest.raises(TypeError):
        tree.__object__(name="top")


# ------------------------------------------------ registration by group name

def test_register_argument_in_own_group(tree):
    assert tree.__register_singlet_for_this_singlets_object__(
        "g", "file", "--file", capture="single") is tree
    assert tree.collection["file"].capture_type == "single"


def test_register_argument_in_nested_group(tree):
    leaf = tree.__object__("leaf")
    result = tree.__register_singlet_for_this_singlets_object__(
        "leaf", "file", "--file", "-f", base=True, capture="single",
        helptext="h", required=False, default="d")
    assert result is tree
    arg = leaf.collection["file"]
    assert (arg.notations, arg.capture_type, arg.helptext, arg.default) == (
        ("--file", "-f"), "single", "h", "d")
    assert leaf.base == "file"
    assert "file" not in tree.collection


def test_register_argument_errors_pass_through(tree):
    tree.__register_singlet_for_this_singlets_object__("sub", "b", "-s", base=True)
    with pytest.raises(RuntimeError) as err:
        tree.__register_singlet_for_this_singlets_object__("sub", "c", "-c", base=True)
    assert err.value.args == ("base argument for group 'sub' has already been registered.",)


def test_register_group_in_own_group(tree):
    assert tree.__register_singlets_for_this_singlets_object__("g", "new", "help") is tree
    new = tree.collection["new"]
    assert (new.parent, new.helptext) == (tree, "help")


def test_register_group_in_nested_group(tree):
    leaf = tree.__object__("leaf")
    assert tree.__register_singlets_for_this_singlets_object__("leaf", "new", "h") is tree
    new = leaf.collection["new"]
    assert (new.parent, new.helptext) == (leaf, "h")
    assert new.reference == tree.reference


@pytest.mark.parametrize("target", ["nosuch", "top", "low", 5])
@pytest.mark.parametrize("method", ["singlet", "singlets"])
def test_register_in_unknown_group(tree, target, method):
    register = getattr(
        tree, f"__register_{method}_for_this_singlets_object__")
    before = repr(tree.collection)
    with pytest.raises(RuntimeError) as err:
        register(target, "new")
    assert err.value.args == (nested_error(target),)
    assert repr(tree.collection) == before


# ------------------------------------------------------------------ chaining

def test_registrations_chain(make_group):
    g = make_group("g", argv=["run"])
    chained = (
        g.__singlet__("run", "run", base=True, capture="boolean")
        .__singlets__("sub")
        .__register_singlet_for_this_singlets_object__("sub", "x", "-x")
        .__register_singlets_for_this_singlets_object__("sub", "deep")
        .__singlet__("y", "-y")
    )
    assert chained is g
    assert list(g.collection) == ["run", "sub", "y"]
    assert list(g.collection["sub"].collection) == ["x", "deep"]


# ---------------------------------------------------------------- by name, through the group's own methods


def _recording(parsers, calls):
    class Recording(parsers.singlets):
        def __singlet__(self, *args, **kwargs):
            calls.append(("__singlet__", self.name, args, kwargs))
            return super().__singlet__(*args, **kwargs)

        def __singlets__(self, *args, **kwargs):
            calls.append(("__singlets__", self.name, args, kwargs))
            return super().__singlets__(*args, **kwargs)

        def __object__(self, *args):
            calls.append(("__object__", self.name, args, {}))
            return super().__object__(*args)

    return Recording


@pytest.mark.parametrize("how", ["subclass", "instance"])
def test_registration_by_name_calls_the_groups_own_methods(parsers, how):
    # Registering by name goes through the group's __object__, __singlet__
    # and __singlets__: whatever a subclass or the instance puts there runs.
    calls = []
    if how == "subclass":
        g = _recording(parsers, calls)("g", reference=[], skip=0, application_name="app")
    else:
        g = parsers.singlets("g", reference=[], skip=0, application_name="app")

        def recorder(own, method):
            def hook(*args, **kwargs):
                calls.append((method, "g", args, kwargs))
                return own(*args, **kwargs)

            return hook

        for method in ("__singlet__", "__singlets__", "__object__"):
            vars(g)[method] = recorder(getattr(g, method), method)
    g.__singlets__("sub")
    calls.clear()
    g.__register_singlets_for_this_singlets_object__("g", "near")
    g.__register_singlet_for_this_singlets_object__("g", "x", "-x", capture="single")
    g.__register_singlet_for_this_singlets_object__("sub", "y", "-y", base=True, capture="boolean")
    names = [(method, owner) for method, owner, _, _ in calls]
    assert names[:2] == [("__singlets__", "g"), ("__singlet__", "g")]
    assert ("__object__", "g") in names[2:]
    singlet_call = calls[1]
    assert singlet_call[2] == ("x", "-x")
    assert singlet_call[3] == {"base": False, "capture": "single", "helptext": "", "required": False,
                               "default": ...}
    assert set(g.collection) == {"sub", "near", "x"}
    assert set(g.collection["sub"].collection) == {"y"}
