"""The rules ``singlet`` and ``singlets`` share, and the texts in which they
differ: one row per class, so that a test of a shared rule runs on both."""

from collections.abc import Callable
from dataclasses import dataclass
from types import ModuleType
from typing import Any

# The square-bracket vocabulary of an argument: its settings, then its state.
SINGLET_SETTING_KEYS = [
    "name",
    "notations",
    "capture-type",
    "helptext",
    "default",
    "required",
    "reference",
    "auto-help",
    "help-notations",
    "application-name",
    "application-version",
    "application-description",
]
SINGLET_STATE_KEYS = ["present", "notation", "notpresent", "index"]


def _argument(p: ModuleType) -> Any:
    """A single-valued argument with every setting given, found in its list."""
    return p.singlet("name", "--name", "-n", capture="single", helptext="the name", reference=["-n", "x"],
                     skip=0, help_notations=["-?"], application_name="prog", application_version="1.0",
                     application_description="desc")


def _group(p: ModuleType) -> Any:
    """A group whose base argument is present."""
    g = p.singlets("g", reference=["run"], skip=0, application_name="app")
    return g.__singlet__("run", "run", base=True, capture="boolean")


@dataclass(frozen=True)
class Kind:
    name: str
    build: Callable[[ModuleType], Any]
    # Builds one with the given reference and skip (and nothing else).
    located: Callable[[ModuleType, Any, Any], Any]
    # Read-only properties, and a value to try assigning to them.
    properties: tuple[str, ...]
    property_value: Callable[[ModuleType], Any]
    readonly_read: str
    assignment: str
    deletion: str
    unknown_read: Callable[[Any], str]
    refused_write: Callable[[Any], str]
    refused_delete: Callable[[Any], str]
    unknown_keys: tuple[Any, ...]
    refused_write_keys: tuple[Any, ...]
    delete_keys: tuple[Any, ...]


SINGLET = Kind(
    name="singlet",
    build=_argument,
    located=lambda p, reference, skip: p.singlet("x", reference=reference, skip=skip),
    properties=("__present__", "__notpresent__", "__notation__", "__index__", "__usage__"),
    property_value=lambda p: "anything",
    readonly_read="No attribute named __readonly__ found for singlet class.",
    assignment="properties of singlet class are read-only and doesn't support assignment.",
    deletion="properties of singlet class are read-only and doesn't support deletion.",
    unknown_read=lambda key: f"'{key}' attribute cannot be accessed using square brackets.",
    refused_write=lambda key: f"'{key}' attribute cannot be set using square brackets.",
    refused_delete=lambda key: "attributes cannot be deleted using square brackets.",
    unknown_keys=("capture_type", "usage", "Name", "", 5, None),
    refused_write_keys=(*SINGLET_STATE_KEYS, "capture_type", "usage", "bogus", 5),
    delete_keys=(*SINGLET_SETTING_KEYS, *SINGLET_STATE_KEYS, "bogus", 5),
)

SINGLETS = Kind(
    name="singlets",
    build=_group,
    located=lambda p, reference, skip: p.singlets("g", reference=reference, skip=skip),
    properties=("__base__",),
    property_value=lambda p: p.singlet("x", reference=[], skip=0, capture="boolean"),
    readonly_read="No property named __readonly__ found in singlets class.",
    assignment="properties of singlets class are read-only and doesn't support assignment.",
    deletion="properties of singlets class are read-only and doesn't suport deletion.",
    unknown_read=lambda key: f"attribute {key} cannot be accessed using sqare brackets.",
    refused_write=lambda key: f"attribute {key} cannot be set using sqare brackets.",
    refused_delete=lambda key: f"cannot delete attribute {key} of singlets class.",
    unknown_keys=("auto_help", "usage", "Name", "", 5, None),
    refused_write_keys=("present", "notpresent", "collection", "auto_help", "usage", 5),
    delete_keys=("name", "collection", "base", "nosuch", 5),
)

KINDS = (SINGLET, SINGLETS)


def snapshot(obj: object) -> dict[str, Any]:
    """The record of ``obj``, with its containers copied, so that a change
    made in place shows too."""
    return {key: type(value)(value) if type(value) in (dict, list) else value for key, value in vars(obj).items()}
