"""Record invariants of arguments and groups, checked after hostile calls.

Plain module (no pytest import) so that child interpreters can load it by
path too: the allocation-failure sweep checks the objects a failed call left
behind in the process where the failure happened.
"""

_MISSING = object()


def _own(obj, name):
    # Instance attributes only: a class attribute of the same name would hide
    # a missing record entry.
    return vars(obj).get(name, _MISSING)


def argument_problems(arg, where="argument"):
    """Everything wrong with the record and parse state of one argument."""
    problems = []
    present = _own(arg, "__ispresent__")
    notation = _own(arg, "__notation_in_ref__")
    index = _own(arg, "__index_in_ref__")
    if present is _MISSING:
        return [f"{where}: no parse state"]
    if present is not True and present is not False:
        problems.append(f"{where}: __ispresent__ is {present!r}, not a bool")
        return problems
    if (notation is not _MISSING) != present or (index is not _MISSING) != present:
        problems.append(
            f"{where}: found notation/position exist "
            f"({notation is not _MISSING}/{index is not _MISSING}) but present is {present}"
        )
        return problems
    notations = _own(arg, "notations")
    reference = _own(arg, "reference")
    if type(notations) is tuple and type(reference) is list and all(type(n) is str for n in notations) \
            and all(type(t) is str for t in reference):
        # A scan reports the first notation in notation order that occurs, at
        # its first position.
        expected = next((n for n in notations if n in reference), None)
        if expected is None and present:
            problems.append(f"{where}: present although no notation occurs in {reference!r}")
        elif expected is not None:
            if not present:
                problems.append(f"{where}: absent although {expected!r} occurs")
            elif notation != expected or index != reference.index(expected):
                problems.append(
                    f"{where}: found {notation!r} at {index!r}, expected {expected!r} "
                    f"at {reference.index(expected)}"
                )
    capture = _own(arg, "capture_type")
    if capture == "boolean" and _own(arg, "default") is _MISSING:
        problems.append(f"{where}: boolean argument without a default")
    return problems


def group_problems(group, parsers, where="group", seen=None, depth=0, max_depth=50, base_member=True):
    """Everything wrong with a group and the members below it.

    Members that are neither class are reported; cycles are cut. With
    ``base_member`` false, a base name whose entry a later registration
    replaced by a child group (which the host may do) is not reported.
    """
    if seen is None:
        seen = set()
    if id(group) in seen or depth > max_depth:
        return []
    seen.add(id(group))
    problems = []
    collection = getattr(group, "collection", _MISSING)
    if type(collection) is not dict:
        return [f"{where}: collection is {type(collection).__name__}, not a dict"]
    present = _own(group, "__ispresent__")
    if present is not True and present is not False:
        problems.append(f"{where}: __ispresent__ is {present!r}")
    base = _own(group, "base")
    if base is _MISSING:
        problems.append(f"{where}: no base attribute")
    elif base is not None and base_member:
        member = collection.get(base, _MISSING)
        # A base argument that failed to build leaves its name without a
        # member; anything else under the base name is a broken record.
        if member is not _MISSING and not isinstance(member, parsers.singlet):
            problems.append(f"{where}: base {base!r} names a {type(member).__name__}")
    for key, member in list(collection.items()):
        here = f"{where}.{key}"
        if isinstance(member, parsers.singlet):
            problems.extend(argument_problems(member, here))
        elif isinstance(member, parsers.singlets):
            problems.extend(group_problems(member, parsers, here, seen, depth + 1, max_depth, base_member))
        else:
            problems.append(f"{here}: member is a {type(member).__name__}")
    return problems


def problems_of(obj, parsers):
    if isinstance(obj, parsers.singlet):
        return argument_problems(obj)
    if isinstance(obj, parsers.singlets):
        return group_problems(obj, parsers)
    return []
