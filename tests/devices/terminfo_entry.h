// A terminal's entry taken by name from the system's terminfo database, as ncurses takes it
// for the program, for tests of what the program reads from it.
#pragma once

#include <string>

namespace testing_platform {

// Sets ncurses up with the entry of `name`, opening no terminal; false when there is none.
bool set_up_terminfo(const std::string& name);
// Of the set-up entry, read here apart from the program's own reading: its number of
// colours (-1 when it has none), a flag, a string as it stands (empty when missing).
int terminfo_colours();
bool terminfo_flag(const char* name);
std::string terminfo_string(const char* name);

}  // namespace testing_platform
