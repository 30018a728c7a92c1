// The viewer's commands: search, printing and the help screen.
#pragma once

namespace commands {

void SEARCH();
void CHECKFORMATCH();
void SUBSEARCH();
void PRINTIT();
void HELP();
void PLAINBOX();

}  // namespace commands
