#!/usr/bin/env python3
"""The performance goals, each a ratio against the tool a reader would use instead, all
measured in one run: rounds that time the program and its reference back to back, medians
over the rounds. Prints the goals' table (markdown) and one "ok"/"FAIL" line per goal;
exits 1 when a goal is missed or could not be measured.

Usage: goals.py PROGRAM END_DRIVER MANY_DRIVER REF_MANY_DRIVER DATA_DIR SOUND_DIR SEARCH_DRIVER UTF8_DIR BEFORE BEFORE_END_DRIVER
PROGRAM is the built program, END_DRIVER, MANY_DRIVER and SEARCH_DRIVER the headless
drivers built with it, REF_MANY_DRIVER the many-match driver built from the reference tree
(the search as it was before the block search), DATA_DIR the publication of gen.py,
SOUND_DIR a publication of one short chapter with the sound cues on, UTF8_DIR the
publication of gen_utf8.py (the same prose as a CP437 and as a UTF-8 chapter of 1 GB, a
Chinese and a Latin and Cyrillic one of 1 GB, and full rows of Chinese), BEFORE the program
built from the tree before the screen held characters of every script and BEFORE_END_DRIVER
the headless driver built with it, whose CP437 figures this build's must stay within a
tenth of."""
import os
import statistics
import subprocess
import sys
import time

from viewer_pty import KEYS, Pty, open_chapter

ROUNDS = int(os.environ.get("GOALS_ROUNDS", "5"))  # fewer only to try the script out
KEYS = dict(KEYS, pgup=b"\x1b[5~", f1=b"\x1bOP")
MANY_TEXT = "the which window"  # 4 times in each 4 MB of the 1 GB chapter: 1024 matches
MANY_AT = 1000


def ms(argv, **kw):
    t0 = time.monotonic()
    subprocess.run(argv, stdout=subprocess.DEVNULL, check=False, **kw)
    return (time.monotonic() - t0) * 1000


def cpu_ns(pid):
    """Processor time of every thread of pid."""
    total = 0
    for t in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{t}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def field(line, name):
    for part in line.split():
        if part.startswith(name + "="):
            return part[len(name) + 1:]
    return None


def run_line(argv, prefix):
    out = subprocess.run(argv, capture_output=True, text=True, check=False).stdout
    for line in out.splitlines():
        if line.startswith(prefix):
            return line
    return ""


def end_in_terminal(program, data, chapter):
    p = open_chapter(program, data, chapter)
    p.send(KEYS["end"])
    _, t = p.read_until(b"Quit.", limit=300)
    p.close()
    return t * 1000


def search_in_terminal(program, data, text):
    p = open_chapter(program, data, 1)
    p.send(b"s")
    p.read_until(b"looking for?")
    p.send(text.encode())
    p.read_quiet()
    p.send(b"\r")
    got, t = p.read_until(b"Nothing found.", limit=300)
    p.close()
    return t * 1000, b"Nothing found." in got


def first_screen_ms(argv, cwd, needle):
    t0 = time.monotonic()
    p = Pty(argv, cwd)
    got = bytearray()
    last = t0
    while needle not in got and time.monotonic() - t0 < 10:
        chunk = bytearray()
        when = p._read_for(chunk, 0.002)
        if when:
            last = when
            got += chunk
    when = p._read_for(bytearray(), 0.05)
    if when:
        last = when
    p.close()
    return (last - t0) * 1000


def peak_rss_program(program, data):
    p = open_chapter(program, data, 1)
    p.send(KEYS["end"])
    p.read_until(b"Quit.", limit=300)
    kb = p.peak_rss_kb()
    p.close()
    return kb


def peak_rss_less(data):
    # -n: less seeks to the end instead of numbering 25 million lines on its way.
    q = Pty(["less", "-n", os.path.join(data, "big.txt")], data)
    q.read_quiet(settle=0.3)
    q.send(b"G")
    q.read_until(b"(END)")
    kb = q.peak_rss_kb()
    q.close()
    return kb


def per_key(p, key, count):
    sizes = []
    cpu0 = cpu_ns(p.pid)
    for _ in range(count):
        p.send(KEYS[key])
        out, _ = p.read_quiet(settle=0.02)
        sizes.append(len(out))
    return statistics.median(sizes), (cpu_ns(p.pid) - cpu0) / count / 1e6


def pgup_program(program, data, chapter=2):
    p = open_chapter(program, data, chapter)
    p.send(KEYS["end"])
    p.read_until(b"Quit.")
    _, cpu = per_key(p, "pgup", 100)
    p.close()
    return cpu


