// The known line starts of the open chapter: a seek to the nearest, then a skip.
#include "viewer/window/line_positions.h"

#include <algorithm>

#include "viewer/window/window.h"

namespace viewer {

using namespace text;

void LinePositions::restart() {
    slid_.assign(1, 0);
    count_ = {};
    found_.clear();
}

void LinePositions::note_window_start(int64_t lines_before, uint64_t offset) {
    const auto j = static_cast<size_t>(lines_before / kStep);
    if (j < slid_.size()) {
        if (slid_[j] == offset) return;
        slid_.resize(j);
        // Counted in a file that has changed since.
        count_ = {};
        found_.clear();
    }
    if (j == slid_.size()) slid_.push_back(offset);
}

void LinePositions::take_count(LineIndex count) {
    count_ = std::move(count);
    found_.clear();
}

std::optional<uint64_t> LinePositions::window_start(int64_t lines_before) const {
    if (lines_before < 0 || lines_before % kStep != 0) return std::nullopt;
    const int64_t j = lines_before / kStep, f = j - found_from_;
    if (static_cast<size_t>(j) < slid_.size()) return slid_[static_cast<size_t>(j)];
    if (f >= 0 && static_cast<size_t>(f) < found_.size()) return found_[static_cast<size_t>(f)];
    return std::nullopt;
}

bool LinePositions::count_reaches(int64_t lines_before) const {
    return !count_.empty() && lines_before >= count_.lines_before;
}

bool LinePositions::near(int64_t lines_before) const {
    return lines_before == 0 || window_start(lines_before) ||
           (count_reaches(lines_before) && lines_before - count_.lines_before <= count_.ends());
}

// Skips from the block of the count that line lies in. To a window start the skip goes a
// window at a time, and the starts it passes are kept: the backward slides that follow
// seek straight to them.
bool LinePositions::skip_from_count(TextFile& f, int64_t lines_before) {
    const int64_t k = lines_before - count_.lines_before;
    if (lines_before % kStep != 0 || k <= 0 || k > count_.ends()) return seek_after_line_end(f, count_, k);
    const auto& e = count_.ends_before;
    const size_t block = static_cast<size_t>(std::lower_bound(e.begin(), e.end(), k) - e.begin()) - 1;
    // The first window start after the block's first line end, which a skip from the block reaches.
    const int64_t first = ((count_.lines_before + e[block]) / kStep + 1) * kStep;
    if (first >= lines_before) return seek_after_line_end(f, count_, k);
    if (!seek_after_line_end(f, count_, first - count_.lines_before)) return false;
    found_.clear();
    found_from_ = first / kStep;
    for (int64_t at = first; at < lines_before; at += kStep) {
        found_.push_back(tell(f));
        if (skip_lines(f, kStep) != kStep) {
            found_.clear();
            return false;
        }
    }
    found_.push_back(tell(f));
    return true;
}

bool LinePositions::position(TextFile& f, int64_t lines_before, bool (*seek_start)(uint64_t offset)) {
    if (const auto start = window_start(lines_before); start && seek_start(*start)) return true;
    if (count_reaches(lines_before) && skip_from_count(f, lines_before)) return true;
    // The last window start the slides recorded before the line, and a skip from it.
    if (slid_.empty()) return false;
    const auto j = std::min(slid_.size() - 1, static_cast<size_t>(std::max<int64_t>(lines_before, 0) / kStep));
    if (j == 0 || !seek_start(slid_[j])) return false;
    skip_lines(f, lines_before - static_cast<int64_t>(j) * kStep);
    return true;
}

}  // namespace viewer
