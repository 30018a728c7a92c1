// Text files read a block at a time over a platform::Reader: reading a line finds its end by
// the byte primitives' search for the next CR, LF or Ctrl-Z; printing's lines are cut and
// ended by masks over the block. Skipping lines by counting them is in line_skip.cpp.
#include "text/textfile.h"
#include "text/textfile_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace text {

using namespace text_block;

thread_local IoState IO;

namespace {

constexpr size_t kBlock = 128 * 1024;
constexpr size_t kPage = 4096;
constexpr size_t kFirstRead = 32 * 1024;

void set_error(int number) {
    if (IO.result == 0) IO.result = number;
}

// Lines held in memory, read as a file is.
class MemoryLines : public platform::Reader {
public:
    explicit MemoryLines(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
    long read(char* buf, size_t n) override {
        const long got = read_at(pos_, buf, n);
        pos_ += static_cast<uint64_t>(got);
        return got;
    }
    bool seek(uint64_t offset) override {
        pos_ = offset;
        return true;
    }
    long read_at(uint64_t offset, char* buf, size_t n) override {
        const uint64_t size = bytes_->size();
        const size_t k = offset < size ? static_cast<size_t>(std::min<uint64_t>(n, size - offset)) : 0;
        if (k) std::memcpy(buf, bytes_->data() + offset, k);
        return static_cast<long>(k);
    }
    long read_if_ready(char* buf, size_t n) override { return read(buf, n); }  // memory never waits
    uint64_t size() override { return bytes_->size(); }

private:
    std::shared_ptr<const std::string> bytes_;
    uint64_t pos_ = 0;
};

void reset_cache(TextFile& f) { f.next_sub = f.next_candidate = kUnknown; }

// Whether the n bytes at p are all ASCII other than the tab and Ctrl-Z; the line ends
// among them are noted in f.
bool plain_ascii(TextFile& f, const char* p, size_t n) {
    // A pass of vector compares each: a block goes by at a time while the encoding is open.
    if (platform::bytes::base::plain_run(p, n) != n || std::memchr(p, kSub, n)) return false;
    f.plain_cr = f.plain_cr || std::memchr(p, kCr, n) != nullptr;
    f.plain_lf = f.plain_lf || std::memchr(p, kLf, n) != nullptr;
    return true;
}

// The encoding the command line sets for every file, if it does.
bool chosen_encoding(Encoding& e) {
    switch (TEXT.encoding) {
        case EncodingChoice::kAuto: return false;
        case EncodingChoice::kCp437: e = Encoding::kCp437; return true;
        case EncodingChoice::kUtf8: e = Encoding::kUtf8; return true;
    }
    return false;
}

// Forgets the encoding of the file bound or opened: it is decided anew.
void open_encoding(TextFile& f) {
    f.encoding = Encoding::kCp437;
    f.encoding_known = chosen_encoding(f.encoding);
    f.plain_seen = 0;
    f.plain_cr = f.plain_lf = false;
}

// The encoding is decided once per binding (re-opening the same file keeps it), from the
// file's first kDetectionBlock bytes. While those hold only ASCII other than the tab, the
// two encodings give the same cells, so the decision waits for the first byte that tells
// them apart, or for the end of those bytes: a slow reader shows the first lines as soon
// as they come.

// Decides from the block in hand, read on to the end of the deciding bytes; everything
// before the block was plain ASCII, which does not change the outcome.
void settle_encoding(TextFile& f) {
    // The block's bytes begin at block_start, file offset `first`.
    const uint64_t first = f.block_offset + f.block_start;
    const uint64_t wanted = first < kDetectionBlock ? kDetectionBlock - first : 0;
    bool ended = false;
    while (f.end - f.block_start < wanted && f.end < kBlock) {
        // A failing read is left to the next block's read to meet and report, so that
        // the lines before it are read as they would be without this.
        const long n = f.reader->read(f.buf.get() + f.end, kBlock - f.end);
        ended = n == 0;
        if (n <= 0) break;
        f.end += static_cast<size_t>(n);
        // The block's searches found nothing up to its old end, which may now be wrong.
        reset_cache(f);
    }
    const size_t deciding = static_cast<size_t>(std::min<uint64_t>(f.end - f.block_start, wanted));
    f.encoding = detect_encoding(f.buf.get() + f.block_start, deciding,
                                 {.at_file_start = first == 0,
                                  .at_file_end = ended,
                                  .cr_before = f.plain_cr,
                                  .lf_before = f.plain_lf,
                                  // The block goes on from the one before it, if kept.
                                  .byte_before = f.tail_len > 0 ? static_cast<uint8_t>(f.tail[f.tail_len - 1]) : -1});
    f.encoding_known = true;
}

// A block just read: while the encoding is open, it is decided when the block holds a
// byte that tells the encodings apart (128 and up, a tab, a Ctrl-Z) within the deciding
// bytes, or reaches past them. A UTF-8 byte-order mark is passed over, also when the
// start is read again after a seek.
void new_block(TextFile& f) {
    const uint64_t first = f.block_offset + f.block_start;
    const size_t have = f.end - f.block_start;
    if (!f.encoding_known) {
        const size_t deciding =
            first < kDetectionBlock ? static_cast<size_t>(std::min<uint64_t>(have, kDetectionBlock - first)) : 0;
        const bool telling =
            deciding < have || first >= kDetectionBlock || !plain_ascii(f, f.buf.get() + f.block_start, deciding);
        if (telling)
            settle_encoding(f);
        else
            f.plain_seen = std::max(f.plain_seen, f.block_offset + f.end);
    }
    // The file's start is read into the start of the buffer (block_start 0).
    if (first != 0 || f.encoding != Encoding::kUtf8) return;
    while (f.end < kBomSize && f.end < kBlock) {
        const long n = f.reader->read(f.buf.get() + f.end, kBlock - f.end);
        if (n <= 0) break;
        f.end += static_cast<size_t>(n);
    }
    if (starts_with_bom(f.buf.get(), f.end)) f.pos = kBomSize;
}

// Keeps the last bytes before the block about to be read, with those kept before them
// when the block was shorter.
void keep_tail(TextFile& f) {
    const size_t have = f.end - f.block_start;
    if (have >= kTailKept) {
        std::memcpy(f.tail, f.buf.get() + f.end - kTailKept, kTailKept);
        f.tail_len = kTailKept;
        return;
    }
    const size_t old = std::min(f.tail_len, kTailKept - have);
    std::memmove(f.tail, f.tail + f.tail_len - old, old);
    if (have) std::memcpy(f.tail + old, f.buf.get() + f.block_start, have);
    f.tail_len = old + have;
}

// Reads the next block; false at the physical end or on a read error. The block's bytes
// stand at their file offset's place within a page, so after a seek the first read ends
// on a page boundary of the file and every later one is a whole block, page to page.
bool refill(TextFile& f) {
    if (f.finished || !f.reader) return false;
    if (!f.buf) {
        f.buf.reset(static_cast<char*>(std::aligned_alloc(kPage, kBlock)));
        if (!f.buf) {
            set_error(kErrReadFault);
            f.finished = true;
            return false;
        }
    }
    if (f.end > 0) keep_tail(f);
    const uint64_t at = f.block_offset + f.end;
    const size_t lead = static_cast<size_t>(at % kPage);
    f.block_offset = at - lead;
    f.pos = f.end = f.block_start = lead;
    reset_cache(f);
    // The reads after opening or a seek start short and double up to a whole block: a
    // backward slide wants a window of lines, not a block's copy out of the page cache.
    const uint64_t since_seek = at - f.seek_offset;
    const size_t want = static_cast<size_t>(
        std::min<uint64_t>(kBlock, std::max<uint64_t>(kFirstRead, (since_seek + kPage - 1) / kPage * kPage)));
    long n = platform::Reader::kWouldWait;
    if (f.before_wait) {
        // Reading that lasts, from memory or from the disk, calls before_wait first, once.
        if (f.quiet_bytes < want)
            f.quiet_bytes = 0;
        else
            n = f.reader->read_if_ready(f.buf.get() + lead, want - lead);
        if (n == platform::Reader::kWouldWait) {
            void (*const call)() = f.before_wait;
            f.before_wait = nullptr;
            call();
        } else if (n > 0) {
            f.quiet_bytes -= static_cast<uint64_t>(n);
        }
    }
    if (n == platform::Reader::kWouldWait) n = f.reader->read(f.buf.get() + lead, want - lead);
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
    f.end = lead + static_cast<size_t>(n);
    new_block(f);
    return true;
}

// Forgets the block: the next read starts at offset.
void start_at(TextFile& f, uint64_t offset) {
    f.block_offset = f.seek_offset = offset;
    f.pos = f.end = f.block_start = 0;
    f.tail_len = 0;
    f.finished = false;
    reset_cache(f);
}

// A block may bring no byte to read: the start of a UTF-8 file that held only its mark.
bool have_bytes(TextFile& f) {
    while (f.pos >= f.end)
        if (!refill(f)) return false;
    return true;
}

// Walks over the next line and its end, handing the line's bytes to take piece by piece
// (a line may span blocks) until take returns false.
template <class Take>
void walk_line(TextFile& f, Take&& take) {
    bool wanted = true;
    while (have_bytes(f)) {
        const size_t stop = next_stop(f.buf.get(), f.pos, f.end);
        if (wanted && stop > f.pos) wanted = take(f.buf.get() + f.pos, stop - f.pos);
        f.pos = stop;
        if (stop == f.end) continue;  // the line goes on in the next block
        const char c = f.buf[stop];
        if (ends_file(c)) {
            // Ctrl-Z ends the file: it is never consumed, so every later read is empty.
            f.finished = true;
            f.end = f.pos;
            return;
        }
        ++f.pos;
        if (c == kCr && have_bytes(f) && takes_next(c, f.buf[f.pos])) ++f.pos;
        return;
    }
}

}  // namespace

namespace text_block {

size_t next_sub(TextFile& f) {
    size_t& cached = f.next_sub;
    if (cached == kNone) return kNone;
    if (cached != kUnknown && cached >= f.pos) return cached;
    const size_t at = f.pos + platform::byte_scan().find_byte(f.buf.get() + f.pos, f.end - f.pos, kSub);
    cached = at < f.end ? at : kNone;
    return cached;
}

}  // namespace text_block

void BlockFree::operator()(char* p) const { std::free(p); }

void bind(TextFile& f, std::string_view name) {
    f.name.assign(name);
    open_encoding(f);
    f.in_memory.reset();
}

void open_for_reading(TextFile& f) {
    close(f);
    if (f.in_memory) {
        f.reader = std::make_unique<MemoryLines>(f.in_memory);
        f.encoding = Encoding::kCp437;
        f.encoding_known = true;
        start_at(f, 0);
        return;
    }
    int error = 0;
    f.reader = platform::device().open_file(f.name, error);
    if (!f.reader) {
        set_error(error ? error : kErrNotOpen);
        return;
    }
    start_at(f, 0);
}

void open_on(TextFile& f, std::unique_ptr<platform::Reader> reader) {
    close(f);
    f.reader = std::move(reader);
    // A reader from elsewhere is a file of its own: its encoding is decided anew.
    open_encoding(f);
    start_at(f, 0);
}

int result_code() {
    int r = IO.result;
    IO.result = 0;
    return r;
}

void io_check(uint32_t place) {
    int r = result_code();
    if (r != 0) platform::runtime_error_halt(r, place);
}

namespace {

// n bytes of a line into dst, which holds cap; the block holds `room` bytes from src on. A
// whole screen line is copied where both have room for it, so no call is made.
void copy_line(char* dst, int cap, const char* src, size_t n, size_t room) {
    constexpr size_t kLine = 80;
    if (n <= kLine && cap >= static_cast<int>(kLine) && room >= kLine) {
        std::memcpy(dst, src, kLine);
    } else {
        std::memcpy(dst, src, n);
    }
}

}  // namespace

int read_line_bytes(TextFile& f, char* dst, int cap) {
    int len = 0;
    if (!f.reader) {
        set_error(kErrNotOpen);
        return 0;
    }
    walk_line(f, [&](const char* p, size_t n) {
        const size_t take = std::min(n, static_cast<size_t>(cap - len));
        if (dst && take) copy_line(dst + len, cap - len, p, take, static_cast<size_t>(f.buf.get() + kBlock - p));
        len += static_cast<int>(take);
        return len < cap;
    });
    return len;
}

int read_line(TextFile& f, char* dst, int cells, int bytes) {
    const int cap = std::min(cells, bytes);
    if (!dst || cap <= 0 || !f.reader || (f.encoding_known && f.encoding == Encoding::kCp437))
        return read_line_bytes(f, dst, cap);
    // A tab takes at least one cell, so the line's first cap bytes give its first cap cells.
    if (f.encoding_known && f.encoding == Encoding::kUnixText)
        return expand_tabs(dst, read_line_bytes(f, dst, cap), cap);
    Utf8Line line;
    line.start_cells(dst, cells, bytes);
    // The block's bytes past the line may be looked at, which lets the decoder take
    // sixteen at a time up to the line's end. While the encoding is open the bytes are
    // plain ASCII, the same cells either way; it may be decided in mid-line.
    walk_line(f, [&](const char* p, size_t n) {
        if (f.encoding_known && f.encoding != Encoding::kUtf8) return line.copy(p, n);
        return line.feed(p, n, static_cast<size_t>(f.buf.get() + kBlock - p));
    });
    const int n = line.finish();
    return f.encoding_known && f.encoding == Encoding::kUnixText ? expand_tabs(dst, n, cap) : n;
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
        // A block in hand decides by reading on into its room, where a read that fails is
        // left to the line that meets it: a file whose lines were all read reports nothing.
        if (f.end == f.block_start) have_bytes(f);
        if (!f.encoding_known && f.buf) settle_encoding(f);
    }
    return f.encoding;
}

