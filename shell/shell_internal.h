// The shell's procedures, shared by its files: the publication index, the chapter menu,
// opening a chapter and the orderly end.
#pragma once

namespace shell {

// The publication index and the chapter menu.
void GETCFG();
void ADDCFG();
void LENGTHEN();
[[noreturn]] void EXITPROC();
void MAINMENU();
void CHECKFILE();
void FIRSTINFO();
// Closes INFILE by the closing rule: whatever is open, and a failure dropped.
void close_infile();

}  // namespace shell
