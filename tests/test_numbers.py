"""Number texts and the values they give: integers by value, floats rounded to
the nearest binary32 (ties to even) and handed to Python widened exactly."""

import math
import random
import struct
from fractions import Fraction

import pytest

import brelk


def value_of(number_text):
    [obj] = brelk.read_t3d(f"Begin A\n  X={number_text}\nEnd A")
    return obj["X"]


def same_float(a, b):
    """Equal values, and equal signs for zeros."""
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)


# ---------------------------------------------------------------------------
# Integers (only in range: the limits and out-of-range texts belong to the
# builder's tests).

INTS = [
    ("0000000000000000000000000000000000000000", 0),
    ("-0000000000000000000000000000000000000000", 0),
    ("-00000000000000000000000000000000000000012", -12),
    ("+00000000000000000000000000000000000000012", 12),
    ("1000000000", 1000000000),
    ("-999999999", -999999999),
    # Nine characters or fewer, sign included, are read by the short path.
    ("999999999", 999999999),
    ("-99999999", -99999999),
    ("+00000042", 42),
    ("7", 7),
]


@pytest.mark.parametrize("text, value", INTS)
def test_int_value(text, value):
    result = value_of(text)
    assert type(result) is int
    assert result == value


# Every length of digits the short path reads, each digit in a place of its
# own, with and without a sign, as a value and as an index; the text either
# goes on past the number or ends a few bytes after it, which the reading of
# eight bytes at a time must not pass.
SHORT_DIGITS = [digits[:count] for digits in ("123456789", "908070605", "999999999") for count in range(1, 10)]


@pytest.mark.parametrize("digits", SHORT_DIGITS)
@pytest.mark.parametrize("sign", ["", "+", "-"])
@pytest.mark.parametrize("after", ["\nEnd A", "\n  Padding=0\n  More=1\nEnd A"])
def test_short_int_digits(digits, sign, after):
    if len(sign + digits) > 9:
        digits = digits[:-1]
    expected = int(sign + digits)
    [obj] = brelk.read_t3d(f"Begin A\n  X={sign}{digits}{after}")
    assert obj["X"] == expected
    [obj] = brelk.read_t3d(f"Begin A\n  I({digits})={sign}{digits}{after}")
    assert obj.properties["I"] == [(int(digits), expected)]


def test_int_index_with_leading_zeros():
    [obj] = brelk.read_t3d("Begin A\n  A(0000000000000000000000000000007)=1\nEnd A")
    assert obj["A"] == [(7, 1)]


# ---------------------------------------------------------------------------
# Floats

FLT_MAX = float.fromhex("0x1.fffffep+127")
FLT_MIN = 2.0**-126
SMALLEST_SUBNORMAL = 2.0**-149
LARGEST_SUBNORMAL = FLT_MIN - SMALLEST_SUBNORMAL

# Exact decimal texts of dyadic values: k / 2^150 == k * 5^150 / 10^150.
HALF_SMALLEST_SUBNORMAL = f"{5**150}.0e-150"  # 2^-150
THREE_HALVES_SMALLEST_SUBNORMAL = f"{3 * 5**150}.0e-150"
BELOW_FLT_MIN_HALFWAY = f"{(2**24 - 1) * 5**150}.0e-150"  # 2^-126 - 2^-150
FLT_MAX_TEXT = f"{(2**24 - 1) * 2**104}.0"  # exactly FLT_MAX
OVERFLOW_HALFWAY = f"{2**128 - 2**103}.0"  # halfway between FLT_MAX and 2^128

