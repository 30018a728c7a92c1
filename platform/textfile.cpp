// Text files read a block at a time over a Reader: reading a line finds its end with memchr,
// each of CR, LF and Ctrl-Z searched for once a block; skipping counts line ends a group at a time.
#include "platform/textfile.h"

#include <algorithm>
#include <cstring>

namespace platform {

IoState IO;

namespace {

constexpr size_t kBlock = 128 * 1024;
constexpr size_t kNone = static_cast<size_t>(-1);     // none left in this block
constexpr size_t kUnknown = static_cast<size_t>(-2);  // not searched yet
constexpr char CR = 13, LF = 10, SUB = 26;

void set_error(int number) {
    if (IO.result == 0) IO.result = number;
}

void reset_cache(TextFile& f) { f.next_cr = f.next_lf = f.next_sub = kUnknown; }

// Whether the n bytes at p are all ASCII other than the tab and Ctrl-Z.
bool plain_ascii(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<uint8_t>(p[i]);
        if (b >= 0x80 || b == 9 || b == SUB) return false;
    }
    return true;
}

// The encoding is decided once per binding (re-opening the same file keeps it), from the
// file's first kDetectionBlock bytes. While those hold only ASCII other than the tab, the
// two encodings give the same cells, so the decision waits for the first byte that tells
// them apart, or for the end of those bytes: a slow reader shows the first lines as soon
// as they come.

// Decides from the block in hand, read on to the end of the deciding bytes; everything
// before the block was plain ASCII, which does not change the outcome.
void settle_encoding(TextFile& f) {
    const uint64_t wanted = f.block_offset < kDetectionBlock ? kDetectionBlock - f.block_offset : 0;
    while (f.end < wanted && f.end < f.buf.size()) {
        // A failing read is left to the next block's read to meet and report, so that
        // the lines before it are read as they would be without this.
        const long n = f.reader->read(f.buf.data() + f.end, f.buf.size() - f.end);
        if (n <= 0) break;
        f.end += static_cast<size_t>(n);
    }
    const size_t deciding = static_cast<size_t>(std::min<uint64_t>(f.end, wanted));
    f.encoding = detect_encoding(f.buf.data(), deciding, f.block_offset == 0);
    f.encoding_known = true;
}

// A block just read: while the encoding is open, it is decided when the block holds a
// byte that tells the encodings apart (128 and up, a tab, a Ctrl-Z) within the deciding
// bytes, or reaches past them. A UTF-8 byte-order mark is passed over, also when the
// start is read again after a seek.
void new_block(TextFile& f) {
    if (!f.encoding_known) {
        const size_t deciding =
            f.block_offset < kDetectionBlock
                ? static_cast<size_t>(std::min<uint64_t>(f.end, kDetectionBlock - f.block_offset))
                : 0;
        const bool telling = deciding < f.end || f.block_offset >= kDetectionBlock ||
                             !plain_ascii(f.buf.data(), deciding);
        if (telling) settle_encoding(f);
    }
    if (f.block_offset != 0 || f.encoding != Encoding::kUtf8) return;
    while (f.end < kBomSize && f.end < f.buf.size()) {
        const long n = f.reader->read(f.buf.data() + f.end, f.buf.size() - f.end);
        if (n <= 0) break;
        f.end += static_cast<size_t>(n);
    }
    if (starts_with_bom(f.buf.data(), f.end)) f.pos = kBomSize;
}

// Reads the next block; false at the physical end or on a read error.
bool refill(TextFile& f) {
    if (f.finished || !f.reader) return false;
    if (f.buf.size() != kBlock) f.buf.resize(kBlock);
    f.block_offset += f.end;
    f.pos = f.end = 0;
    reset_cache(f);
    long n = f.reader->read(f.buf.data(), kBlock);
    if (n <= 0) {
        // A read error is taken as the end of the file, so nothing past it is ever used.
        if (n < 0) set_error(kErrReadFault);
        f.finished = true;
        // A file of plain ASCII ends undecided: its cells are those of CP437.
        if (!f.encoding_known && n == 0) {
            f.encoding = Encoding::kCp437;
            f.encoding_known = true;
        }
        return false;
    }
    f.end = static_cast<size_t>(n);
    new_block(f);
    return true;
}

// The next position of byte c at or after f.pos in the block, or kNone; cached per byte.
size_t next_of(TextFile& f, size_t& cached, char c) {
    if (cached == kNone) return kNone;
    if (cached != kUnknown && cached >= f.pos) return cached;
    const void* hit = std::memchr(f.buf.data() + f.pos, c, f.end - f.pos);
    cached = hit ? static_cast<size_t>(static_cast<const char*>(hit) - f.buf.data()) : kNone;
    return cached;
}

bool have_bytes(TextFile& f) { return f.pos < f.end || refill(f); }

// Walks over the next line and its end, handing the line's bytes to take piece by piece
// (a line may span blocks) until take returns false.
template <class Take>
void walk_line(TextFile& f, Take&& take) {
    bool wanted = true;
    while (have_bytes(f)) {
        size_t cr = next_of(f, f.next_cr, CR);
        size_t lf = next_of(f, f.next_lf, LF);
        size_t sub = next_of(f, f.next_sub, SUB);
        size_t stop = cr < lf ? cr : lf;
        if (sub < stop) stop = sub;
        size_t seg_end = stop == kNone ? f.end : stop;
        if (wanted && seg_end > f.pos) wanted = take(f.buf.data() + f.pos, seg_end - f.pos);
        f.pos = seg_end;
        if (stop == kNone) continue;  // the line goes on in the next block
        char c = f.buf[stop];
        if (c == SUB) {
            // Ctrl-Z ends the file: it is never consumed, so every later read is empty.
            f.finished = true;
            f.end = f.pos;
            return;
        }
        ++f.pos;
        if (c == CR && have_bytes(f) && f.buf[f.pos] == LF) ++f.pos;
        return;
    }
}

}  // namespace

