// What the text file's reading and its skipping share: the block's search marks, the
// cached search for a Ctrl-Z in the block and the search for the next stop of a line.
#pragma once

#include <cstddef>

#include "text/textfile.h"

namespace text::text_block {

constexpr size_t kNone = static_cast<size_t>(-1);     // none left in this block
constexpr size_t kUnknown = static_cast<size_t>(-2);  // not searched yet
using namespace platform::line_end;

// The next Ctrl-Z at or after f.pos in the block, or kNone; cached per block.
size_t next_sub(TextFile& f);
// The next CR, LF or Ctrl-Z in b[from, end), or end.
inline size_t next_stop(const char* b, size_t from, size_t end) {
    return from + platform::byte_scan().find_stop(b + from, end - from);
}

}  // namespace text::text_block