FLOATS = [
    # Typical exporter output.
    ("-00128.000000", -128.0),
    ("+00128.000000", 128.0),
    ("0.500000", 0.5),
    ("0.1", 0.10000000149011612),
    ("1.5e3", 1500.0),
    ("1.5e+0003", 1500.0),
    ("2.5e-0001", 0.25),
    # Zeros keep their sign, whatever the exponent.
    ("0.0", 0.0),
    ("-0.0", -0.0),
    ("-0.000000e+00", -0.0),
    ("0.0e99999999999999999999", 0.0),
    ("-0.0e-99999999999999999999", -0.0),
    # Ties go to the even neighbour; anything past the tie, however far down
    # the digits, goes away from it.
    ("16777217.0", 16777216.0),
    ("16777219.0", 16777220.0),
    ("16777217.000000000000000000000000001", 16777218.0),
    ("16777216.999999999999999999999999999", 16777216.0),
    ("1.000000059604644775390625", 1.0),  # 1 + 2^-24
    ("1.000000059604644775390625" + "0" * 300 + "1", 1.0 + 2.0**-23),
    ("1.000000059604644775390624" + "9" * 300, 1.0),
    ("1.000000178813934326171875", 1.0 + 2.0**-22),  # 1 + 3 * 2^-24
    # Few digits, but the nearest double is exactly a float halfway point:
    # rounding through a double would get these wrong.
    ("2.7068999486346e-07", float.fromhex("0x1.22a6b2p-22")),
    ("2.1224168719588e+19", float.fromhex("0x1.268b66p+64")),
    # The top of the range.
    (FLT_MAX_TEXT, FLT_MAX),
    ("3.4028234663852886e38", FLT_MAX),
    ("3.4028235677973366e38", FLT_MAX),
    ("3.4028235677973367e38", math.inf),
    (OVERFLOW_HALFWAY, math.inf),
    (OVERFLOW_HALFWAY[:-3] + "7.999999999999999999", FLT_MAX),
    ("1.0e39", math.inf),
    ("-1.0e39", -math.inf),
    ("1.0e99999999999999999999", math.inf),
    ("-1.0e99999999999999999999", -math.inf),
    # The bottom of the range.
    ("1.0e-50", 0.0),
    ("-1.0e-50", -0.0),
    ("1.0e-99999999999999999999", 0.0),
    ("-1.0e-99999999999999999999", -0.0),
    ("1.401298464324817e-45", SMALLEST_SUBNORMAL),
    ("7.006492321624086e-46", SMALLEST_SUBNORMAL),
    ("-7.006492321624086e-46", -SMALLEST_SUBNORMAL),
    ("7.006492321624085e-46", 0.0),
    (HALF_SMALLEST_SUBNORMAL, 0.0),
    (HALF_SMALLEST_SUBNORMAL.replace(".0e", ".0000000000000000000001e"), SMALLEST_SUBNORMAL),
    (THREE_HALVES_SMALLEST_SUBNORMAL, 2 * SMALLEST_SUBNORMAL),
    (BELOW_FLT_MIN_HALFWAY, FLT_MIN),
    ("1.1754942106924411e-38", LARGEST_SUBNORMAL),
    ("1.1754943508222875e-38", FLT_MIN),
    # Leading zeros and long digit runs shift the decimal point.
    ("0." + "0" * 999 + "1e1004", 10000.0),
    ("1" + "0" * 1000 + ".0e-1000", 1.0),
    ("0000000000000000000000003.0e-00000000000000000000001", float.fromhex("0x1.333334p-2")),
]


def short_id(text):
    return text if len(text) <= 40 else f"{text[:30]}...({len(text)} chars)"


@pytest.mark.parametrize("text, value", FLOATS, ids=[short_id(text) for text, _ in FLOATS])
def test_float_value(text, value):
    result = value_of(text)
    assert type(result) is float
    assert same_float(result, value), (result.hex(), value.hex())


def test_vector_components_are_rounded_alike():
    [obj] = brelk.read_t3d("Begin A\n  V 0.1,16777217.0,-0.0,1.0e39\nEnd A")
    [(name, components)] = obj.vector_properties
    assert name == "V"
    expected = [0.10000000149011612, 16777216.0, -0.0, math.inf]
    assert len(components) == len(expected)
    assert all(same_float(a, b) for a, b in zip(components, expected, strict=True))


# ---------------------------------------------------------------------------
# Random texts against an exact oracle

INFINITY_BITS = 0x7F800000
SIGN_BIT = 0x80000000


def float32_value(bits):
    """Exact value of a non-negative binary32 bit pattern (infinity counts as 2^128)."""
    exponent, fraction = divmod(bits, 1 << 23)
    if exponent == 0:
        return Fraction(fraction, 1 << 149)
    return (fraction + (1 << 23)) * Fraction(2) ** (exponent - 150)


def nearest_float32_bits(text):
    """Bit pattern of the binary32 nearest to the decimal text, ties to even.

    Counting infinity as 2^128 makes IEEE's overflow rule a tie like any other:
    FLT_MAX's pattern is odd and infinity's even.
    """
    magnitude = abs(Fraction(text))
    sign = SIGN_BIT if text.startswith("-") else 0
    low, high = 0, INFINITY_BITS  # the largest pattern not above the magnitude
    while low < high:
        middle = (low + high + 1) // 2
        if float32_value(middle) <= magnitude:
            low = middle
        else:
            high = middle - 1
    if low < INFINITY_BITS:
        below = magnitude - float32_value(low)
        above = float32_value(low + 1) - magnitude
        if above < below or (above == below and low % 2 == 1):
            low += 1
    return sign | low


