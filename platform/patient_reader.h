// A reader that does not wait for ever: a file that looks regular but never answers (a
// link to /proc/kmsg, a hung network mount) is given up after a time limit.
#pragma once

#include <memory>
#include <string>

#include "platform/device.h"

namespace platform {

// Reads `inner` on a thread of its own, each read waiting at most limit_ms for its bytes.
// A read that takes longer is given up: it and every later one return -1 and `stuck` is
// set; the thread is left to its blocked read, which the program's end ends.
std::unique_ptr<Reader> patient_reader(std::unique_ptr<Reader> inner, unsigned limit_ms, bool& stuck);

// Whether reading the file at path may block for ever: it is not on a local disk's file
// system but on /proc, /sys, a network or a FUSE mount (or its file system is unknown).
// Files on a local disk answer, and are read without the patient reader's hand-over.
bool may_not_answer(const std::string& path);

}  // namespace platform
