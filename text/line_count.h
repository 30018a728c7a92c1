// Counting line ends a group of bytes at a time, one way per instruction set; the widest
// way the processor has is chosen once, and tests can run every way it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace text {

// The bytes a counter looks at in one call.
constexpr size_t kLineGroup = 256;

// The line ends among the kLineGroup bytes at p, counted by their last byte (every LF, and
// every CR that no LF follows), or -1 when a Ctrl-Z is among them. The byte after the group
// must exist: it tells whether a CR in the last place is followed by LF.
using LineCounter = int64_t (*)(const char* p);

struct LineCountWay {
    const char* name;  // the instruction set, for test names
    LineCounter count;
    // The LFs among the kLineGroup bytes at p, or -1 when a CR or a Ctrl-Z is among them:
    // half the work of count, for the chapters whose lines end with LF alone.
    LineCounter count_lf;
    // The same over kLfRun bytes at once: one sum for the whole run, for the long stretches
    // a skip passes without stopping.
    LineCounter count_lf_run;
};

// The bytes count_lf_run looks at: few enough that no byte lane of a 16-byte vector
// counts past 255.
constexpr size_t kLfRun = 2048;

// Every way this processor can run, the narrowest first.
std::span<const LineCountWay> line_count_ways();
// The widest of them, chosen at the first call.
const LineCountWay& line_counter();

}  // namespace text
