// The checker's pass over a chapter: 64 bytes at a time, a mask of the codes below 32 says
// where anything but plain text stands, so a line of text costs a few instructions.
#include "text/line_scan.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>

#include "platform/byte_scan.h"
#include "platform/utf8.h"

namespace text {

namespace {

using namespace platform::line_end;
using platform::LowCodes;
namespace bytes = platform::bytes::base;

constexpr char TAB = 9;
constexpr size_t kChunk = 64;

// The cells of bytes a up to, not including, b of a chunk (a <= b <= 64), cont marking
// the bytes that add none. Most text has none, and then no bit is counted.
inline int64_t cells_between(uint64_t cont, size_t a, size_t b) {
    const int64_t n = static_cast<int64_t>(b - a);
    if (cont == 0 || n == 0) return n;
    const uint64_t below_b = b >= 64 ? ~uint64_t{0} : (uint64_t{1} << b) - 1;
    return n - platform::bytes::ones(cont & below_b & ~((uint64_t{1} << a) - 1));
}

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

// What a block's scan hands on to the next block.
struct Progress {
    int64_t cells;   // cells of the current line so far
    bool in_line;    // bytes of a line not yet ended have been passed
    bool after_cr;   // a CR ended the block: an LF opening the next belongs to it
    bool high_seen;  // the first byte of 128 or above has been noted
    // Sequences of a UTF-8 file found to be shown, by their bytes, where a hash of them
    // places them: a text repeats few characters, which are then not decoded again.
    uint32_t shown[512];
};

// The character a lead byte at p begins, of the n bytes there, noted when no glyph is
// drawn for it; a sequence that is not UTF-8 or is cut at n is not a character.
void note_char(const char* p, size_t n, int64_t line, Progress& pr, LineScan& out) {
    const auto lead = static_cast<uint8_t>(p[0]);
    const size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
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
    const platform::utf8::Step step = platform::utf8::decode(reinterpret_cast<const uint8_t*>(p), len);
    if (step.kind != platform::utf8::Step::kChar) return;
    const char32_t u = step.u;
    if (!unshown_kind(u)) {
        known = bytes;
        return;
    }
    if (out.unshown.lines == 0) out.first_unshown = static_cast<char32_t>(u);
    note(out.unshown, line, 0);
}

// Scans b[c, end), one block; returns where a Ctrl-Z stands, or end. Line counts and
// findings go to out, the state at the block's end to pr.
template <bool kUtf8>
size_t scan_block(const char* b, size_t c, const size_t end, const uint64_t base, const int64_t width, Progress& pr,
                  LineScan& out) {
    int64_t cells = pr.cells, lines = out.lines;
    bool in_line = pr.in_line;
    size_t skip = pr.after_cr && takes_next(kCr, b[c]) ? 1 : 0;  // bytes of the next chunk already taken
    pr.after_cr = false;
    auto end_line = [&] {
        ++lines;
        if (cells > width) note(out.long_lines, lines, 0);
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
        const uint64_t cont = kUtf8 && all_high ? bytes::continuation_bytes(p) : 0;
        // Until the first byte of 128 or above is found, a chunk holding one takes the
        // byte-by-byte road below, which knows the line that byte stands in.
        const uint64_t high = pr.high_seen ? 0 : all_high;
        // A UTF-8 file's characters beyond ASCII are each looked at.
        const uint64_t leads = kUtf8 && all_high ? bytes::lead_bytes(p) : 0;
        if (!high && !leads && codes.low == 0) {
            cells += cells_between(cont, 0, n);
            in_line = true;
            return true;
        }
        // Only line ends, none of them a CR whose LF may be in the next chunk: lines
        // inside the chunk are shorter than 64 bytes, so only the first can be long.
        if (!high && !leads && skip == 0 && (codes.low & ~(codes.lf | codes.cr)) == 0 && !((codes.cr >> (n - 1)) & 1)) {
            const uint64_t ends = counted_end<uint64_t>(codes.lf, codes.cr, codes.lf >> 1);
            const size_t first = static_cast<size_t>(__builtin_ctzll(ends));
            const size_t last = 63 - static_cast<size_t>(__builtin_clzll(ends));
            int64_t first_cells = cells + cells_between(cont, 0, first);
            if (first > 0 && ((codes.cr >> (first - 1)) & 1)) --first_cells;  // the CR of CR LF
            if (first_cells > width) note(out.long_lines, lines + 1, 0);
            lines += platform::bytes::ones(ends);
            cells = cells_between(cont, last + 1, n);
            in_line = last + 1 < n;
            return true;
        }
        uint64_t special = codes.low | leads | (high & (~high + 1));  // the first byte of 128 or above too
        size_t from = skip;                                           // the first byte of the chunk not yet counted
        skip = 0;
        while (special) {
            const size_t i = static_cast<size_t>(__builtin_ctzll(special));
            special &= special - 1;
            if (i < from) continue;  // the LF of a CR LF
            if (i > from) {
                cells += cells_between(cont, from, i);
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
                if (kUtf8 && static_cast<uint8_t>(ch) >= 0xC0) note_char(b + c + i, end - (c + i), lines + 1, pr, out);
                if (pr.high_seen) {
                    ++cells;
                    in_line = true;
                    continue;
                }
                pr.high_seen = true;
                out.first_high_line = lines + 1;
                out.first_high_offset = base + c + i;
                out.first_high_len = static_cast<int>(std::min<size_t>(sizeof out.first_high, end - (c + i)));
                std::memcpy(out.first_high, b + c + i, static_cast<size_t>(out.first_high_len));
                if (!(kUtf8 && (ch & 0xC0) == 0x80)) ++cells;
                in_line = true;
            } else if (ch == TAB && kUtf8) {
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
            cells += cells_between(cont, from, n);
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
        if (skip == 0 && c >= next_try && width >= static_cast<int64_t>(kChunk)) {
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
    out.lines = lines;
    return go_on ? end : c;
}

}  // namespace

void scan_lines(TextFile& f, int64_t width, bool utf8_cells, LineScan& out) {
    out = {};
    Progress pr{0, false, false, false, {}};
    // at_end also stops at a Ctrl-Z, which is in the block still.
    while (!at_end(f) || f.pos < f.end) {
        const char* const b = f.buf.get();
        const size_t z = utf8_cells ? scan_block<true>(b, f.pos, f.end, f.block_offset, width, pr, out)
                                    : scan_block<false>(b, f.pos, f.end, f.block_offset, width, pr, out);
        if (z < f.end) {
            f.pos = z;
            out.bytes_after_z = bytes_after(f);
            return;
        }
        f.pos = f.end;
    }
    if (pr.in_line) {
        ++out.lines;
        if (pr.cells > width) note(out.long_lines, out.lines, 0);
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
