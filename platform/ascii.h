// Letter case of the ASCII letters, written once: the keys, the search, file names and
// the index all fold case this way, and no other byte changes.
#pragma once

#include <cstdint>

namespace platform {

constexpr bool is_lower(uint8_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_upper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
// Written without a branch, so that a loop of it becomes vector instructions.
constexpr uint8_t upcase(uint8_t c) { return static_cast<uint8_t>(c - (static_cast<uint8_t>(c - 'a') < 26 ? 32 : 0)); }
constexpr uint8_t downcase(uint8_t c) { return is_upper(c) ? static_cast<uint8_t>(c + 32) : c; }
// The same letter in the other case; any other byte itself.
constexpr uint8_t other_case(uint8_t c) { return is_lower(c) ? upcase(c) : downcase(c); }

}  // namespace platform
