// The main program: start-up, the outer loop of chapter menus, and the orderly end.
#pragma once

namespace shell {

// The shell's own state.
struct ShellState {
    int exit_code;  // what EXITPROC ends the program with: 1 once the index could not be opened (CHECKFILE)
};
extern ShellState shell_state;

// Sets the start values, reads the publication index and runs the outer loop; never
// returns (the program ends through the device).
[[noreturn]] void main_program();

}  // namespace shell
