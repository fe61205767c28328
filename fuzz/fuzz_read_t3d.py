"""Fuzzes the Python surface: any str through read_t3d, then every attribute
and subscript of what it returns.

    python fuzz/fuzz_read_t3d.py [libFuzzer options] [corpus directories]

runs it under atheris (see fuzz/run_fuzzers.sh, which builds brelk with
coverage for it). The test suite replays the seed corpus through
check_one_input without atheris.

An input's bytes become the str: UTF-8 where they are valid, and each byte
that is not becomes a lone surrogate (U+DC80 to U+DCFF). An input that starts
with the byte FF (never in UTF-8) is an expansion: the next byte n, then up to
three parts split at FE bytes, prefix, middle and suffix, make the text
prefix + middle * 2**(n % 21) + suffix, the middle repeated to at most
LONGEST characters, so that short inputs reach very long lines and very deep
nesting.
"""

import sys

import brelk

EXPANSION = 0xFF
PART_SEPARATOR = b"\xfe"
LONGEST = 1 << 20

# A name that no text can hold: property names are ASCII letters, digits and
# underscores.
MISSING_NAME = "no such property!"


def text_from_bytes(data):
    if data[:1] != bytes([EXPANSION]) or len(data) < 2:
        return data.decode("utf-8", "surrogateescape")
    prefix, middle, suffix = (data[2:].split(PART_SEPARATOR, 2) + [b"", b""])[:3]
    prefix, middle, suffix = (part.decode("utf-8", "surrogateescape") for part in (prefix, middle, suffix))
    count = min(2 ** (data[1] % 21), LONGEST // max(len(middle), 1))
    return prefix + middle * count + suffix


def has_surrogate(text):
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        return True
    return False


def is_internal_failure(error):
    return type(error).__name__ == "InternalFailure" and type(error).__module__ == "brelk"


def flatten(value):
    """The value as a flat list of tagged scalars, walked without recursion so
    that values nested a thousand deep neither overflow nor compare with
    recursion; reads every attribute of every reference on the way."""
    tokens = []
    pending = [value]
    while pending:
        item = pending.pop()
        kind = type(item)
        if kind is dict:
            assert all(type(key) is str for key in item)
            tokens.append(("dict", len(item)))
            for key in sorted(item, reverse=True):
                pending.extend([item[key], ("key", key)])
        elif kind is list:
            tokens.append(("list", len(item)))
            pending.extend(reversed(item))
        elif kind is tuple and len(item) == 2 and item[0] == "key":
            tokens.append(item)
        elif kind is tuple:
            index, entry = item
            assert index is None or type(index) is int
            tokens.append(("entry", index))
            pending.append(entry)
        elif kind is brelk.T3dReference:
            assert type(item.type_) is str and type(item.path) is str
            assert repr(item) == str(item) == f"{item.type_}'{item.path}'"
            tokens.append(("ref", item.type_, item.path))
        elif kind is float:
            tokens.append(("float", repr(item)))
        else:
            assert kind in (int, bool, str), kind
            tokens.append((kind.__name__, item))
    return tokens


def converted(read):
    """What read() returns, flattened, or None when the value nests deeper
    than the interpreter's recursion limit lets it convert."""
    try:
        return flatten(read())
    except RecursionError:
        return None


def check_object(obj, pending):
    assert type(obj) is brelk.T3dObject
    assert type(obj.type_) is str and obj.type_
    try:
        properties = obj.properties
    except RecursionError:
        properties = {}
    assert type(properties) is dict
    for name, value in properties.items():
        by_name = converted(lambda name=name: obj[name])
        assert by_name is None or by_name == flatten(value)
    try:
        obj[MISSING_NAME]
    except KeyError as error:
        assert error.args == ("Property not found",)
    else:
        raise AssertionError("a missing name was found")
    try:
        obj[0]
    except TypeError:
        pass
    else:
        raise AssertionError("a non-str key was accepted")
    vectors = obj.vector_properties
    assert type(vectors) is list
    for name, components in vectors:
        assert type(name) is str and type(components) is list
        assert components and all(type(component) is float for component in components)
    children = obj.children
    assert type(children) is list
    pending.extend(children)


def check_one_input(data):
    text = text_from_bytes(data)
    try:
        objects = brelk.read_t3d(text)
    except SyntaxError as error:
        assert type(error) is SyntaxError
        [message] = error.args
        assert type(message) is str and message
        assert "\n" not in message and "\r" not in message
        assert not has_surrogate(text)
        return
    except UnicodeEncodeError:
        assert has_surrogate(text)
        return
    except BaseException as error:
        # An integer out of the 32-bit range is the one failure of a
        # well-formed text.
        if is_internal_failure(error) and "32-bit integer" in str(error):
            return
        raise
    assert type(objects) is list and objects
    pending = list(objects)
    while pending:
        check_object(pending.pop(), pending)


def main():
    import atheris

    atheris.Setup(sys.argv, check_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
