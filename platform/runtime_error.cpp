// The run-time error halt and the program's end, both through the device.
#include "platform/runtime_error.h"

#include <cstdio>

#include "platform/device.h"

namespace platform {

std::string halt_report(int number, uint32_t place) {
    char text[64];
    // The halves of place print separately: number 2 at 0x00123456 gives 002 at 0012:3456.
    std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\n", number & 0xffff, (place >> 16) & 0xffff,
                  place & 0xffff);
    return text;
}

void runtime_error_halt(int number, uint32_t place) {
    // The device gets only the low byte, the report sixteen bits: 258 ends with code 2 but prints
    // 258.
    device().end_program(number & 0xff, halt_report(number, place));
    __builtin_unreachable();
}

void end_program(int code) {
    device().end_program(code, std::string());
    // Were the device's end_program to return, behaviour would be undefined, here and in the halt
    // above.
    __builtin_unreachable();
}

}  // namespace platform
