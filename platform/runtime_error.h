// The run-time error halt and the program's end.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

[[noreturn]] void runtime_error_halt(int number, uint32_t place);
// The line the halt writes: "Runtime error NNN at SSSS:OOOO."
std::string halt_report(int number, uint32_t place);

[[noreturn]] void end_program(int code);

}  // namespace platform
