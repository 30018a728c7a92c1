#!/usr/bin/env python3
"""A publication of two chapters of 1 MB each for the ANSI-art bench: art.ans, a piece of
ANSI art of our own making (rows of 80 shaded blocks and letters whose colours change every
few cells, as drawn art does, with cursor moves and a SAUCE record), and text.txt, CP437
prose of the same size.

Usage: gen_art.py DIR"""
import os
import random
import sys

SIZE = 1 << 20


def art(rng):
    out = bytearray()
    row = 0
    while len(out) < SIZE - 200:
        col = 0
        while col < 80:
            run = min(rng.randint(2, 9), 80 - col)
            out += b"\x1b[%d;%d;%dm" % (rng.choice((0, 1)), 30 + rng.randrange(8), 40 + rng.randrange(8))
            if rng.randrange(6) == 0 and col + run < 80:
                out += b"\x1b[%dC" % run  # a gap left in the default colours
            else:
                out += bytes(rng.choice(b"\xb0\xb1\xb2\xdb\xdc\xdf ABCDEFGHIJ") for _ in range(run))
            col += run
        out += b"\x1b[0m"
        if col < 80:
            out += b"\r\n"
        row += 1
    out += b"\x1a"
    sauce = b"SAUCE00" + b"bench art".ljust(35) + b" " * 40 + b"20240101"
    sauce += (len(out) - 1).to_bytes(4, "little") + bytes([1, 1]) + (80).to_bytes(2, "little")
    sauce += row.to_bytes(2, "little") + bytes(4) + bytes([0, 0]) + bytes(22)
    return bytes(out + sauce)


def text(rng):
    words = [b"the", b"window", b"reader", b"chapter", b"caf\x82", b"\xc9\xcd\xbb", b"line", b"of", b"art"]
    out = bytearray()
    while len(out) < SIZE:
        line = b" ".join(rng.choice(words) for _ in range(rng.randint(3, 14)))
        out += line[:79] + b"\r\n"
    return bytes(out[:SIZE])


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    rng = random.Random(22)
    with open(os.path.join(d, "art.ans"), "wb") as f:
        f.write(art(rng))
    with open(os.path.join(d, "text.txt"), "wb") as f:
        f.write(text(rng))
    index = b"Art bench\r\n\r\n\r\n\r\n\r\nno sound\r\n\r\nArt\r\nText\r\n" + b"\r\n" * 18 + b"art.ans\r\ntext.txt\r\n"
    with open(os.path.join(d, "zorp.loc"), "wb") as f:
        f.write(index)


if __name__ == "__main__":
    main()
