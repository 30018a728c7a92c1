// Outside text made safe to show: names, arguments and TERM may hold any byte, and a
// control sequence hidden in one must not act on the terminal that shows the message.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// For standard output and error: control codes (C0, DEL, C1) and bytes that are not UTF-8
// of a printable character become \xNN, each byte of them.
std::string shown_text(std::string_view s);

// For the screen, whose cells show every other byte as its CP437 glyph: only the control
// codes that would move the cursor or ring the bell there (C0 and DEL) become \xNN.
std::string shown_cells(std::string_view s);

}  // namespace platform
