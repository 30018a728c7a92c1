// What ends a line of text, written once: LF, CR LF or a CR alone ends a line, and the
// first Ctrl-Z ends the file. Reading, skipping, counting, the index's joins, printing's
// cut, the checker and the byte primitives' counters all take the rule from here.
#pragma once

namespace platform::line_end {

constexpr char kCr = 13, kLf = 10, kSub = 26;

// Whether c stops the bytes of a line: the first byte of a line end, or the file's end.
constexpr bool is_stop(char c) { return c == kCr || c == kLf || c == kSub; }

// Whether a stop byte ends the file rather than a line.
constexpr bool ends_file(char c) { return c == kSub; }

// A line end is counted at its last byte: every LF, and every CR that no LF follows.
// Given whether a byte is LF, whether it is CR and whether the byte after it is LF, this
// tells whether a line end is counted there. T is a flag (0 or 1), a vector of lane masks
// (all ones where it holds) or a bit mask of bytes (next_lf: the LF mask shifted down by
// one), so that every way of counting applies the same rule.
template <class T>
[[gnu::always_inline]] constexpr T counted_end(T lf, T cr, T next_lf) {
    return static_cast<T>(lf | (cr & ~next_lf));
}

// Whether the line end that a stop byte c begins takes the byte after it too (CR LF).
constexpr bool takes_next(char c, char next) { return c == kCr && next == kLf; }

}  // namespace platform::line_end
