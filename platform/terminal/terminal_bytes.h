// Bytes for the terminal: terminfo strings as they are sent, and writing them whole.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Appends a terminfo string without its padding marks ($<5>); a missing one adds nothing.
void append_cap(std::string& s, const char* cap);
// The same for the terminal's string of that name ("sgr0").
void append_named_cap(std::string& s, const char* name);
// Whether the terminal has the string of that name.
bool has_cap(const char* name);

// Writes all n bytes, going on after interruptions; async-signal-safe.
void write_all(int fd, const char* p, size_t n);

}  // namespace platform
