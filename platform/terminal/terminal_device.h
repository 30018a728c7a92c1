// The terminal device: the program's Device on a real terminal.
#pragma once

#include <memory>
#include <string>

#include "platform/device.h"

namespace platform {

// The terminal through ncursesw. Fails (returns null, with a one-line reason) when
// standard input or output is not a terminal.
std::unique_ptr<Device> open_terminal_device(std::string& reason);

}  // namespace platform