void bind(TextFile& f, std::string_view name) {
    f.name.assign(name);
    f.encoding = Encoding::kCp437;
    f.encoding_known = false;
}

void open_for_reading(TextFile& f) {
    close(f);
    int error = 0;
    f.reader = device().open_file(f.name, error);
    if (!f.reader) {
        set_error(error ? error : kErrNotOpen);
        return;
    }
    f.pos = f.end = 0;
    f.block_offset = 0;
    f.finished = false;
    reset_cache(f);
}

int result_code() {
    int r = IO.result;
    IO.result = 0;
    return r;
}

int read_line_bytes(TextFile& f, char* dst, int cap) {
    int len = 0;
    if (!f.reader) {
        set_error(kErrNotOpen);
        return 0;
    }
    walk_line(f, [&](const char* p, size_t n) {
        const size_t take = std::min(n, static_cast<size_t>(cap - len));
        if (dst && take) std::memcpy(dst + len, p, take);
        len += static_cast<int>(take);
        return len < cap;
    });
    return len;
}

int read_line(TextFile& f, char* dst, int cap) {
    if (!dst || cap <= 0 || !f.reader || (f.encoding_known && f.encoding == Encoding::kCp437))
        return read_line_bytes(f, dst, cap);
    Utf8Line line;
    line.start_cells(dst, cap);
    // The block's bytes past the line may be looked at, which lets the decoder take
    // sixteen at a time up to the line's end. While the encoding is open the bytes are
    // plain ASCII, the same cells either way; it may be decided CP437 in mid-line.
    walk_line(f, [&](const char* p, size_t n) {
        if (f.encoding_known && f.encoding == Encoding::kCp437) return line.copy(p, n);
        return line.feed(p, n, static_cast<size_t>(f.buf.data() + f.buf.size() - p));
    });
    return line.finish();
}

int read_line_text(TextFile& f, std::string& out, int columns) {
    if (!f.reader) {
        set_error(kErrNotOpen);
        return 0;
    }
    Utf8Line line;
    line.start_text(&out, columns);
    walk_line(f, [&](const char* p, size_t n) { return line.feed(p, n); });
    return line.finish();
}

Encoding encoding_of(TextFile& f) {
    if (!f.encoding_known && f.reader) {
        have_bytes(f);
        if (!f.encoding_known) settle_encoding(f);
    }
    return f.encoding;
}

void skip_line(TextFile& f) { read_line(f, nullptr, 0); }

bool at_end(TextFile& f) {
    if (!f.reader) return true;
    if (!have_bytes(f)) return true;
    return f.buf[f.pos] == SUB;
}

void close(TextFile& f) {
    f.reader.reset();
    f.pos = f.end = 0;
    f.block_offset = 0;
    f.finished = true;
}

uint64_t tell(const TextFile& f) { return f.block_offset + f.pos; }

bool seek_to(TextFile& f, uint64_t offset) {
    if (!f.reader || !f.reader->seek(offset)) return false;
    f.block_offset = offset;
    f.pos = f.end = 0;
    f.finished = false;
    reset_cache(f);
    return true;
}

namespace {

// Whether b[i] is the last byte of a line end; b[i + 1] must exist.
inline bool line_end_at(const char* b, size_t i) { return b[i] == LF || (b[i] == CR && b[i + 1] != LF); }

// The position just after the k-th (from 1) line end among the kLineGroup bytes at p, which
// holds at least k of them.
inline size_t after_end(const char* p, int64_t k) {
    for (size_t i = 0;; ++i)
        if (line_end_at(p, i) && --k == 0) return i + 1;
}

}  // namespace

int64_t skip_lines(TextFile& f, int64_t n) { return skip_lines(f, n, line_counter()); }

int64_t skip_lines(TextFile& f, int64_t n, LineCounter count_group) {
    int64_t done = 0;
    bool in_line = false;  // bytes of a line not yet ended have been passed
    while (done < n) {
        if (at_end(f)) {
            // The physical end or a Ctrl-Z: a line begun before it is a line all the same.
            if (in_line) ++done;
            break;
        }
        const char* const b = f.buf.data();
        const size_t end = f.end;
        size_t c = f.pos;
        const size_t entry = c;
        // Whole groups, short of the block's last byte so that the byte after a group is
        // always in view.
        while (c + kLineGroup < end) {
            const int64_t k = count_group(b + c);
            if (k < 0) break;  // a Ctrl-Z is among them: byte by byte below
            if (done + k >= n) {
                f.pos = c + after_end(b + c, n - done);
                return n;
            }
            done += k;
            c += kLineGroup;
        }
        if (c > entry) in_line = !line_end_at(b, c - 1);
        // The rest of the block byte by byte, up to a Ctrl-Z.
        bool cr_at_block_end = false;
        for (; c < end && b[c] != SUB; ++c) {
            if (c + 1 == end && b[c] == CR) {
                cr_at_block_end = true;
                break;
            }
            if (c + 1 < end ? line_end_at(b, c) : b[c] == LF) {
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
    }
    return done;
}

}  // namespace platform
