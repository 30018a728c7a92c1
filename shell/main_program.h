// The main program: start-up, the outer loop of chapter menus, and the orderly end.
#pragma once

namespace shell {

// Sets the start values, reads the publication index and runs the outer loop; never
// returns (the program ends through the device).
[[noreturn]] void main_program();

}  // namespace shell
