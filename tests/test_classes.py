"""T3dObject and T3dReference: read-only views that Python cannot create."""

import gc
import sys
import weakref

import pytest

import brelk

# "Pan" is the last assignment: an inline struct takes in the assignments on
# the lines after it.
TEXT = """Begin Actor Name=Foo
  Tag="Lamp"
  Arr(1)=5
  Arr=7
  S=(X=1,Y=2.5)
  L=(1,2,3)
  R=Thing'/Root/Item.Item'
  Twin=Thing'/Root/Item.Item'
  Path=Tex'C:\\Maps\\a.b'
  Pan U=0 V=0
  Vertex 1.0,2.0,3.0
  Begin Child
    Begin Grandchild
      Depth=2
    End Grandchild
  End Child
End Actor
"""


@pytest.fixture
def actor():
    [obj] = brelk.read_t3d(TEXT)
    return obj


@pytest.fixture
def reference(actor):
    return actor["R"]


@pytest.mark.parametrize(
    "cls, message",
    [
        (brelk.T3dObject, "No constructor defined for T3dObject"),
        (brelk.T3dReference, "No constructor defined for T3dReference"),
    ],
)
@pytest.mark.parametrize(
    "construct",
    [
        lambda cls: cls(),
        lambda cls: cls("Begin A\nEnd A"),
        lambda cls: cls(type_="A", path="B"),
        lambda cls: cls.__new__(cls),
    ],
    ids=["no-arguments", "positional", "keywords", "__new__"],
)
def test_no_constructor(cls, message, construct):
    with pytest.raises(TypeError) as caught:
        construct(cls)
    assert caught.value.args == (message,)


@pytest.mark.parametrize("cls", [brelk.T3dObject, brelk.T3dReference])
def test_class_identity(cls):
    # A contract, odd as it looks: the type names carry no module, so the module is "builtins".
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    assert cls.__doc__ is None
    assert cls.__bases__ == (object,)


@pytest.mark.parametrize("cls", [brelk.T3dObject, brelk.T3dReference])
def test_no_subclassing(cls):
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def instances(actor):
    return [actor, actor["R"]]


OBJECT_ATTRIBUTES = ["type_", "children", "properties", "vector_properties", "other"]
REFERENCE_ATTRIBUTES = ["type_", "path", "other"]


@pytest.mark.parametrize("name", OBJECT_ATTRIBUTES)
def test_object_attributes_are_read_only(actor, name):
    with pytest.raises(AttributeError):
        setattr(actor, name, "x")
    with pytest.raises(AttributeError):
        delattr(actor, name)


@pytest.mark.parametrize("name", REFERENCE_ATTRIBUTES)
def test_reference_attributes_are_read_only(reference, name):
    with pytest.raises(AttributeError):
        setattr(reference, name, "x")
    with pytest.raises(AttributeError):
        delattr(reference, name)


def test_instances_have_no_dict_weakref_or_gc_tracking(actor):
    for instance in instances(actor):
        assert not hasattr(instance, "__dict__")
        assert not gc.is_tracked(instance)
        with pytest.raises(TypeError):
            weakref.ref(instance)


def test_object_has_the_default_repr(actor):
    assert repr(actor) == str(actor) == object.__repr__(actor)


def test_subscript_finds_property(actor):
    assert actor["Name"] == "Foo"
    assert actor["Arr"] == [(1, 5), (None, 7)]
    assert actor["S"] == {"X": 1, "Y": 2.5}

    class Key(str):
        pass

    assert actor[Key("Tag")] == "Lamp"


@pytest.mark.parametrize("key", ["name", "NAME", "Nam", "Name ", "Name\x00", "", "Vertex", "Child"])
def test_missing_property(actor, key):
    with pytest.raises(KeyError) as caught:
        actor[key]
    assert caught.value.args == ("Property not found",)


def test_key_that_cannot_be_encoded(actor):
    with pytest.raises(UnicodeEncodeError):
        actor["\udc80"]


KEY_TYPE_ERRORS = [
    (lambda obj: obj[0], "argument 'key': 'int' object cannot be converted to 'str'"),
    (lambda obj: obj[-1], "argument 'key': 'int' object cannot be converted to 'str'"),
    (lambda obj: obj[b"Name"], "argument 'key': 'bytes' object cannot be converted to 'str'"),
    (lambda obj: obj[None], "argument 'key': 'NoneType' object cannot be converted to 'str'"),
    (lambda obj: obj["Name",], "argument 'key': 'tuple' object cannot be converted to 'str'"),
    # A contract: with no __iter__ or __contains__, iteration and "in" fall back to obj[0], a TypeError.
    (lambda obj: next(iter(obj)), "argument 'key': 'int' object cannot be converted to 'str'"),
    (lambda obj: list(obj), "argument 'key': 'int' object cannot be converted to 'str'"),
    (lambda obj: "Name" in obj, "argument 'key': 'int' object cannot be converted to 'str'"),
]


@pytest.mark.parametrize("use, message", KEY_TYPE_ERRORS)
def test_key_must_be_str(actor, use, message):
    with pytest.raises(TypeError) as caught:
        use(actor)
    assert caught.value.args == (message,)


def test_no_length(actor):
    with pytest.raises(TypeError):
        len(actor)


