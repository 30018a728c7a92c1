// The checker's pass over a chapter: 64 bytes at a time, a mask of the codes below 32 says
// where anything but plain text stands, so a line of text costs a few instructions.
#include "text/line_scan.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/byte_scan.h"
#include "platform/utf8.h"

namespace text {

namespace {

using namespace platform::line_end;
using platform::LowCodes;
namespace bytes = platform::bytes::base;

constexpr char TAB = 9;
constexpr size_t kChunk = 64;

void note(LineFinding& f, int64_t line, uint8_t code) {
    if (f.last_line == line) return;
    if (f.lines++ == 0) {
        f.first_line = line;
        f.first_code = code;
    }
    f.last_line = line;
}

// Counts what is left of the file after the first Ctrl-Z, which stands at f.pos.
uint64_t bytes_after(TextFile& f) {
    uint64_t n = f.end - f.pos - 1;
    for (;;) {
        f.pos = f.end;
        if (at_end(f) && f.pos >= f.end) return n;
        n += f.end - f.pos;
    }
}

// How the line being read in a UTF-8 file is measured: while it is plain ASCII by the
// scan's own count; from its first byte past ASCII on by the reader's decoding of it
// (Utf8Line, as the viewer reads it); not at all once it is known to be cut, or to fit
// (no character past ASCII takes more cells than bytes, nor more than three times its
// bytes in the shown text, so a short line without a tab fits).
enum class LineState : uint8_t { kCounting, kMeasuring, kCut, kFits };

// What a block's scan hands on to the next block.
struct Progress {
    int64_t cells = 0;       // cells of the current line so far, while it is counted
    bool in_line = false;    // bytes of a line not yet ended have been passed
    bool after_cr = false;   // a CR ended the block: an LF opening the next belongs to it
    bool high_seen = false;  // the first byte of 128 or above has been noted
    char last_byte = 0;      // the last byte of the block before
    LineState state = LineState::kCounting;
    size_t measured_to = 0;        // in the block: the current line's bytes before it are measured
    Utf8Line line;                 // the measure of a line past ASCII
    std::unique_ptr<char[]> room;  // what it stores, never read
    int room_bytes = 0;
    uint8_t cut_char[4] = {};  // the start of a character the block's end cut, to be looked at
    int cut_len = 0, cut_need = 0;
    int64_t cut_line = 0;
    // Sequences of a UTF-8 file found to be shown, by their bytes, where a hash of them
    // places them: a text repeats few characters, which are then not decoded again.
    uint32_t shown[512] = {};
};

int sequence_length(uint8_t lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

// The character a lead byte at p begins, of the n bytes there, noted when no glyph is
// drawn for it; a sequence that is not UTF-8 or is cut at n is not a character.
void note_char(const uint8_t* p, size_t n, int64_t line, Progress& pr, LineScan& out) {
    const size_t len = static_cast<size_t>(sequence_length(p[0]));
    if (len > n) return;
    uint32_t bytes = 0;
    if (n >= 4) {
        std::memcpy(&bytes, p, 4);  // one load, then the bytes past the sequence are dropped
        if (len < 4) bytes &= (uint32_t{1} << (8 * len)) - 1;
    } else {
        std::memcpy(&bytes, p, len);
    }
    uint32_t& known = pr.shown[(bytes * 0x9E3779B1u) >> 23];
    if (known == bytes) return;
    const platform::utf8::Step step = platform::utf8::decode(p, len);
    if (step.kind != platform::utf8::Step::kChar) return;
    const char32_t u = step.u;
    if (!unshown_kind(u)) {
        known = bytes;
        return;
    }
    if (out.unshown.lines == 0) out.first_unshown = static_cast<char32_t>(u);
    note(out.unshown, line, 0);
}

// A lead byte at b[at], before the block's end: its character is looked at now, or, when
// the end cuts it, once the next block brings the rest.
void look_at_char(const char* b, size_t at, size_t end, int64_t line, Progress& pr, LineScan& out) {
    const auto* p = reinterpret_cast<const uint8_t*>(b + at);
    const int len = sequence_length(p[0]);
    if (static_cast<size_t>(len) <= end - at) return note_char(p, end - at, line, pr, out);
    pr.cut_len = static_cast<int>(end - at);
    pr.cut_need = len;
    pr.cut_line = line;
    std::memcpy(pr.cut_char, p, static_cast<size_t>(pr.cut_len));
}

// The rest of a cut character from the block's start: its continuation bytes, as many as
// it needs or as the block has (a short read may bring fewer); looked at once whole or
// once a byte that cannot continue it comes.
void finish_cut_char(const char* b, size_t c, size_t end, Progress& pr, LineScan& out) {
    for (; pr.cut_len < pr.cut_need && c < end; ++c) {
        const auto x = static_cast<uint8_t>(b[c]);
        if ((x & 0xC0) != 0x80) break;
        pr.cut_char[pr.cut_len++] = x;
    }
    if (pr.cut_len < pr.cut_need && c == end) return;
    note_char(pr.cut_char, static_cast<size_t>(pr.cut_len), pr.cut_line, pr, out);
    pr.cut_len = 0;
}

// Where the line at b[from] stops in the block: at its end, a Ctrl-Z, or the block's end.
size_t line_stop(const char* b, size_t from, size_t end) {
    return from + platform::byte_scan().find_stop(b + from, end - from);
}

// Gives the measure the current line's bytes from b[from] up to its stop in the block,
// unless it is cut already.
void measure_on(const char* b, size_t from, size_t stop, Progress& pr) {
    if (pr.state == LineState::kMeasuring && !pr.line.cut()) pr.line.feed(b + from, stop - from);
    pr.measured_to = stop;
}

// The line's first byte past ASCII stands at b[at], before the block's end, after the
// line's first `cells` cells, the last of them `before` (when in_line, the line holds
// bytes before it): from here on the reader's decoding measures the line.
void start_measure(const char* b, size_t at, size_t end, int64_t cells, bool in_line, char before, int64_t width,
                   Progress& pr) {
    const size_t stop = line_stop(b, at, end);
    if (cells > width) {
        pr.state = LineState::kCut;
    } else if (stop < end && cells + static_cast<int64_t>(stop - at) <= width && 3 * width <= pr.room_bytes &&
               !std::memchr(b + at, TAB, stop - at)) {
        pr.state = LineState::kFits;  // the usual short line
        pr.measured_to = stop;
        return;
    } else {
        pr.state = LineState::kMeasuring;
        // A character before that a mark may join is given again, so that the mark joins
        // it as in the viewer; a tab or a control code before joins nothing.
        const auto x = static_cast<uint8_t>(before);
        const bool joinable = in_line && x >= 0x20 && x < 0x7F;
        pr.line.start_after(pr.room.get(), static_cast<int>(width), pr.room_bytes, static_cast<int>(cells) - joinable);
        if (joinable) pr.line.feed(&before, 1);
    }
    measure_on(b, at, stop, pr);
}

// Whether the line just ended is cut, and why, by its measure.
void judge_line(int64_t cells, int64_t width, int64_t line, Progress& pr, LineScan& out) {
    switch (pr.state) {
        case LineState::kCounting:
            if (cells > width) note(out.long_lines, line, 0);
            break;
        case LineState::kCut: note(out.long_lines, line, 0); break;
        case LineState::kFits: break;
        case LineState::kMeasuring:
            pr.line.finish();
            // A grapheme refused for its cells leaves at most one cell free; with more,
            // the room for the line's bytes was full.
            if (pr.line.cut()) note(pr.line.cells() >= width - 1 ? out.long_lines : out.crowded, line, 0);
            break;
    }
    pr.state = LineState::kCounting;
}

// How a mode of scan_block measures: a byte a cell and tabs as one (CP437), tabs to the
// next multiple of 8 (Unix text), and UTF-8 as the reader shows it.
enum class Mode : uint8_t { kCp437, kUnixText, kUtf8 };

// Scans b[c, end), one block; returns where a Ctrl-Z stands, or end. Line counts and
// findings go to out, the state at the block's end to pr.
template <Mode kMode>
size_t scan_block(const char* b, size_t c, const size_t end, const uint64_t base, const int64_t width, Progress& pr,
                  LineScan& out) {
    constexpr bool kUtf8 = kMode == Mode::kUtf8, kTabsExpand = kMode != Mode::kCp437;
    const size_t first = c;
    int64_t cells = pr.cells, lines = out.lines;
    bool in_line = pr.in_line;
    size_t skip = pr.after_cr && takes_next(kCr, b[c]) ? 1 : 0;  // bytes of the next chunk already taken
    pr.after_cr = false;
    if constexpr (kUtf8) {
        if (pr.cut_len) finish_cut_char(b, c, end, pr, out);
        pr.measured_to = c;
        if (pr.state != LineState::kCounting) measure_on(b, c + skip, line_stop(b, c + skip, end), pr);
    }
    auto end_line = [&] {
        ++lines;
        if constexpr (kUtf8)
            judge_line(cells, width, lines, pr, out);
        else if (cells > width)
            note(out.long_lines, lines, 0);
        cells = 0;
        in_line = false;
    };
    // One chunk of n bytes at p (b + c, or a padded copy of the block's last bytes);
    // false at a Ctrl-Z, whose place is then left in c.
    auto chunk = [&](const char* p, size_t n) __attribute__((always_inline)) {
        const LowCodes codes = bytes::low_codes(p);
        // A chunk of ASCII, most of every chunk in most files, has no lead or continuation
        // byte: its one test of the high bits spares looking for them.
        const uint64_t all_high = bytes::high_bytes(p);
        // Until the first byte of 128 or above is found, a chunk holding one takes the
        // byte-by-byte road below, which knows the line that byte stands in.
        const uint64_t high = pr.high_seen ? 0 : all_high;
        // A UTF-8 file's characters beyond ASCII are each looked at, and the first byte
        // past ASCII of a line not yet measured starts its measure.
        const uint64_t leads = kUtf8 && all_high ? bytes::lead_bytes(p) : 0;
        uint64_t start = 0;
        if (kUtf8 && all_high) {
            const size_t measured = pr.state == LineState::kCounting ? 0 : std::min(pr.measured_to - c, n);
            start = all_high & ~(measured >= 64 ? ~uint64_t{0} : (uint64_t{1} << measured) - 1);
        }
        if (!high && !leads && !start && codes.low == 0) {
            cells += static_cast<int64_t>(n);
            in_line = true;
            return true;
        }
        // Only line ends, none of them a CR whose LF may be in the next chunk: lines
        // inside the chunk are shorter than 64 bytes, so only the first can be long.
        if (!high && !leads && !start && skip == 0 && (!kUtf8 || pr.state == LineState::kCounting) &&
            (codes.low & ~(codes.lf | codes.cr)) == 0 && !((codes.cr >> (n - 1)) & 1)) {
            const uint64_t ends = counted_end<uint64_t>(codes.lf, codes.cr, codes.lf >> 1);
            const size_t first_end = static_cast<size_t>(__builtin_ctzll(ends));
            const size_t last_end = 63 - static_cast<size_t>(__builtin_clzll(ends));
            int64_t first_cells = cells + static_cast<int64_t>(first_end);
            if (first_end > 0 && ((codes.cr >> (first_end - 1)) & 1)) --first_cells;  // the CR of CR LF
            if (first_cells > width) note(out.long_lines, lines + 1, 0);
            lines += platform::bytes::ones(ends);
            cells = static_cast<int64_t>(n - (last_end + 1));
            in_line = last_end + 1 < n;
            return true;
        }
        uint64_t special = codes.low | leads | start | (high & (~high + 1));  // the first byte of 128 or above too
        size_t from = skip;  // the first byte of the chunk not yet counted
        skip = 0;
        while (special) {
            const size_t i = static_cast<size_t>(__builtin_ctzll(special));
            special &= special - 1;
            if (i < from) continue;  // the LF of a CR LF
            if (i > from) {
                cells += static_cast<int64_t>(i - from);
                in_line = true;
            }
            from = i + 1;
            const char ch = p[i];
            if (ch == kLf) {
                end_line();
            } else if (ch == kCr) {
                end_line();
                if (c + i + 1 == end)
                    pr.after_cr = true;
                else if (takes_next(ch, b[c + i + 1]))
                    from = i + 2;
            } else if (ends_file(ch)) {
                out.ctrl_z_line = lines + 1;
                if (in_line) end_line();
                c += i;
                return false;
            } else if (static_cast<uint8_t>(ch) >= 0x80) {
                if (kUtf8 && static_cast<uint8_t>(ch) >= 0xC0) look_at_char(b, c + i, end, lines + 1, pr, out);
                if (kUtf8 && pr.state == LineState::kCounting) {
                    const char before = i > 0 ? p[i - 1] : c > first ? b[c - 1] : pr.last_byte;
                    start_measure(b, c + i, end, cells, in_line, before, width, pr);
                    // The bytes of the line now measured need no look but their characters'.
                    const size_t measured = std::min(pr.measured_to - c, n);
                    special &= ~(all_high & ~leads & (measured >= 64 ? ~uint64_t{0} : (uint64_t{1} << measured) - 1));
                }
                in_line = true;
                if (pr.high_seen) {
                    if (!kUtf8) ++cells;
                    continue;
                }
                pr.high_seen = true;
                out.first_high_line = lines + 1;
                out.first_high_offset = base + c + i;
                out.first_high_len = static_cast<int>(std::min<size_t>(sizeof out.first_high, end - (c + i)));
                std::memcpy(out.first_high, b + c + i, static_cast<size_t>(out.first_high_len));
                if (!kUtf8) ++cells;
            } else if (ch == TAB && kTabsExpand) {
                // A modern file's tab reaches the next multiple of 8 columns.
                note(out.tabs, lines + 1, TAB);
                cells = (cells / kTabStop + 1) * int64_t{kTabStop};
                in_line = true;
            } else {
                note(ch == TAB ? out.tabs : out.controls, lines + 1, static_cast<uint8_t>(ch));
                ++cells;
                in_line = true;
            }
        }
        if (from < n) {
            cells += static_cast<int64_t>(n - from);
            in_line = true;
        } else if (from > n) {
            skip = from - n;
        }
        return true;
    };
    // Runs of chunks of plain text and line ends go to the byte primitives' widest way;
    // after a chunk that is not plain a few go the way above before the next try, more
    // after each try that passes nothing, so that text whose every chunk holds a tab or a
    // character past ASCII pays for few tries.
    constexpr size_t kRetry = 8 * kChunk, kMaxRetry = 128 * kChunk;
    const auto plain_lines = platform::byte_scan().plain_lines;
    size_t next_try = c, retry = kRetry;
    bool go_on = true;
    while (c + kChunk <= end) {
        if (skip == 0 && c >= next_try && width >= static_cast<int64_t>(kChunk) &&
            (!kUtf8 || pr.state == LineState::kCounting)) {
            platform::PlainLines r{cells, lines, out.long_lines.lines, out.long_lines.first_line,
                                   out.long_lines.last_line};
            const size_t k = plain_lines(b + c, end - c, width, kUtf8 || !pr.high_seen, r);
            if (k > 0) {
                cells = r.cells;
                lines = r.lines;
                out.long_lines.lines = r.long_lines;
                out.long_lines.first_line = r.first_long;
                out.long_lines.last_line = r.last_long;
                in_line = cells > 0;  // a chunk without a line end leaves 64 cells or more
                c += k;
                retry = kRetry;
                if (c + kChunk > end) break;
            } else {
                retry = std::min(2 * retry, kMaxRetry);
            }
            next_try = c + retry;
        }
        if (!(go_on = chunk(b + c, kChunk))) break;
        c += kChunk;
    }
    if (go_on && c < end) {
        // The block's last bytes, padded with plain text.
        char tail[kChunk];
        std::memset(tail, 'a', kChunk);
        std::memcpy(tail, b + c, end - c);
        go_on = chunk(tail, end - c);
    }
    pr.cells = cells;
    pr.in_line = in_line;
    if (end > first) pr.last_byte = b[end - 1];
    out.lines = lines;
    return go_on ? end : c;
}

}  // namespace

void scan_lines(TextFile& f, int64_t width, int64_t line_bytes, Encoding encoding, LineScan& out) {
    out = {};
    auto pr = std::make_unique<Progress>();
    if (encoding == Encoding::kUtf8) {
        pr->room_bytes = static_cast<int>(line_bytes);
        pr->room = std::make_unique<char[]>(static_cast<size_t>(line_bytes) + 16);
    }
    // at_end also stops at a Ctrl-Z, which is in the block still.
    while (!at_end(f) || f.pos < f.end) {
        const char* const b = f.buf.get();
        const size_t z = encoding == Encoding::kUtf8
                             ? scan_block<Mode::kUtf8>(b, f.pos, f.end, f.block_offset, width, *pr, out)
                         : encoding == Encoding::kUnixText
                             ? scan_block<Mode::kUnixText>(b, f.pos, f.end, f.block_offset, width, *pr, out)
                             : scan_block<Mode::kCp437>(b, f.pos, f.end, f.block_offset, width, *pr, out);
        if (z < f.end) {
            f.pos = z;
            out.bytes_after_z = bytes_after(f);
            return;
        }
        f.pos = f.end;
    }
    if (pr->in_line) {
        ++out.lines;
        if (encoding == Encoding::kUtf8)
            judge_line(pr->cells, width, out.lines, *pr, out);
        else if (pr->cells > width)
            note(out.long_lines, out.lines, 0);
    }
}

const char* unshown_kind(char32_t u) {
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(u))) {
        case UTF8PROC_CATEGORY_CN: return "unassigned";
        case UTF8PROC_CATEGORY_CO: return "private use";
        case UTF8PROC_CATEGORY_CC: return "control";
        default: return nullptr;
    }
}

StartKind kind_of_start(const char* p, size_t n) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) return StartKind::kUtf16;
    size_t nul_even = 0, nul_odd = 0, controls = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = b[i];
        if (c == 0) ++(i % 2 ? nul_odd : nul_even);
        if (c < 32 && c != TAB && !is_stop(static_cast<char>(c)) && c != 12 && c != 27) ++controls;
    }
    // Latin text in UTF-16 has a NUL in nearly every other byte and almost none between.
    const size_t pairs = n / 2;
    if (pairs >= 2 && std::max(nul_even, nul_odd) * 4 >= pairs * 3 && std::min(nul_even, nul_odd) * 8 <= pairs)
        return StartKind::kUtf16;
    if (nul_even + nul_odd) return StartKind::kNulBytes;
    if (controls * 4 > n) return StartKind::kControlBytes;
    return StartKind::kText;
}

}  // namespace text
