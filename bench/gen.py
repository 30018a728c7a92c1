#!/usr/bin/env python3
"""Writes the bench publication into a directory: a 1 GB chapter of prose-like lines,
a chapter of 1,000,000 numbered lines, a chapter of 10 lines, and the index naming them."""
import os
import random
import sys

WORDS = ("the of and to in a is that for it as was with be by on not he this are or his "
         "from at which but have an they you were her she there one all we can their has "
         "been if more when will would who so no chapter window line reader screen page").split()


def prose_line(rng, words=WORDS):
    """A line of 0 to 120 characters of words, ending with a line feed."""
    n = rng.choice((0, rng.randint(1, 40), rng.randint(40, 80), rng.randint(60, 120)))
    chosen, length = [], 0
    while length < n:
        w = rng.choice(words)
        chosen.append(w)
        length += len(w) + 1
    return " ".join(chosen)[:n] + "\n"


def prose_chunk(rng, size):
    """Whole lines of 0 to 120 characters, about size bytes, ending with a line feed."""
    lines, total = [], 0
    while total < size:
        line = prose_line(rng)
        lines.append(line)
        total += len(line)
    return "".join(lines).encode()


def write_if_missing(path, writer):
    if os.path.exists(path):
        return
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        writer(f)
    os.replace(tmp, path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(1)
    chunk = prose_chunk(rng, 4 << 20)
    reps = (1 << 30) // len(chunk) + 1
    write_if_missing(os.path.join(out, "big.txt"), lambda f: [f.write(chunk) for _ in range(reps)])

    def million(f):
        for start in range(1, 1_000_001, 10_000):
            f.write("".join(f"Line {i:07d} of the million-line chapter\n"
                            for i in range(start, start + 10_000)).encode())
    write_if_missing(os.path.join(out, "million.txt"), million)
    write_if_missing(os.path.join(out, "ten.txt"),
                     lambda f: f.write("".join(f"Line {i} of ten\n" for i in range(1, 11)).encode()))

    titles = ["Bench", "publication", "", "", ""]
    names = ["One gigabyte", "A million lines", "Ten lines"] + [""] * 17
    files = ["big.txt", "million.txt", "ten.txt"]
    # "no sound": the cues' waits are not what the bench measures.
    index = "\n".join(titles + ["no sound", ""] + names + files) + "\n"
    with open(os.path.join(out, "zorp.loc"), "w") as f:
        f.write(index)


if __name__ == "__main__":
    main()
