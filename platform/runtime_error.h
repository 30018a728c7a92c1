// The run-time error halt after a failed input/output operation, and the program's end.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The halt follows when the last operation failed.
void io_check(uint32_t place);
[[noreturn]] void runtime_error_halt(int number, uint32_t place);
// The line the halt writes: "Runtime error NNN at SSSS:OOOO."
std::string halt_report(int number, uint32_t place);

[[noreturn]] void end_program(int code);

}  // namespace platform