void skip_line(TextFile& f) { read_line(f, nullptr, 0, 0); }

namespace {

// The bytes up to Ctrl-Z (26) among the 64 at p, one bit each: every CR, LF and Ctrl-Z
// among them, and the other control codes below 26, which the caller passes over.
inline uint64_t stops_in(const char* p) { return platform::bytes::base::at_most(p, kSub); }

}  // namespace

size_t read_cut_lines(TextFile& f, int cut, char* out, size_t room, uint64_t stop_at) {
    const size_t cap = static_cast<size_t>(cut);
    if (!f.reader) {
        set_error(kErrNotOpen);
        return 0;
    }
    size_t o = 0;
    if (o + cap + 2 > room || at_end(f)) return 0;
    size_t taken = 0;        // characters of the current line written
    bool line_open = false;  // bytes of the current line have been passed
    // The block is read 64 bytes at a time from a 64-byte boundary of the (page-aligned)
    // buffer, which holds whole such chunks: the stops among them, as a mask, give every
    // line end in turn without a search per line.
    for (;;) {
        const char* const b = f.buf.get();
        const size_t end = f.end;
        size_t p = f.pos;
        size_t base = p & ~size_t{63};
        auto chunk = [&](size_t at) {
            uint64_t m = stops_in(b + at);
            if (end - at < 64) m &= (uint64_t{1} << (end - at)) - 1;
            if (p > at) m &= ~uint64_t{0} << (p - at);
            return m;
        };
        uint64_t m = chunk(base);
        bool next_block = false;
        for (;;) {
            while (!m) {
                base += 64;
                if (base >= end) break;
                m = chunk(base);
            }
            const size_t q = m ? base + static_cast<size_t>(__builtin_ctzll(m)) : end;
            // The line's bytes up to q, as far as the cut.
            const size_t k = std::min(q - p, cap - taken);
            if (k <= 64 && p + 64 <= kBlock && o + 64 <= room)
                std::memcpy(out + o, b + p, 64);  // a copy of fixed length is a few moves
            else
                std::memcpy(out + o, b + p, k);
            o += k;
            taken += k;
            if (q == end) {
                // The line goes on in the next block, or the file ends in it.
                line_open = line_open || q > p;
                f.pos = end;
                next_block = true;
                break;
            }
            m &= m - 1;
            const char c = b[q];
            if (!is_stop(c)) {
                // Another control code: part of the line.
                o -= k;
                taken -= k;
                continue;
            }
            if (ends_file(c)) {
                // Ctrl-Z ends the file, as read_line leaves it.
                f.pos = q;
                f.finished = true;
                f.end = q;
                if (line_open || q > p) {
                    out[o++] = kCr;
                    out[o++] = kLf;
                }
                return o;
            }
            p = q + 1;
            if (c == kCr) {
                if (p == end) {
                    // Its LF, if any, opens the next block.
                    f.pos = p;
                    if (have_bytes(f) && takes_next(c, f.buf[f.pos])) ++f.pos;
                    next_block = true;
                } else if (takes_next(c, b[p])) {
                    ++p;
                    if (p - 1 - base < 64) m &= m - 1;  // otherwise the next chunk starts past it
                }
            }
            out[o++] = kCr;
            out[o++] = kLf;
            taken = 0;
            line_open = false;
            if (o + cap + 2 > room || (next_block ? tell(f) : f.block_offset + p) >= stop_at) {
                if (!next_block) f.pos = p;
                return o;
            }
            if (next_block) break;
        }
        if (f.pos >= f.end && !refill(f)) {
            if (line_open) {
                out[o++] = kCr;
                out[o++] = kLf;
            }
            return o;
        }
        if (!line_open && ends_file(f.buf[f.pos])) return o;
    }
}

