#!/usr/bin/env python3
"""The viewer in a real terminal, side by side with less in the same 80x25 pseudo-terminal:
bytes written and processor time per Down and PgDn, End against less's G, the autoscroll's
pace and processor use at speed 9, and the program's peak memory.

Usage: viewer_pty.py PROGRAM DATA_DIR
DATA_DIR holds the publication written by gen.py (chapter 1 the 1 GB file, chapter 2 the
million lines). Prints one "name value" line per figure."""
import fcntl
import os
import pty
import re
import select
import signal
import statistics
import struct
import sys
import termios
import time

# xterm in keypad-transmit mode, which both programs switch on.
KEYS = {"down": b"\x1bOB", "pgdn": b"\x1b[6~", "end": b"\x1bOF", "enter": b"\r"}
SETTLE = 0.03  # no output for this long ends the answer to a key


class Pty:
    def __init__(self, argv, cwd):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(cwd)
            env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LESS="", LESSHISTFILE="-")
            env.pop("ESCDELAY", None)
            os.execvpe(argv[0], argv, env)
        self.out = bytearray()

    def _read_for(self, got, settle):
        """Appends what arrives to got until settle seconds pass with nothing; returns the
        time the last byte came, or None."""
        last = None
        while True:
            r, _, _ = select.select([self.fd], [], [], settle)
            if not r:
                return last
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                return last
            if not chunk:
                return last
            got += chunk
            last = time.monotonic()

    def read_quiet(self, settle=SETTLE):
        """Reads until no output came for settle seconds; returns (bytes, seconds to the last byte)."""
        start = time.monotonic()
        got = bytearray()
        last = self._read_for(got, settle)
        self.out += got
        return bytes(got), (last or start) - start

    def read_until(self, needle, limit=120.0):
        """Reads until needle has appeared and the output then settles; returns (bytes,
        seconds from the call to the last byte)."""
        start = time.monotonic()
        got = bytearray()
        last = start
        while needle not in got and time.monotonic() - start < limit:
            r, _, _ = select.select([self.fd], [], [], 0.5)
            if r:
                chunk = os.read(self.fd, 65536)
                if not chunk:
                    break
                got += chunk
                last = time.monotonic()
        last = self._read_for(got, SETTLE) or last
        self.out += got
        return bytes(got), last - start

    def send(self, data):
        os.write(self.fd, data)

    def cpu_ns(self):
        with open(f"/proc/{self.pid}/schedstat") as f:
            return int(f.read().split()[0])

    def peak_rss_kb(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def per_key(p, key, count):
    """Median bytes and median time to the last byte of count presses, and processor time
    per press."""
    sizes, times = [], []
    cpu0 = p.cpu_ns()
    for _ in range(count):
        p.send(KEYS[key])
        out, t = p.read_quiet()
        sizes.append(len(out))
        times.append(t)
    cpu = (p.cpu_ns() - cpu0) / count
    return statistics.median(sizes), statistics.median(times) * 1000, cpu / 1e6


def open_chapter(program, data, chapter):
    p = Pty([program], data)
    p.read_quiet(settle=0.3)
    p.send(KEYS["down"] * (chapter - 1) + KEYS["enter"])
    p.read_quiet(settle=0.3)
    return p


def main():
    program, data = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    million = os.path.join(data, "million.txt")

    # Down and PgDn in the million-line chapter.
    p = open_chapter(program, data, 2)
    for key, n in (("down", 100), ("pgdn", 50)):
        b, ms, cpu = per_key(p, key, n)
        print(f"program_{key}_bytes {b:.0f}\nprogram_{key}_ms {ms:.2f}\nprogram_{key}_cpu_ms {cpu:.3f}")
    p.close()
    q = Pty(["less", million], data)
    q.read_quiet(settle=0.3)
    for key, n in (("down", 100), ("pgdn", 50)):
        b, ms, cpu = per_key(q, key, n)
        print(f"less_{key}_bytes {b:.0f}\nless_{key}_ms {ms:.2f}\nless_{key}_cpu_ms {cpu:.3f}")
    q.close()

    # End against less's G, on the million lines: until the status line's help text is
    # back (the program) or the end prompt shows (less).
    # less counts the lines on its way unless -n turns its line numbers off.
    ends, gs, ngs = [], [], []
    for _ in range(3):
        p = open_chapter(program, data, 2)
        p.send(KEYS["end"])
        _, t = p.read_until(b"Quit.")
        ends.append(t * 1000)
        p.close()
        for args, times in ((["less"], gs), (["less", "-n"], ngs)):
            q = Pty(args + [million], data)
            q.read_quiet(settle=0.3)
            q.send(b"G")
            _, t = q.read_until(b"(END)")
            times.append(t * 1000)
            q.close()
    print(f"program_end_million_ms {statistics.median(ends):.1f}\nless_G_million_ms {statistics.median(gs):.1f}")
    print(f"less_n_G_million_ms {statistics.median(ngs):.1f}")

    # End on the 1 GB chapter in the terminal, and the peak memory afterwards.
    times = []
    for _ in range(3):
        p = open_chapter(program, data, 1)
        rss_open = p.peak_rss_kb()
        p.send(KEYS["end"])
        _, t = p.read_until(b"Quit.", limit=300)
        times.append(t * 1000)
        rss_end = p.peak_rss_kb()
        p.close()
    print(f"program_end_1gb_ms {statistics.median(times):.0f}")
    print(f"program_rss_1gb_open_kb {rss_open}\nprogram_rss_1gb_end_kb {rss_end}")
    p = open_chapter(program, data, 3)
    p.send(KEYS["end"])
    p.read_quiet()
    print(f"program_rss_10_lines_kb {p.peak_rss_kb()}")
    p.close()

    # The autoscroll at speed 9 for five seconds: its pace and its processor time.
    p = open_chapter(program, data, 2)
    p.read_quiet()
    seen = bytearray()
    cpu0, t0 = p.cpu_ns(), time.monotonic()
    p.send(b"9")
    while time.monotonic() - t0 < 5.0:
        r, _, _ = select.select([p.fd], [], [], 0.05)
        if r:
            seen += os.read(p.fd, 65536)
    wall = time.monotonic() - t0
    cpu = p.cpu_ns() - cpu0
    p.send(b"x")
    out, _ = p.read_quiet()
    seen += out
    p.close()
    lines = [int(m) for m in re.findall(rb"Line (\d{7})", bytes(seen))]
    steps = max(lines) - 24 if lines else 0
    print(f"autoscroll_steps {steps}\nautoscroll_ms_per_step {wall * 1000 / max(steps, 1):.1f}")
    print(f"autoscroll_cpu_percent {100.0 * cpu / 1e9 / wall:.2f}")


if __name__ == "__main__":
    main()
