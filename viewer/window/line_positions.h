// Where known lines of the open chapter begin in its file, for the line window's slides:
// the window starts the slides recorded, End's count of the chapter's rest (its line ends
// per block), and the window starts that a skip from that count passed. One question is
// asked of them: where to read from to reach a line.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "text/line_index.h"
#include "text/textfile.h"

namespace viewer {

class LinePositions {
public:
    // The chapter is read from its start anew: only its first line's start, offset 0, is known.
    void restart();
    // Line lines_before + 1, a window start (lines_before a multiple of kStep), begins at
    // offset. A start that differs from the one known means the file changed: the starts
    // known after it and End's count are forgotten.
    void note_window_start(int64_t lines_before, uint64_t offset);
    // End's count of the chapter's rest, which began at a line start; the window starts
    // found from an earlier count are forgotten.
    void take_count(text::LineIndex count);

    // The offset of line lines_before + 1 if it is a known window start.
    std::optional<uint64_t> window_start(int64_t lines_before) const;
    // Whether reaching line lines_before + 1 reads at most a window's lines and a block of
    // End's count: its start is known, or End's count holds it.
    bool near(int64_t lines_before) const;
    // Positions f before line lines_before + 1 from the nearest place known at or before
    // it: a known start, or a block of End's count, from which the skip goes a window at
    // a time and keeps the window starts it passes. seek_start(offset) takes f to a known
    // start (the caller's seek, which may go on through another reader when f refuses).
    // False when nothing known before the line can be sought: the caller reads from the
    // chapter's start.
    bool position(text::TextFile& f, int64_t lines_before, bool (*seek_start)(uint64_t offset));

    // The window starts the slides recorded, window j at place j (for tests).
    const std::deque<uint64_t>& window_starts() const { return slid_; }

private:
    bool count_reaches(int64_t lines_before) const;
    bool skip_from_count(text::TextFile& f, int64_t lines_before);

    // Offsets of the window starts 1 + kStep * j, j = 0, 1, ..., recorded as the window
    // slides forward. A deque grows without copying, so a long chapter's offsets never
    // stand twice in memory.
    std::deque<uint64_t> slid_;
    // End's threads' count past the recorded starts; empty when End walked alone.
    text::LineIndex count_;
    // Offsets of the window starts 1 + kStep * j, j = found_from_.., that the last skip
    // from a block of count_ passed.
    int64_t found_from_ = 0;
    std::vector<uint64_t> found_;
};

}  // namespace viewer
