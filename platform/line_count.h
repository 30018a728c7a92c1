// Counting line ends a group of bytes at a time, one way per instruction set; the widest
// way the processor has is chosen once, and tests can run every way it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// The bytes a counter looks at in one call.
constexpr size_t kLineGroup = 256;

// The line ends among the kLineGroup bytes at p, counted by their last byte (every LF, and
// every CR that no LF follows), or -1 when a Ctrl-Z is among them. The byte after the group
// must exist: it tells whether a CR in the last place is followed by LF.
using LineCounter = int64_t (*)(const char* p);

struct LineCountWay {
    const char* name;   // the instruction set, for test names
    LineCounter count;
};

// Every way this processor can run, the narrowest first.
std::span<const LineCountWay> line_count_ways();
// The widest of them, chosen at the first call.
LineCounter line_counter();

}  // namespace platform