def pgup_less(data):
    q = Pty(["less", os.path.join(data, "million.txt")], data)
    q.read_quiet(settle=0.3)
    q.send(b"G")
    q.read_until(b"(END)")
    _, cpu = per_key(q, "pgup", 100)
    q.close()
    return cpu


def down_bytes(program, data):
    p = open_chapter(program, data, 2)
    b, _ = per_key(p, "down", 100)
    p.close()
    q = Pty(["less", os.path.join(data, "million.txt")], data)
    q.read_quiet(settle=0.3)
    lb, _ = per_key(q, "down", 100)
    q.close()
    return b, lb


def pgdn_bytes_chinese(program, utf8):
    """Bytes per PgDn (median of 100) through the chapter of full rows of Chinese, and the
    UTF-8 text of the screen each PgDn brings: 24 rows of 40 characters."""
    p = open_chapter(program, utf8, 5)
    b, _ = per_key(p, "pgdn", 100)
    p.close()
    with open(os.path.join(utf8, "zhrows.txt"), "rb") as f:
        row = len(f.readline().rstrip(b"\n"))
    return b, 24 * row


def idle_states(program, data, sound):
    """Every state that waits for a key, each in a program of its own, then their processor
    time over the same 5 seconds."""
    def viewer(chapter=3, d=data):
        return open_chapter(program, d, chapter)

    def then(p, keys, needle=None):
        p.send(keys)
        if needle:
            p.read_until(needle, limit=30)
        else:
            p.read_quiet(settle=0.3)
        return p

    def menu(d):
        p = Pty([program], d)
        p.read_quiet(settle=0.3)
        return p

    states = {
        "menu (sound on)": lambda: menu(sound),
        "menu": lambda: menu(data),
        "viewer": lambda: viewer(),
        "viewer (sound on)": lambda: viewer(1, sound),
        "help": lambda: then(viewer(), KEYS["f1"]),
        "search prompt": lambda: then(viewer(), b"s", b"looking for?"),
        "match screen": lambda: then(then(viewer(), b"s", b"looking for?"), b"ten\r", b"to continue search"),
        "end of search": lambda: then(then(viewer(), b"s", b"looking for?"), b"zebra\r", b"Nothing found."),
        "print confirmation": lambda: then(viewer(), b"p", b"paper copy"),
    }
    procs = {name: make() for name, make in states.items()}
    time.sleep(0.5)
    before = {name: cpu_ns(p.pid) for name, p in procs.items()}
    time.sleep(5)
    used = {name: (cpu_ns(p.pid) - before[name]) / 1e6 for name, p in procs.items()}
    for p in procs.values():
        p.close()
    return used


# A run of PgUps from the end of the chapter that slides the window back this many times
# (a slide every 300 lines, 24 lines a key): the slowest that many are the slides.
UTF8_SLIDES = 5
UTF8_PGUPS = 70


# Searches with no match in UTF-8 chapters of gen_utf8.py, each with the text of the CP437
# chapter's search it is set against: texts of common letters of each script, which a
# filter of first and last letters lets through almost everywhere; a text with a letter
# its other forms stand for (ss, which the sharp s of Straße and größer folds to); and
# texts whose letters are the chapter's lead bytes or composed letters.
UTF8_SEARCHES = [(2, "thxe", "thxe", "same prose in UTF-8"), (3, "是的的是", "thxe", "Chinese"),
                 (3, "中x国", "zebra", "Chinese"), (4, "оне", "thxe", "Latin and Cyrillic"),
                 (4, "thxe", "thxe", "Latin and Cyrillic"), (4, "STRASSEX", "thxe", "Latin and Cyrillic"),
                 (4, "éxé", "thxe", "Latin and Cyrillic")]
UTF8_REFS = sorted({ref for _, _, ref, _ in UTF8_SEARCHES})


def search_ms(search_driver, utf8, chapter, text):
    """A search's time in ms, and whether it ended with "Nothing found."."""
    line = run_line([search_driver, utf8, str(chapter), text], "search ")
    return float(field(line, "ms") or 0), "Nothing found." in line


