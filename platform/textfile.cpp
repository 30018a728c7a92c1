// Buffered line reading over a Reader: line ends are found with memchr over whole blocks.
#include "platform/textfile.h"

#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {

IoState IO;

#if defined(__x86_64__)
bool WIDE_SCAN = [] {
    __builtin_cpu_init();  // this may run before the compiler's own start-up code
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
bool WIDE_SCAN = false;
#endif

namespace {

constexpr size_t kBlock = 128 * 1024;
constexpr size_t kNone = static_cast<size_t>(-1);     // none left in this block
constexpr size_t kUnknown = static_cast<size_t>(-2);  // not searched yet
constexpr char CR = 13, LF = 10, SUB = 26;

void set_error(int number) {
    if (IO.result == 0) IO.result = number;
}

void reset_cache(TextFile& f) { f.next_cr = f.next_lf = f.next_sub = kUnknown; }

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
        return false;
    }
    f.end = static_cast<size_t>(n);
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

}  // namespace

void bind(TextFile& f, std::string_view name) { f.name.assign(name); }

bool is_open(const TextFile& f) { return f.reader != nullptr; }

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

int read_line(TextFile& f, char* dst, int cap) {
    int len = 0;
    if (!f.reader) {
        set_error(kErrNotOpen);
        return 0;
    }
    while (have_bytes(f)) {
        size_t cr = next_of(f, f.next_cr, CR);
        size_t lf = next_of(f, f.next_lf, LF);
        size_t sub = next_of(f, f.next_sub, SUB);
        size_t stop = cr < lf ? cr : lf;
        if (sub < stop) stop = sub;
        size_t seg_end = stop == kNone ? f.end : stop;
        size_t take = seg_end - f.pos;
        if (take > static_cast<size_t>(cap - len)) take = static_cast<size_t>(cap - len);
        if (dst && take) std::memcpy(dst + len, f.buf.data() + f.pos, take);
        len += static_cast<int>(take);
        f.pos = seg_end;
        if (stop == kNone) continue;  // the line goes on in the next block
        char c = f.buf[stop];
        if (c == SUB) {
            // Ctrl-Z ends the file: it is never consumed, so every later read is empty.
            f.finished = true;
            f.end = f.pos;
            return len;
        }
        ++f.pos;
        if (c == CR && have_bytes(f) && f.buf[f.pos] == LF) ++f.pos;
        return len;
    }
    return len;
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

// Skipping counts line ends by their last byte: every LF, and every CR that no LF
// follows. So a CR LF counts once, where the next line begins.
constexpr size_t kGroup = 256;

// The line ends among the kGroup bytes at p, or -1 when a Ctrl-Z is among them. The byte
// after the group must exist: it tells whether a CR in the last place is followed by LF.
inline int64_t ends_in_group(const char* p) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(CR), lf = _mm_set1_epi8(LF), sub = _mm_set1_epi8(SUB);
    __m128i count = _mm_setzero_si128(), found_sub = _mm_setzero_si128();
    for (size_t i = 0; i < kGroup; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        const __m128i lone_cr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr));
        // Each hit is -1 in its lane; 32 of them at most fit a byte lane.
        count = _mm_sub_epi8(_mm_sub_epi8(count, _mm_cmpeq_epi8(v, lf)), lone_cr);
        found_sub = _mm_or_si128(found_sub, _mm_cmpeq_epi8(v, sub));
    }
    if (_mm_movemask_epi8(found_sub)) return -1;
    const __m128i sums = _mm_sad_epu8(count, _mm_setzero_si128());
    return _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
#else
    int64_t n = 0;
    for (size_t i = 0; i < kGroup; ++i) {
        if (p[i] == SUB) return -1;
        n += p[i] == LF || (p[i] == CR && p[i + 1] != LF);
    }
    return n;
#endif
}

#if defined(__x86_64__)
// The same, 32 bytes at a time, on processors that have AVX2.
__attribute__((target("avx2"))) int64_t ends_in_group_avx2(const char* p) {
    const __m256i cr = _mm256_set1_epi8(CR), lf = _mm256_set1_epi8(LF), sub = _mm256_set1_epi8(SUB);
    __m256i count = _mm256_setzero_si256(), found_sub = _mm256_setzero_si256();
    for (size_t i = 0; i < kGroup; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
        const __m256i lone_cr = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(v, cr));
        count = _mm256_sub_epi8(_mm256_sub_epi8(count, _mm256_cmpeq_epi8(v, lf)), lone_cr);
        found_sub = _mm256_or_si256(found_sub, _mm256_cmpeq_epi8(v, sub));
    }
    if (_mm256_movemask_epi8(found_sub)) return -1;
    const __m256i sums = _mm256_sad_epu8(count, _mm256_setzero_si256());
    return _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) + _mm256_extract_epi64(sums, 2) +
           _mm256_extract_epi64(sums, 3);
}
inline int64_t count_group(const char* p) { return WIDE_SCAN ? ends_in_group_avx2(p) : ends_in_group(p); }
#else
inline int64_t count_group(const char* p) { return ends_in_group(p); }
#endif

// Whether b[i] is the last byte of a line end; b[i + 1] must exist.
inline bool line_end_at(const char* b, size_t i) { return b[i] == LF || (b[i] == CR && b[i + 1] != LF); }

// The position just after the k-th (from 1) line end among the kGroup bytes at p, which
// holds at least k of them.
inline size_t after_end(const char* p, int64_t k) {
    for (size_t i = 0;; ++i)
        if (line_end_at(p, i) && --k == 0) return i + 1;
}

}  // namespace

int64_t skip_lines(TextFile& f, int64_t n) {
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
        while (c + kGroup < end) {
            const int64_t k = count_group(b + c);
            if (k < 0) break;  // a Ctrl-Z is among them: byte by byte below
            if (done + k >= n) {
                f.pos = c + after_end(b + c, n - done);
                return n;
            }
            done += k;
            c += kGroup;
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

std::string halt_report(int number, uint32_t place) {
    char text[64];
    std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\n", number & 0xffff,
                  (place >> 16) & 0xffff, place & 0xffff);
    return text;
}

void io_check(uint32_t place) {
    int r = result_code();
    if (r != 0) runtime_error_halt(r, place);
}

void runtime_error_halt(int number, uint32_t place) {
    device().end_program(number & 0xff, halt_report(number, place));
    __builtin_unreachable();
}

void end_program(int code) {
    device().end_program(code, std::string());
    __builtin_unreachable();
}

}  // namespace platform
