"""Reading a result, and failing, thousands of times over leaves neither
Python objects nor memory behind."""

import ctypes
import ctypes.util
import gc
import sys
import weakref

import pytest

import brelk

DOCUMENT = """Begin Map Name=Level
   Begin Actor Class=StaticMeshActor Name=Rock_1
      StaticMesh=StaticMesh'/Game/Props/Rock.Rock'
      Location=(X=1.0,Y=-2.5,Z=3.0)
      Rotation=(Pitch=0,Yaw=16384,Roll=0)
      Tags(0)="Props"
      Tags(2)="Rocks \u00e9\u3000"
      Tags="Untagged"
      Layers=((1,2),(3.5),Mesh'/Game/M.M',"Rocks")
      Materials=((Slot=0,Material=Material'/Game/Stone.Stone'),(Slot=1,Material="None"))
      Kind=Boulder
      bHidden=False
      Empty=
      Begin Object Name=Mesh0
         bCastShadow=true
         Scale=1.5e2
         Begin Polygon
            Pan U=0 V=-4
            Vertex -128.000000,-128.000000,+128.000000
            Vertex +128.000000,-128.000000,+128.000000
            Normal 0.0,0.0,1.0
         End Polygon
      End Object
   End Actor
   Begin Actor Class=Light Name=Light_1
      Brightness=0.75
      Color=(R=255,G=200,B=180,A=0)
   End Actor
End Map
"""


def read_everything(objects):
    """Reads every attribute, subscript, child and reference of the objects."""
    pending = list(objects)
    while pending:
        obj = pending.pop()
        _ = obj.type_, obj.vector_properties
        values = list(obj.properties.values())
        for name in obj.properties:
            values.append(obj[name])
        while values:
            value = values.pop()
            if isinstance(value, dict):
                values.extend(value.values())
            elif isinstance(value, (list, tuple)):
                values.extend(value)
            elif isinstance(value, brelk.T3dReference):
                value.type_, value.path, str(value), repr(value)
        pending.extend(obj.children)


def read_document():
    read_everything(brelk.read_t3d(DOCUMENT))


class MallocInfo(ctypes.Structure):
    _fields_ = [
        (name, ctypes.c_size_t)
        for name in ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
                     "fordblks", "keepcost")
    ]


def c_heap_counter():
    """A function that tells the bytes the C heap has handed out and not got
    back (the parsed model lives there), or None where the C library does not
    tell (glibc's mallinfo2 does)."""
    library = ctypes.util.find_library("c")
    mallinfo2 = getattr(ctypes.CDLL(library), "mallinfo2", None) if library else None
    if mallinfo2 is None:
        return None
    mallinfo2.restype = MallocInfo

    def bytes_in_use():
        info = mallinfo2()
        return info.uordblks + info.hblkhd

    return bytes_in_use


C_HEAP_IN_USE = c_heap_counter()


def in_use():
    """Python's allocated blocks (every live object) and the C heap's bytes."""
    gc.collect()
    return sys.getallocatedblocks(), C_HEAP_IN_USE() if C_HEAP_IN_USE else 0


ROUNDS = 5_000
WARM_UP = 200


def assert_no_growth(action, rounds=ROUNDS):
    for _ in range(WARM_UP):
        action()
    blocks_before, bytes_before = in_use()
    for _ in range(rounds):
        action()
    blocks_after, bytes_after = in_use()
    # Together the rounds may leave far less than one object, or one
    # allocation (16 bytes or more), a round.
    assert blocks_after - blocks_before < rounds // 10, (blocks_before, blocks_after)
    assert bytes_after - bytes_before < 4 * rounds, (bytes_before, bytes_after)


def test_reading_everything_leaves_nothing():
    assert_no_growth(read_document)


def test_a_kept_result_read_again_leaves_nothing():
    objects = brelk.read_t3d(DOCUMENT)
    assert_no_growth(lambda: read_everything(objects))


def test_result_kept_on_its_own_text_is_collected():
    # A str subclass's instance can hold the result, which holds the text in
    # turn unless the reader keeps a copy: the cycle must not outlive its use.
    class Text(str):
        pass

    text = Text(DOCUMENT)
    text.objects = brelk.read_t3d(text)
    read_everything(text.objects)
    collected = weakref.ref(text)
    del text
    gc.collect()
    assert collected() is None


def raises(error, call, *arguments, **keywords):
    def action():
        try:
            call(*arguments, **keywords)
        except error:
            return
        raise AssertionError(f"{call} did not raise {error.__name__}")

    return action


KEPT = brelk.read_t3d(DOCUMENT)[0]

ERRORS = [
    ("syntax", raises(SyntaxError, brelk.read_t3d, DOCUMENT.replace("End Map", "End"))),
    ("no-argument", raises(TypeError, brelk.read_t3d)),
    ("two-arguments", raises(TypeError, brelk.read_t3d, DOCUMENT, DOCUMENT)),
    ("unknown-keyword", raises(TypeError, brelk.read_t3d, text=DOCUMENT)),
    ("argument-twice", raises(TypeError, brelk.read_t3d, DOCUMENT, contents=DOCUMENT)),
    ("not-str", raises(TypeError, brelk.read_t3d, DOCUMENT.encode())),
    ("surrogate", raises(UnicodeEncodeError, brelk.read_t3d, "Begin A\n X=\ud800\nEnd A")),
    ("missing-key", raises(KeyError, KEPT.__getitem__, "Missing")),
    ("key-not-str", raises(TypeError, KEPT.__getitem__, 0)),
    ("construction", raises(TypeError, brelk.T3dObject)),
]


@pytest.mark.parametrize("action", [action for _, action in ERRORS], ids=[name for name, _ in ERRORS])
def test_failing_leaves_nothing(action):
    assert_no_growth(action)


def test_nesting_too_deep_leaves_nothing():
    # Fewer rounds: each unwinds a thousand levels.
    assert_no_growth(raises(SyntaxError, brelk.read_t3d, "Begin A\n X=" + "(" * 2000), rounds=1_000)


def test_integer_out_of_range_leaves_nothing(capfd):
    def action():
        try:
            brelk.read_t3d("Begin A\n X=2147483648\nEnd A")
        except BaseException as error:
            if type(error).__name__ != "InternalFailure":
                raise
        else:
            raise AssertionError("an integer out of range was accepted")

    # Each failure writes a diagnostic line, which capfd keeps out of the way.
    assert_no_growth(action, rounds=2_000)
    assert capfd.readouterr().err.count("internal failure") == WARM_UP + 2_000
