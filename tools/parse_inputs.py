"""Writes texts for tools/parse_outcomes to stdout, each as its length in
bytes, a newline and the bytes: the corpus of real exports (BRELK_CORPUS, a
path relative to the checkout unless absolute, else ../shared/corpus beside
it; skipped when absent), the fuzz corpora, generated level exports, and
random edits of all of them, so that failures are covered as well as trees."""

import os
import random
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))
from generate import level, many_children, wide_object  # noqa: E402

# Pieces that random edits insert: the grammar's punctuation, keywords,
# numbers at the edges of their forms, and non-ASCII blanks.
PIECES = [
    "Begin", "End", " ", "\n", "\r\n", "\r", "\t", "=", "(", ")", ",", "'", '"', "X", "Vertex", "0",
    "-2", "+3", ".", "e", "e5", "1.5", "-00512.000000", "Actor", "Name=A", "(X=1.0,Y=2.0)",
    "A'b.c'", "\u3000", "\u00a0", "\u00e9", "2147483648", "Map", "Pan U=0 V=0",
]


def texts():
    corpus = ROOT / (os.environ.get("BRELK_CORPUS") or "../shared/corpus")
    for path in sorted(corpus.glob("*.t3d")) if corpus.is_dir() else []:
        yield path.read_bytes()
    for folder in ("fuzz/corpus/parse", "fuzz/corpus/read_t3d", "build/fuzz-corpus/parse",
                   "build/fuzz-corpus/read_t3d"):
        for path in sorted((ROOT / folder).glob("*")):
            yield path.read_bytes()
    yield level(2_000_000).encode()
    yield wide_object(3_000).encode()
    yield many_children(3_000).encode()


def edited(text, rng):
    pieces = [bytes([byte]) for byte in text[:4000]]
    for _ in range(rng.randint(1, 4)):
        at = rng.randrange(len(pieces) + 1)
        if pieces and rng.random() < 0.4:
            del pieces[min(at, len(pieces) - 1)]
        else:
            pieces.insert(at, rng.choice(PIECES).encode())
    return b"".join(pieces)


def main():
    rng = random.Random(7)
    out = sys.stdout.buffer
    for text in texts():
        for variant in [text] + [edited(text, rng) for _ in range(20)]:
            out.write(b"%d\n" % len(variant) + variant)
    for _ in range(20_000):
        variant = "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 30))).encode()
        out.write(b"%d\n" % len(variant) + variant)


if __name__ == "__main__":
    main()
