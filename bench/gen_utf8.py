#!/usr/bin/env python3
"""Writes the UTF-8 bench publication into a directory: the same prose-like lines, with
accented words and box lines, once in CP437 bytes and once in UTF-8, each about 1 GB,
and the index naming them (chapter 1 CP437, chapter 2 UTF-8)."""
import os
import random
import sys

from gen import prose_line

WORDS = ("the of and to in a is that for it as was with be by on not he this are or his "
         "from at which but have an they you were her she there one all we can their has "
         "been if more when will would who so no chapter window line reader screen page "
         "café crème naïve déjà über señor ½ £ ─────── ═══").split()


def prose_lines(rng, count):
    """count lines of 0 to 120 characters, as the viewer bench's prose."""
    return "".join(prose_line(rng, WORDS) for _ in range(count))


def write_gb(path, chunk):
    if os.path.exists(path):
        return
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        for _ in range((1 << 30) // len(chunk) + 1):
            f.write(chunk)
    os.replace(tmp, path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    text = prose_lines(random.Random(1), 70000)
    write_gb(os.path.join(out, "cp437.txt"), text.encode("cp437"))
    write_gb(os.path.join(out, "utf8.txt"), text.encode("utf-8"))
    names = ["CP437, 1 GB", "UTF-8, 1 GB"] + [""] * 18
    index = "\n".join(["UTF-8 bench", "", "", "", "", "no sound", ""] + names + ["cp437.txt", "utf8.txt"]) + "\n"
    with open(os.path.join(out, "zorp.loc"), "w") as f:
        f.write(index)


if __name__ == "__main__":
    main()
