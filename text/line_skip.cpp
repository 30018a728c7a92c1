// Skipping lines of a text file by counting their ends a block at a time, as End and the
// slides do; and, for the search, skipping to the first line that may hold a text (in a
// UTF-8 file, a line the needle's block filter stops in).
#include <algorithm>
#include <cstring>

#include "platform/byte_scan.h"
#include "text/text_encoding.h"
#include "text/textfile.h"
#include "text/textfile_internal.h"
#include "text/unicode_search.h"

namespace text {

using namespace text_block;
using platform::ByteScanWay;
using platform::kLfRun;
using platform::kLineGroup;

namespace {

// A group's line ends: by its LFs alone while the block has shown no CR or Ctrl-Z (plain),
// the full way from the first group that holds one.
inline int64_t count_group(const char* p, bool& plain, const ByteScanWay& way) {
    if (plain) {
        const int64_t n = way.count_lf(p);
        if (n >= 0) return n;
        plain = false;
    }
    return way.count_ends(p);
}

// Whether b[i] is the last byte of a line end; b[i + 1] must exist.
inline bool line_end_at(const char* b, size_t i) {
    return counted_end<unsigned>(b[i] == kLf, b[i] == kCr, b[i + 1] == kLf);
}

// The line ends in b[from, to); b[to] must exist and no Ctrl-Z stand among them.
int64_t ends_between(const char* b, size_t from, size_t to, const ByteScanWay& way) {
    int64_t n = 0;
    bool plain = true;
    for (; from + kLineGroup <= to; from += kLineGroup) n += count_group(b + from, plain, way);
    for (; from < to; ++from) n += line_end_at(b, from);
    return n;
}

// Skips up to n lines within the block (and the LF that may open the next one after a CR
// in its last place): returns how many were skipped. in_line tells whether bytes of a line
// not yet ended have been passed.
int64_t skip_in_block(TextFile& f, int64_t n, bool& in_line, const ByteScanWay& way) {
    int64_t done = 0;
    const char* const b = f.buf.get();
    const size_t end = f.end;
    size_t c = f.pos;
    const size_t entry = c;
    bool plain = true;
    // Long runs of LF line ends alone first, as long as the lines wanted lie beyond them.
    while (c + kLfRun < end) {
        const int64_t k = way.count_lf_run(b + c);
        if (k < 0) {
            plain = false;  // a CR or a Ctrl-Z: the full way from here
            break;
        }
        if (done + k >= n) break;  // the line wanted ends in this run: group by group below
        done += k;
        c += kLfRun;
    }
    // Whole groups, short of the block's last byte so that the byte after a group is
    // always in view.
    while (c + kLineGroup < end) {
        const int64_t k = count_group(b + c, plain, way);
        if (k < 0) break;  // a Ctrl-Z is among them: byte by byte below
        if (done + k >= n) {
            f.pos = c + way.after_end(b + c, n - done);
            in_line = false;
            return n;
        }
        done += k;
        c += kLineGroup;
    }
    if (c > entry) in_line = !line_end_at(b, c - 1);
    // The rest of the block byte by byte, up to a Ctrl-Z.
    bool cr_at_block_end = false;
    for (; c < end && !ends_file(b[c]); ++c) {
        if (c + 1 == end && b[c] == kCr) {
            cr_at_block_end = true;
            break;
        }
        if (c + 1 < end ? line_end_at(b, c) : b[c] == kLf) {
            in_line = false;
            if (++done == n) {
                f.pos = c + 1;
                return n;
            }
        } else {
            in_line = true;
        }
    }
    f.pos = c;
    if (cr_at_block_end) {
        // Its LF, if any, opens the next block: the general road takes both.
        skip_line(f);
        ++done;
        in_line = false;
    }
    return done;
}

// Whether the text stands across the start of the block: its first k letters at the end
// of the previous block, the rest at the start of this one.
bool straddles(const TextFile& f, const TextFilter& t) {
    const size_t have = f.end - f.block_start;
    if (t.needle) {
        // The previous block's tail and the start of this one, searched as one.
        const Utf8Needle& n = *t.needle;
        if (n.reach + static_cast<size_t>(n.main_len) > kTailKept) return true;
        char joined[2 * kTailKept];
        const size_t head = std::min(have, kTailKept);
        std::memcpy(joined, f.tail, f.tail_len);
        std::memcpy(joined + f.tail_len, f.buf.get() + f.block_start, head);
        return find_candidate(joined, 0, f.tail_len + head, n) != kNoPlace;
    }
    for (int k = 1; k < t.len && static_cast<size_t>(k) <= f.tail_len; ++k) {
        const size_t rest = static_cast<size_t>(t.len - k);
        if (rest <= have && text_stands_at(f.tail + f.tail_len - k, t.text, k) &&
            text_stands_at(f.buf.get() + f.block_start, t.text + k, static_cast<int>(rest)))
            return true;
    }
    return false;
}

// The place of the next text in the block at or after pos (pos itself for one that began
// in the previous block), or kNone; cached per block.
size_t next_text(TextFile& f, const TextFilter& t) {
    size_t& cached = f.next_candidate;
    if (cached == kNone) return kNone;
    if (cached != kUnknown && cached >= f.pos) return cached;
    if (f.pos == f.block_start && f.tail_len > 0 && straddles(f, t))
        cached = f.pos;
    else
        cached =
            t.needle ? find_candidate(f.buf.get(), f.pos, f.end, *t.needle) : find_text(f.buf.get(), f.pos, f.end, t);
    if (cached == kNoPlace) cached = kNone;
    // A tab before it may give the blanks of the text: its line is a candidate too.
    if (t.tab_blank) {
        const size_t until = cached == kNone ? f.end : cached;
        const size_t tab = f.pos + platform::byte_scan().find_byte(f.buf.get() + f.pos, until - f.pos, '\t');
        if (tab < until) cached = tab;
    }
    // Nothing after a Ctrl-Z is in the file.
    if (cached != kNone && next_sub(f) < cached) cached = kNone;
    return cached;
}

}  // namespace

int64_t skip_lines(TextFile& f, int64_t n) { return skip_lines(f, n, platform::byte_scan()); }

int64_t skip_lines(TextFile& f, int64_t n, const ByteScanWay& way) {
    int64_t done = 0;
    bool in_line = false;  // bytes of a line not yet ended have been passed
    while (done < n) {
        if (at_end(f)) {
            // The physical end or a Ctrl-Z: a line begun before it is a line all the same.
            if (in_line) ++done;
            break;
        }
        done += skip_in_block(f, n - done, in_line, way);
    }
    return done;
}

int64_t skip_lines_until(TextFile& f, int64_t n, const TextFilter& filter, bool& found) {
    const ByteScanWay& way = platform::byte_scan();
    found = false;
    int64_t done = 0;
    bool in_line = false;
    while (done < n) {
        if (at_end(f)) {
            if (in_line) ++done;
            break;
        }
        const size_t at = next_text(f, filter);
        if (at == kNone) {
            done += skip_in_block(f, n - done, in_line, way);
            continue;
        }
        const int64_t before = ends_between(f.buf.get(), f.pos, at, way);
        if (done + before >= n) return done + skip_in_block(f, n - done, in_line, way);
        found = true;
        return done + before;
    }
    return done;
}

}  // namespace text
