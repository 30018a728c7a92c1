#!/usr/bin/env python3
"""Puts the tables of the last bench run into documents: the goals' table between the lines
"<!-- goals -->" and "<!-- /goals -->", and the viewer's table (bench/out/viewer.md) in
place of the table that starts "| Measure | Viewer".

Usage: put_table.py GOALS_OUTPUT VIEWER_TABLE FILE..."""
import sys


def main():
    goals = [l for l in open(sys.argv[1]).read().splitlines() if l.startswith("|")]
    viewer = [l for l in open(sys.argv[2]).read().splitlines() if l.startswith("|")]
    for path in sys.argv[3:]:
        lines = open(path).read().split("\n")
        try:
            a = lines.index("<!-- goals -->")
            b = lines.index("<!-- /goals -->", a)
            lines[a + 1:b] = goals
        except ValueError:
            print(f"{path}: no goals markers, goals not written", file=sys.stderr)
        starts = [k for k, l in enumerate(lines) if l.startswith("| Measure | Viewer")]
        if starts and viewer:
            i = j = starts[0]
            while j < len(lines) and lines[j].startswith("|"):
                j += 1
            lines[i:j] = viewer
        with open(path, "w") as f:
            f.write("\n".join(lines))


if __name__ == "__main__":
    main()
