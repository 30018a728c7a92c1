#!/usr/bin/env python3
"""Puts the goals' table of the last bench run into documents, between the lines
"<!-- goals -->" and "<!-- /goals -->".

Usage: put_table.py GOALS_OUTPUT FILE..."""
import sys


def main():
    table = [l for l in open(sys.argv[1]).read().splitlines() if l.startswith("|")]
    for path in sys.argv[2:]:
        text = open(path).read()
        start, end = "<!-- goals -->\n", "<!-- /goals -->"
        a, b = text.find(start), text.find(end)
        if a < 0 or b < a:
            print(f"{path}: no goals markers, table not written", file=sys.stderr)
            continue
        text = text[:a + len(start)] + "\n".join(table) + "\n" + text[b:]
        with open(path, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
