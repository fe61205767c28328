"""Values with their exact types spelled out, for comparing parse results."""

from collections import namedtuple

import brelk

# An expected reference: it equals a T3dReference with the same texts.
Ref = namedtuple("Ref", "type_ path")


def plain(value):
    """The value with its exact types spelled out, so that 1, 1.0 and True differ
    and references compare by their texts instead of by identity."""
    if isinstance(value, (brelk.T3dReference, Ref)):
        return ("ref", value.type_, value.path)
    if isinstance(value, dict):
        return ("dict", {key: plain(item) for key, item in value.items()})
    if isinstance(value, list):
        return ("list", [plain(item) for item in value])
    if isinstance(value, tuple):
        return ("tuple", tuple(plain(item) for item in value))
    if isinstance(value, float):
        return ("float", repr(value))
    return (type(value).__name__, value)
