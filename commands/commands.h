// The viewer's commands: search, printing and the help screen.
#pragma once

#include <vector>

#include "viewer/window/window.h"

namespace commands {

void SEARCH();
void CHECKFORMATCH();
void SUBSEARCH();
// The search's match screen for the match at line DC, column HOLD: true when the reader
// answers Enter. And the end message with its wait for a key.
bool match_screen();
// The cell columns at which the search text's matches begin in a line of a UTF-8 chapter,
// in order (CHECKFORMATCH makes the text ready).
std::vector<int> utf8_match_columns(const viewer::Slot& line);
void end_message();
void PRINTIT();
void HELP();
void PLAINBOX();

}  // namespace commands
