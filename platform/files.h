// Opening files for reading: a case-insensitive lookup among the regular files of a
// directory.
#pragma once

#include <memory>
#include <string>

#include "platform/device.h"

namespace platform {

// Result codes of a failed opening.
constexpr int kErrFileNotFound = 2;
constexpr int kErrAccessDenied = 5;

// Opens name among the entries of dir: an exact-case match wins, otherwise the first
// entry equal to it without regard to letter case. Only regular files open; an empty
// name or one containing '/' fails. Never blocks (a FIFO is refused, not opened).
std::unique_ptr<Reader> open_in_directory(const std::string& dir, const std::string& name, int& error);

// The entry of dir that name stands for when it is opened: the exact spelling if it exists,
// otherwise the first entry equal to it without regard to letter case; empty if none.
std::string entry_for(const std::string& dir, const std::string& name);

}  // namespace platform