def utf8_measures(end_driver, search_driver, utf8, chapter):
    """End, the backward slide deep in the chapter (the median of the run's slides) and
    the search for "zebra" (no match), headless, in ms; chapter 1 is CP437, 2 UTF-8."""
    end = float(field(run_line([end_driver, utf8, str(chapter), "end"], "end "), "ms") or 0)
    out = subprocess.run([end_driver, utf8, str(chapter), "end"] + ["pgup"] * UTF8_PGUPS, capture_output=True,
                         text=True, check=False).stdout
    pgups = sorted(float(field(line, "ms") or 0) for line in out.splitlines() if line.startswith("pgup "))
    back = statistics.median(pgups[-UTF8_SLIDES:]) if pgups else 0
    line = run_line([search_driver, utf8, str(chapter), "zebra"], "search ")
    return end, back, float(field(line, "ms") or 0), "Nothing found." in line


def down_bytes_program(program, data):
    """Bytes per Down (median of 100) through the million lines."""
    p = open_chapter(program, data, 2)
    b, _ = per_key(p, "down", 100)
    p.close()
    return b


def main():
    program, end_driver, many, ref_many, data, sound, search_driver, utf8, before, before_end = (
        os.path.abspath(a) for a in sys.argv[1:11])
    big, million = os.path.join(data, "big.txt"), os.path.join(data, "million.txt")
    c_env = dict(os.environ, LC_ALL="C")
    r = {k: [] for k in ("end1g", "wc1g", "end1m", "wc1m", "zebra", "grep", "many", "ref_many", "print", "cat",
                         "start", "less_start", "rss", "less_rss", "pgup", "less_pgup",
                         "u_end", "c_end", "u_back", "c_back", "u_search", "c_search", "u_pgup", "c_pgup",
                         "zh_end", "zh_pgup", "lc_end", "lc_pgup",
                         "a_end1g", "b_end1g", "b_zebra", "b_start", "b_pgup", "b_down", "a_down", "b_print", "a_hend", "b_hend")
                          + tuple(f"s_{k}" for k in range(len(UTF8_SEARCHES))) + tuple(f"c_{t}" for t in UTF8_REFS)}
    problems = []
    for _ in range(ROUNDS):
        r["end1g"].append(end_in_terminal(program, data, 1))
        r["wc1g"].append(ms(["wc", "-l", big]))
        r["end1m"].append(end_in_terminal(program, data, 2))
        r["wc1m"].append(ms(["wc", "-l", million]))
        t, nothing = search_in_terminal(program, data, "zebra")
        if not nothing:
            problems.append("the search for zebra did not end with Nothing found.")
        r["zebra"].append(t)
        r["grep"].append(ms(["grep", "-c", "-i", "zebra", big], env=c_env))
        mine = run_line([many, data, "1", MANY_TEXT, str(MANY_AT)], "many ")
        ref = run_line([ref_many, data, "1", MANY_TEXT, str(MANY_AT)], "many ")
        if field(mine, "screen") != field(ref, "screen") or field(mine, "waits") != field(ref, "waits"):
            problems.append(f"the many-match search left another screen than the reference: {mine} / {ref}")
        r["many"].append(float(field(mine, "ms") or 0))
        r["ref_many"].append(float(field(ref, "ms") or 0))
        pr = run_line([end_driver, data, "1", "print"], "print ")
        if field(pr, "bytes") is None:
            problems.append("the print did not report")
        r["print"].append(float(field(pr, "ms") or 0))
        r["cat"].append(ms(["sh", "-c", 'cat "$0" > /dev/null', big]))
        for _ in range(3):
            r["start"].append(first_screen_ms([program], data, b"Use arrow keys"))
            r["less_start"].append(first_screen_ms(["less", million], data, b"Line 0000024"))
        r["rss"].append(peak_rss_program(program, data))
        r["less_rss"].append(peak_rss_less(data))
        r["pgup"].append(pgup_program(program, data))
        r["less_pgup"].append(pgup_less(data))
        # The CP437 figures of the build before, each right after this build's.
        for _ in range(3):
            r["a_end1g"].append(end_in_terminal(program, data, 1))
            r["b_end1g"].append(end_in_terminal(before, data, 1))
        r["b_zebra"].append(search_in_terminal(before, data, "zebra")[0])
        for _ in range(3):
            r["b_start"].append(first_screen_ms([before], data, b"Use arrow keys"))
        r["b_pgup"].append(pgup_program(before, data))
        r["a_down"].append(down_bytes_program(program, data))
        r["b_down"].append(down_bytes_program(before, data))
        r["b_print"].append(float(field(run_line([before_end, data, "1", "print"], "print "), "ms") or 0))
        for key, driver in (("a_hend", end_driver), ("b_hend", before_end)):
            r[key].append(float(field(run_line([driver, data, "1", "end"], "end "), "ms") or 0))
        # The same prose in CP437 and in UTF-8, back to back.
        for enc, chapter in (("c", 1), ("u", 2)):
            end, back, search, nothing = utf8_measures(end_driver, search_driver, utf8, chapter)
            if not nothing:
                problems.append(f"the search for zebra in chapter {chapter} of the UTF-8 bench found something")
            r[enc + "_end"].append(end)
            r[enc + "_back"].append(back)
            r[enc + "_search"].append(search)
            r[enc + "_pgup"].append(pgup_program(program, utf8, chapter))
        # Chinese, and accented Latin and Cyrillic, against the CP437 chapter of the same size.
        for enc, chapter in (("zh", 3), ("lc", 4)):
            r[enc + "_end"].append(float(field(run_line([end_driver, utf8, str(chapter), "end"], "end "), "ms") or 0))
            r[enc + "_pgup"].append(pgup_program(program, utf8, chapter))
        # Texts of common letters, each chapter's search right after the CP437 one's.
        for k, (chapter, text, ref, _) in enumerate(UTF8_SEARCHES):
            for key, ch, t in ((f"s_{k}", chapter, text), (f"c_{ref}", 1, ref)):
                took, nothing = search_ms(search_driver, utf8, ch, t)
                if not nothing:
                    problems.append(f"the search for {t} in chapter {ch} of the UTF-8 bench found something")
                r[key].append(took)
    m = {k: statistics.median(v) for k, v in r.items()}
    pgdn_zh, zh_screen = pgdn_bytes_chinese(program, utf8)
    down, less_down = down_bytes(program, data)
    idle = idle_states(program, data, sound)
    worst_idle = max(idle.values())

    rows = [
        ("End, 1 GB chapter, in the terminal", f"{m['end1g']:.0f} ms", f"wc -l {m['wc1g']:.0f} ms",
         m["end1g"] / m["wc1g"], 0.8),
        ("End, 1,000,000 lines (41 MB), in the terminal", f"{m['end1m']:.1f} ms", f"wc -l {m['wc1m']:.1f} ms",
         m["end1m"] / m["wc1m"], 0.8),
        ("Search with no match over 1 GB (\"zebra\"), in the terminal", f"{m['zebra']:.0f} ms",
         f"LC_ALL=C grep -c -i {m['grep']:.0f} ms", m["zebra"] / m["grep"], 0.3),
        (f"Search over 1 GB for \"{MANY_TEXT}\" cancelled at match {MANY_AT} (Enter x {MANY_AT - 1}), headless",
         f"{m['many']:.0f} ms", f"line-by-line search {m['ref_many']:.0f} ms", m["many"] / m["ref_many"], 0.5),
        ("Print 1 GB into a printer that counts bytes, headless", f"{m['print']:.0f} ms",
         f"cat FILE > /dev/null {m['cat']:.0f} ms", m["print"] / m["cat"], 4),
        ("Start to the chapter menu on screen", f"{m['start']:.1f} ms", f"less to its first screen {m['less_start']:.1f} ms",
         m["start"] / m["less_start"], 1.2),
        ("Peak RSS, open + End on 1 GB", f"{m['rss']:.0f} KB", f"less -n, G: {m['less_rss']:.0f} KB",
         m["rss"] / m["less_rss"], 2),
        ("CPU per PgUp from the end of the 1,000,000 lines", f"{m['pgup']:.3f} ms", f"less {m['less_pgup']:.3f} ms",
         m["pgup"] / m["less_pgup"], 0.3),
        ("Bytes per Down (median of 100)", f"{down:.0f}", f"less {less_down:.0f}", down / less_down, 0.85),
        ("End, 1 GB UTF-8 chapter, headless", f"{m['u_end']:.0f} ms", f"same prose in CP437 {m['c_end']:.0f} ms",
         m["u_end"] / m["c_end"], 1.3),
        ("CPU per PgUp from the end of the 1 GB UTF-8 chapter, in the terminal", f"{m['u_pgup']:.3f} ms",
         f"same prose in CP437 {m['c_pgup']:.3f} ms", m["u_pgup"] / m["c_pgup"], 1.3),
        # The slide alone, without the key's reading and writing: shown, not a goal.
        ("PgUp across the backward slide after End, 1 GB UTF-8 chapter, headless", f"{m['u_back']:.3f} ms",
         f"same prose in CP437 {m['c_back']:.3f} ms", m["u_back"] / m["c_back"], None),
        ("Search with no match (\"zebra\"), 1 GB UTF-8 chapter, headless", f"{m['u_search']:.0f} ms",
         f"same prose in CP437 {m['c_search']:.0f} ms", m["u_search"] / m["c_search"], 1.3),
        ("End, 1 GB Chinese chapter, headless", f"{m['zh_end']:.0f} ms", f"CP437 chapter of 1 GB {m['c_end']:.0f} ms",
         m["zh_end"] / m["c_end"], 1.3),
        ("CPU per PgUp from the end of the 1 GB Chinese chapter, in the terminal", f"{m['zh_pgup']:.3f} ms",
         f"CP437 chapter of 1 GB {m['c_pgup']:.3f} ms", m["zh_pgup"] / m["c_pgup"], 1.3),
        ("End, 1 GB Latin and Cyrillic chapter, headless", f"{m['lc_end']:.0f} ms",
         f"CP437 chapter of 1 GB {m['c_end']:.0f} ms", m["lc_end"] / m["c_end"], 1.3),
        ("CPU per PgUp from the end of the 1 GB Latin and Cyrillic chapter, in the terminal", f"{m['lc_pgup']:.3f} ms",
         f"CP437 chapter of 1 GB {m['c_pgup']:.3f} ms", m["lc_pgup"] / m["c_pgup"], 1.3),
        ("Bytes per PgDn, full rows of Chinese (median of 100)", f"{pgdn_zh:.0f}",
         f"the screen's text in UTF-8 {zh_screen}", pgdn_zh / zh_screen, 1.3),
    ] + [(f"{name}, CP437, against the build before the cells of every script", mine, ref, ratio, 1.1)
         for name, mine, ref, ratio in (
             ("End, 1 GB chapter, in the terminal", f"{m['a_end1g']:.0f} ms", f"{m['b_end1g']:.0f} ms",
              m["a_end1g"] / m["b_end1g"]),
             ("Search with no match over 1 GB (\"zebra\"), in the terminal", f"{m['zebra']:.0f} ms",
              f"{m['b_zebra']:.0f} ms", m["zebra"] / m["b_zebra"]),
             ("End, 1 GB chapter, headless", f"{m['a_hend']:.1f} ms", f"{m['b_hend']:.1f} ms",
              m["a_hend"] / m["b_hend"]),
             ("Print 1 GB into a printer that counts bytes, headless", f"{m['print']:.0f} ms",
              f"{m['b_print']:.0f} ms", m["print"] / m["b_print"]),
             ("Start to the chapter menu on screen", f"{m['start']:.1f} ms", f"{m['b_start']:.1f} ms",
              m["start"] / m["b_start"]),
             ("CPU per PgUp from the end of the 1,000,000 lines", f"{m['pgup']:.3f} ms", f"{m['b_pgup']:.3f} ms",
              m["pgup"] / m["b_pgup"]),
             ("Bytes per Down (median of 100, median of the rounds)", f"{m['a_down']:.0f}", f"{m['b_down']:.0f}",
              m["a_down"] / m["b_down"]))
    ] + [(f"Search with no match (\"{text}\"), 1 GB chapter of {name}, headless", f"{m[f's_{k}']:.0f} ms",
          f"CP437 prose, \"{ref}\" {m[f'c_{ref}']:.0f} ms", m[f"s_{k}"] / m[f"c_{ref}"], 1.3)
         for k, (_, text, ref, name) in enumerate(UTF8_SEARCHES)]
    print("| Measure | Quorvane | Reference | Ratio | Goal |")
    print("|---|---|---|---|---|")
    for name, mine, ref, ratio, goal in rows:
        print(f"| {name} | {mine} | {ref} | {ratio:.2f} | {'<= ' + str(goal) if goal else 'shown'} |")
    print(f"| Idle CPU over 5 s, worst of {len(idle)} waiting states | {worst_idle:.3f} ms | | | = 0 |")
    print()
    status = 0
    for name, _, _, ratio, goal in rows:
        if goal is None:
            continue
        ok = round(ratio, 2) <= goal
        status |= not ok
        print(f"{'ok  ' if ok else 'FAIL'} {name}: {ratio:.2f} (goal <= {goal})")
    for name, used in idle.items():
        status |= used != 0
        print(f"{'ok  ' if used == 0 else 'FAIL'} idle CPU over 5 s, {name}: {used:.3f} ms")
    for p in problems:
        status = 1
        print(f"FAIL {p}")
    sys.exit(status)


if __name__ == "__main__":
    main()
