// What the text file's reading and its skipping share: the byte values of line ends, the
// block's search marks and the cached search for a byte in the block.
#pragma once

#include <cstddef>

#include "text/textfile.h"

namespace text::text_block {

constexpr size_t kNone = static_cast<size_t>(-1);     // none left in this block
constexpr size_t kUnknown = static_cast<size_t>(-2);  // not searched yet
constexpr char CR = 13, LF = 10, SUB = 26;

// The next position of byte c at or after f.pos in the block, or kNone; cached per byte.
size_t next_of(TextFile& f, size_t& cached, char c);

}  // namespace text::text_block
