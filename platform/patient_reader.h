// A reader that does not wait for ever: a file that looks regular but never answers (a
// link to /proc/kmsg, a hung network mount) is given up after a time limit.
#pragma once

#include <memory>

#include "platform/device.h"

namespace platform {

// Reads `inner` on a thread of its own, each read waiting at most limit_ms for its bytes.
// A read that takes longer is given up: it and every later one return -1 and `stuck` is
// set; the thread is left to its blocked read, which the program's end ends.
std::unique_ptr<Reader> patient_reader(std::unique_ptr<Reader> inner, unsigned limit_ms, bool& stuck);

}  // namespace platform
