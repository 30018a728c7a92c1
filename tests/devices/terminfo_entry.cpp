// Terminfo entries set up through ncurses's low-level interface, one at a time.
#include "tests/devices/terminfo_entry.h"

#include <fcntl.h>
#include <ncurses.h>
#include <term.h>
#include <unistd.h>

namespace testing_platform {

bool set_up_terminfo(const std::string& name) {
    if (cur_term) del_curterm(cur_term);
    cur_term = nullptr;
    // The entry alone is wanted: its size would be asked of this descriptor, not the test's.
    const int quiet = open("/dev/null", O_RDWR);
    int error = 0;
    const int ok = setupterm(name.c_str(), quiet, &error);
    if (quiet >= 0) close(quiet);
    return ok == OK;
}

int terminfo_colours() { return tigetnum("colors"); }

bool terminfo_flag(const char* name) { return tigetflag(name) > 0; }

std::string terminfo_string(const char* name) {
    const char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<const char*>(-1) ? std::string() : std::string(s);
}

}  // namespace testing_platform
