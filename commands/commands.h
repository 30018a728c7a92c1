// The viewer's commands: search, printing and the help screen.
#pragma once

namespace commands {

void SEARCH();
void CHECKFORMATCH();
void SUBSEARCH();
// The search's match screen for the match at line DC, column HOLD: true when the reader
// answers Enter. And the end message with its wait for a key.
bool match_screen();
void end_message();
void PRINTIT();
void HELP();
void PLAINBOX();

}  // namespace commands
