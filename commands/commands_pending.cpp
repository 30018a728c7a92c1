// Stand-ins until the viewer's commands land.
#include "commands/commands.h"

namespace commands {
void SEARCH() {}
void CHECKFORMATCH() {}
void SUBSEARCH() {}
void PRINTIT() {}
void HELP() {}
void PLAINBOX() {}
}  // namespace commands
