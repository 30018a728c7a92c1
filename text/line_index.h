// End's count of a long chapter's line ends, shared among threads that read the file at
// offsets, and the index it leaves: the line ends before each block, from which the place
// after any counted line end is found by reading one block.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device.h"
#include "text/textfile.h"

namespace text {

// How the count is shared out: from the processor count; tests shrink the sizes so that
// block and segment boundaries fall among a few lines.
struct LineIndexPlan {
    unsigned threads;         // threads reading, the caller's among them; below 2 none is used
    uint64_t min_bytes;       // a shorter remainder is left to the walk of one thread
    uint64_t block;           // bytes per read and per index entry: a multiple of 4096
    uint64_t segment_blocks;  // blocks a thread takes at a time
};
LineIndexPlan& line_index_plan();
// The plan this processor gets.
LineIndexPlan default_line_index_plan();

// Line ends counted from a line start to the file's end or its first Ctrl-Z, a line end
// counted at its last byte (every LF, every CR that no LF follows), as skip_lines does.
struct LineIndex {
    uint64_t start = 0;        // the offset counting began at: a line start
    int64_t lines_before = 0;  // the chapter's lines before start (the caller's to set)
    uint64_t block = 0;        // block i > 0 starts at (start / block + i) * block
    // ends_before[i]: the line ends before block i; the last entry counts them all.
    std::vector<int64_t> ends_before;
    int64_t ends() const { return ends_before.empty() ? 0 : ends_before.back(); }
    bool empty() const { return ends_before.empty(); }
};

// Counts the line ends of r from start with plan.threads threads. False, with out empty,
// when the reader cannot read at offsets or its size is unknown, or a read fails or comes
// up short of the size: the caller then walks on as one thread would.
bool count_line_ends(platform::Reader& r, uint64_t start, const LineIndexPlan& plan, LineIndex& out);

// Positions f just after the k-th line end counted (0: at start), by a seek to the block
// it lies in and a skip; false if the seek fails or the lines are no longer there.
bool seek_after_line_end(TextFile& f, const LineIndex& index, int64_t k);

}  // namespace text
