// The printer through the CUPS print service.
#pragma once

#include <memory>

#include "platform/device.h"

namespace platform {

// The user's default CUPS destination, one raw job per print.
std::unique_ptr<Printer> make_cups_printer();

}  // namespace platform
