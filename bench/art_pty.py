#!/usr/bin/env python3
"""Opening a 1 MB ANSI-art chapter against a 1 MB CP437 text chapter, in the built program
in an 80x25 pseudo-terminal: from the Enter in the menu to the last byte of the chapter's
first screen, and the program's processor time for it, medians of ROUNDS openings taken in
turn. Prints one "name value" line per figure.

Usage: art_pty.py PROGRAM DATA_DIR   (DATA_DIR made by gen_art.py: chapter 1 art, 2 text)"""
import os
import statistics
import sys

from viewer_pty import KEYS, Pty

ROUNDS = int(os.environ.get("ART_ROUNDS", "9"))


def open_once(program, data, chapter):
    p = Pty([program], data)
    p.read_quiet(settle=0.3)
    if chapter > 1:
        p.send(KEYS["down"] * (chapter - 1))
        p.read_quiet(settle=0.1)
    cpu0 = p.cpu_ns()
    p.send(KEYS["enter"])
    out, seconds = p.read_quiet(settle=0.2)
    cpu = p.cpu_ns() - cpu0
    p.close()
    return seconds * 1000, cpu / 1e6, len(out)


def main():
    program, data = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    figures = {1: [], 2: []}
    for _ in range(ROUNDS):
        for chapter in (1, 2):
            figures[chapter].append(open_once(program, data, chapter))
    for chapter, name in ((1, "art"), (2, "text")):
        rows = figures[chapter]
        print(f"{name}_open_ms {statistics.median(r[0] for r in rows):.2f}")
        print(f"{name}_open_cpu_ms {statistics.median(r[1] for r in rows):.2f}")
        print(f"{name}_open_bytes {statistics.median(r[2] for r in rows):.0f}")


if __name__ == "__main__":
    main()
