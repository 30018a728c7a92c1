// Terminfo strings through ncurses, and the one loop that writes bytes to the terminal.
#define NCURSES_WIDECHAR 1
// Keeps ncurses from defining macros such as clear and move, which would rewrite C++ names spelled
// alike.
#define NCURSES_NOMACROS 1
#include <ncurses.h>

#include "platform/terminal/terminal_bytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// tigetstr gives null for an absent string and -1 for a name that is no string capability.
bool missing(const char* cap) { return cap == nullptr || cap == reinterpret_cast<const char*>(-1); }

}  // namespace

void append_cap(std::string& s, const char* cap) {
    if (missing(cap)) return;
    for (const char* p = cap; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                // Rests on the '>', which the loop's ++p then passes; a "$<" never closed is
                // copied as it stands.
                p = end;
                continue;
            }
        }
        s += *p;
    }
}

// Needs the terminfo entry loaded beforehand, as tigetstr reads the current terminal's.
void append_named_cap(std::string& s, const char* name) { append_cap(s, tigetstr(name)); }

bool has_cap(const char* name) { return !missing(tigetstr(name)); }

[[gnu::hot]] void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A write may take only part: after 60 of 100 bytes, the next starts at byte 60 with 40
        // left.
        p += w;
        n -= static_cast<size_t>(w);
    }
}

}  // namespace platform