bool at_end(TextFile& f) {
    if (!f.reader) return true;
    if (!have_bytes(f)) return true;
    return ends_file(f.buf[f.pos]);
}

void close(TextFile& f) {
    f.reader.reset();
    start_at(f, 0);
    f.finished = true;
}

uint64_t tell(const TextFile& f) { return f.block_offset + f.pos; }

namespace {

// Decides the encoding from the file's first bytes, read aside so the block in hand stays:
// a block met first in mid-file cannot tell, as the bytes before it (a byte-order mark,
// say) were never seen. The reader is left at the start; false if it refuses to go there.
// A read error here is not reported: the reading that meets it in turn reports it.
bool settle_from_start(TextFile& f) {
    if (!f.reader->seek(0)) return false;
    std::unique_ptr<char[]> start(new char[kDetectionBlock]);
    size_t have = 0;
    bool ended = false;
    while (have < kDetectionBlock) {
        const long n = f.reader->read(start.get() + have, kDetectionBlock - have);
        ended = n == 0;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    f.encoding = detect_encoding(start.get(), have, {.at_file_end = ended});
    f.encoding_known = true;
    return true;
}

}  // namespace

bool seek_to(TextFile& f, uint64_t offset) {
    if (!f.reader) return false;
    if (!f.encoding_known && offset > f.plain_seen) {
        // Where the reader stands, to go back to when the seek itself is refused.
        const uint64_t back = f.block_offset + f.end;
        if (!settle_from_start(f)) return false;
        if (!f.reader->seek(offset)) {
            if (!f.reader->seek(back)) {
                // The place is lost: the file reads as ended, with the fault reported.
                set_error(kErrReadFault);
                f.finished = true;
                f.pos = f.end;
            }
            return false;
        }
    } else if (!f.reader->seek(offset)) {
        return false;
    }
    start_at(f, offset);
    return true;
}

}  // namespace text
