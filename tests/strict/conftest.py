"""A small tool with subcommands, built on an explicit command line."""

import pytest

from tamsel.parsers import singlets


def build_tool(argv, group_class=singlets):
    """The shape of examples/archive.py: root options, two subcommands.

    `argv` is taken as already cut (skip 0), so positions are positions in it.
    Nothing is required, so that any command line builds.
    """
    tool = group_class("tool", reference=list(argv), skip=0, help_notations=("--help", "-h"),
                       application_name="tool")
    tool.__singlet__("verbose", "--verbose", "-v", base=True, capture="boolean")
    tool.__singlet__("level", "--level", "-l", capture="single", default="6")
    tool.__singlets__("create")
    tool.__register_singlet_for_this_singlets_object__(
        "create", "create", "create", base=True, capture="boolean")
    tool.__register_singlet_for_this_singlets_object__(
        "create", "output", "--output", "-o", capture="single")
    tool.__register_singlet_for_this_singlets_object__(
        "create", "files", "--files", "-f", capture="auto", default=())
    tool.__singlets__("extract")
    tool.__register_singlet_for_this_singlets_object__(
        "extract", "extract", "extract", base=True, capture="single")
    tool.__register_singlet_for_this_singlets_object__(
        "extract", "into", "--into", "-C", capture="single", default=".")
    return tool


@pytest.fixture
def tool():
    """Build the tool on a command line given as one string."""
    return lambda line: build_tool(line.split())