def test_reads_give_new_containers(actor):
    for name in ["children", "properties", "vector_properties"]:
        assert getattr(actor, name) is not getattr(actor, name)
        assert getattr(actor, name)
    assert actor.children[0] is not actor.children[0]
    # A contract: objects compare by identity, so two reads of one child are unequal.
    assert actor.children[0] != actor.children[0]
    for name in ["Arr", "S", "L", "Pan"]:
        assert actor[name] is not actor[name]
        assert actor[name] == actor[name]
    assert actor.properties["S"] is not actor.properties["S"]


@pytest.mark.parametrize("name, empty", [("children", []), ("properties", {}), ("vector_properties", [])])
def test_empty_object_gives_new_containers(name, empty):
    # An object with nothing in it takes a shortcut; what it gives must still be its own.
    obj, = brelk.read_t3d("Begin Actor\nEnd Actor\n")
    first = getattr(obj, name)
    assert first == empty and first is not getattr(obj, name)
    if isinstance(first, list):
        first.append(1)
    else:
        first["X"] = 1
    assert getattr(obj, name) == empty


def test_references_are_new_and_unequal(actor):
    # A contract: every read makes a new reference, and references compare by identity, not by text.
    assert actor["R"] is not actor["R"]
    assert actor["R"] != actor["R"]
    assert actor["R"] != actor["Twin"]
    assert len({actor["R"], actor["R"]}) == 2


def test_reference_text(actor):
    for name in ["R", "Twin"]:
        assert repr(actor[name]) == "Thing'/Root/Item.Item'"
        assert str(actor[name]) == "Thing'/Root/Item.Item'"
    assert repr(actor["Path"]) == "Tex'C:\\Maps\\a.b'"
    assert (actor["Path"].type_, actor["Path"].path) == ("Tex", "C:\\Maps\\a.b")


def test_changing_results_changes_nothing(actor):
    properties = actor.properties
    properties["S"]["X"] = 99
    properties["L"].append(4)
    properties["Arr"].clear()
    properties["Name"] = "Bar"
    del properties["Tag"]
    children = actor.children
    children.clear()
    vectors = actor.vector_properties
    vectors[0][1].append(9.0)
    vectors.append(("Extra", []))
    subscripted = actor["Pan"]
    subscripted["U"] = 5

    assert actor.properties["S"] == {"X": 1, "Y": 2.5}
    assert actor["L"] == [1, 2, 3]
    assert actor["Arr"] == [(1, 5), (None, 7)]
    assert actor["Name"] == "Foo"
    assert actor["Tag"] == "Lamp"
    assert actor["Pan"] == {"U": 0, "V": 0}
    assert [child.type_ for child in actor.children] == ["Child"]
    assert actor.vector_properties == [("Vertex", [1.0, 2.0, 3.0])]


def test_children_outlive_their_parent():
    [parent] = brelk.read_t3d(TEXT)
    child = parent.children[0]
    reference = parent["R"]
    del parent
    gc.collect()
    assert child.type_ == "Child"
    grandchild = child.children[0]
    del child
    gc.collect()
    assert (grandchild.type_, grandchild.properties) == ("Grandchild", {"Depth": 2})
    assert repr(reference) == "Thing'/Root/Item.Item'"


class Text(str):
    """A str whose instances can hold attributes (and weak references)."""


@pytest.mark.parametrize("kind", [str, Text], ids=["str", "str-subclass"])
@pytest.mark.parametrize("name", ["Plain", "Schön"], ids=["ascii", "non-ascii"])
def test_instances_outlive_the_text(kind, name):
    # Built at run time, so nothing but the reader holds the text once it is
    # dropped; a non-ASCII str keeps its UTF-8 form in a buffer of its own.
    text = kind("".join(["Begin A\n", f' N="{name}"\n R=T\'/P.Item\'\n', " Begin C\n  V 1.0,2.0\n End C\n", "End A"]))
    [obj] = brelk.read_t3d(text)
    del text
    gc.collect()
    reference = obj["R"]
    assert obj["N"] == obj.properties["N"] == name
    [child] = obj.children
    del obj
    gc.collect()
    assert child.vector_properties == [("V", [1.0, 2.0])]
    assert str(reference) == "T'/P.Item'"


# Where a reference can stand, and how to reach it from the property.
REFERENCE_PLACES = [
    ("R=T'/P.Item'", lambda value: value),
    ("R=(A=1,B=T'/P.Item')", lambda value: value["B"]),
    ("R=(1,(T'/P.Item'))", lambda value: value[1][0]),
    ("R(3)=T'/P.Item'", lambda value: value[0][1]),
]


@pytest.mark.parametrize("statement, reach", REFERENCE_PLACES)
def test_reference_keeps_only_its_own_text(statement, reach):
    # A reference owns its type word and path: kept on its own, it lets the
    # objects' text and parse go, however large they are.
    text = "".join(["Begin A\n ", statement, "\n", " X=(1,2,3)\n" * 1000, "End A"])
    unheld = sys.getrefcount(text)
    [obj] = brelk.read_t3d(text)
    reference = reach(obj["R"])
    assert sys.getrefcount(text) == unheld + 1
    del obj
    gc.collect()
    assert sys.getrefcount(text) == unheld
    assert (reference.type_, reference.path, repr(reference)) == ("T", "/P.Item", "T'/P.Item'")


def test_instance_outlives_its_list():
    objects = brelk.read_t3d(TEXT + "Begin Other\nEnd Other\n")
    last = objects[-1]
    del objects
    gc.collect()
    assert last.type_ == "Other"