def widened(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def random_digits(rng, count):
    return "".join(rng.choice("0123456789") for _ in range(count))


def random_pattern(rng):
    """A finite non-negative pattern, often near an edge of the range."""
    return rng.choice([
        lambda: rng.randrange(0, INFINITY_BITS),
        lambda: rng.randrange(0, 1 << 23),  # subnormal
        lambda: rng.randrange((1 << 23) - 16, (1 << 23) + 16),  # around FLT_MIN
        lambda: rng.randrange(INFINITY_BITS - 16, INFINITY_BITS),  # up to FLT_MAX
    ])()


def exact_text(numerator, extra_digits=0, nudge=0):
    """Text for numerator / 2^150, written exactly with extra_digits more
    digits, of which the last is moved by nudge."""
    digits = numerator * 5**150 * 10**extra_digits + nudge
    return f"{digits}.0e-{150 + extra_digits}"


def random_float_text(rng):
    sign = rng.choice(["", "-", "+"])
    kind = rng.randrange(5)
    if kind == 0:  # exporter style
        return f"{sign}{rng.randrange(100000):05d}.{rng.randrange(1000000):06d}"
    if kind == 1:  # any digits, any layout
        integer, fraction = (random_digits(rng, rng.randint(1, 30)) for _ in range(2))
        text = f"{sign}{integer}.{fraction}"
        if rng.random() < 0.7:
            text += f"e{rng.choice(['', '+', '-'])}{rng.randint(0, 60)}"
        return text
    # The halfway point above a float (the one above FLT_MAX decides overflow),
    # as numerator / 2^150: every halfway point is a multiple of 2^-150.
    pattern = random_pattern(rng)
    midpoint = (float32_value(pattern) + float32_value(pattern + 1)) / 2
    scaled = midpoint * 2**150
    assert scaled.denominator == 1
    numerator = scaled.numerator
    if kind == 2:  # exactly halfway
        return sign + exact_text(numerator)
    if kind == 3:  # a hair above or below, possibly hundreds of digits down
        extra = rng.choice([1, 5, 30, 200])
        return sign + exact_text(numerator, extra, rng.choice([-1, 1]))
    # Rounded to 9 to 17 significant digits: short texts that fall very near
    # halfway points, where rounding through a double goes wrong.
    digits = str(numerator * 5**150)
    kept = rng.randint(9, 17)
    leading = int(digits[:kept]) + rng.choice([0, 1])
    return f"{sign}{leading}.0e{len(digits) - kept - 150}"


def test_random_floats_match_exact_rounding():
    rng = random.Random(20240611)
    texts = [random_float_text(rng) for _ in range(3000)]
    statements = "".join(f"  F{i}={text}\n" for i, text in enumerate(texts))
    [obj] = brelk.read_t3d(f"Begin A\n{statements}End A")
    wrong = []
    for i, text in enumerate(texts):
        expected = widened(nearest_float32_bits(text))
        result = obj[f"F{i}"]
        if not same_float(result, expected):
            wrong.append((text, result.hex(), expected.hex()))
    assert wrong == []


# Float objects are shared through a table that tells number texts apart by
# their length and a few words of their bytes: texts one byte apart, at every
# position and length around those words, must keep their own values.
@pytest.mark.parametrize("length", range(3, 26))
def test_number_texts_one_byte_apart_stay_apart(length):
    zeros = "0" * (length - 3)
    texts = [zeros + "1.5", zeros + "2.5", zeros + "1.7"]
    texts += [zeros[:at] + "1" + zeros[at + 1 :] + "1.5" for at in range(len(zeros))]
    statements = "".join(f"  F{i}={text}\n" for i, text in enumerate(texts))
    [obj] = brelk.read_t3d(f"Begin A\n{statements}  V {','.join(texts)}\nEnd A")
    expected = [widened(nearest_float32_bits(text)) for text in texts]
    assert [obj[f"F{i}"] for i in range(len(texts))] == expected
    assert obj.vector_properties == [("V", expected)]


def test_numbers_keep_their_values_whether_texts_repeat_or_not():
    # Thousands of texts seen once, then a few seen over and over, twice over:
    # what the shared floats do for either kind must not change a value.
    texts = [f"{k}.5" for k in range(12_000)] + ["1.5", "-2.25", "0.125"] * 4_000
    expected = [float(text) for text in texts]  # exact in binary32
    text = f"Begin A\n  V {','.join(texts)}\nEnd A"
    for _ in range(2):
        [obj] = brelk.read_t3d(text)
        assert obj.vector_properties == [("V", expected)]


def test_long_number_texts_leave_shared_floats_in_place():
    # A text longer than the float table's key could never be found there:
    # however many such texts come, a repeated short one keeps its float. The
    # repeats first make sure that the table is in use.
    repeats = ["1.5"] * 10_000
    long_texts = [f"{k:020d}.5" for k in range(5_000)]
    [obj] = brelk.read_t3d(f"Begin A\n  V {','.join(repeats + long_texts + ['1.5'])}\nEnd A")
    [(_, components)] = obj.vector_properties
    assert components[-1] == 1.5 and components[-2] == 4999.5
    assert components[-1] is components[len(repeats) - 1]
