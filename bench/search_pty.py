#!/usr/bin/env python3
"""Times a search in the built program inside a pseudo-terminal: opens chapter 1 of the
publication in DIR, searches for TEXT and prints the milliseconds from the Enter that ends
the search text to the moment the terminal receives "Nothing found." (or a match prompt).

    search_pty.py BINARY DIR TEXT
"""
import os
import pty
import select
import signal
import struct
import sys
import termios
import fcntl
import time


def read_until(fd, needles, timeout):
    """Reads output until one of needles has arrived; returns it, or None on timeout."""
    seen = b""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], 0.05)
        if not r:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return None
        if not chunk:
            return None
        seen = (seen + chunk)[-4096:]
        for n in needles:
            if n in seen:
                return n
    return None


def main():
    binary, directory, text = sys.argv[1], sys.argv[2], sys.argv[3]
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(directory)
        os.environ["TERM"] = "xterm-256color"
        os.environ["LANG"] = "C.UTF-8"
        os.execv(binary, [binary])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    try:
        if read_until(fd, [b"Use arrow keys"], 10) is None:
            sys.exit("the chapter menu did not appear")
        os.write(fd, b"\r")
        if read_until(fd, [b"<Esc> to Quit."], 60) is None:
            sys.exit("the chapter did not open")
        time.sleep(0.2)
        os.write(fd, b"s")
        if read_until(fd, [b"looking for?"], 60) is None:
            sys.exit("the search prompt did not appear")
        os.write(fd, text.encode())
        time.sleep(0.1)
        start = time.monotonic()
        os.write(fd, b"\r")
        got = read_until(fd, [b"Nothing found.", b"to continue search"], 600)
        took = (time.monotonic() - start) * 1000
        print(f"pty_search ms={took:.0f} got={got.decode() if got else 'nothing'}")
    finally:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)


if __name__ == "__main__":
    main()
