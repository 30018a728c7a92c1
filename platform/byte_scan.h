// The byte primitives: every loop over bytes or cells that vectors pay for, the only code
// that names an instruction set. Each primitive has its ways (a byte at a time; SSE2;
// AVX2), listed in one table, `byte_scan_ways()`; the widest the processor has (or the
// one QUORVANE_BYTE_SCAN names) is chosen once, at the first call of `byte_scan()`. The
// primitives a caller runs per 64 bytes or per screen row are also here inline, in the
// baseline way of the build (SSE2 on x86-64, unless QUORVANE_SCALAR_ONLY), so that they
// cost no call; the table lists them too, so that a test can run every way against the
// one a byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/device.h"
#include "platform/line_end.h"

#if defined(__x86_64__) && defined(__SSE2__) && !defined(QUORVANE_SCALAR_ONLY)
#define QUORVANE_SSE2 1
#include <emmintrin.h>
#endif

namespace platform {

// A set of byte values.
struct ByteSet {
    uint64_t bits[4] = {};
    void add(uint8_t b) { bits[b >> 6] |= uint64_t{1} << (b & 63); }
    void add(const ByteSet& s) {
        for (int i = 0; i < 4; ++i) bits[i] |= s.bits[i];
    }
    bool has(uint8_t b) const { return (bits[b >> 6] >> (b & 63) & 1) != 0; }
};

// A set of byte values as a vector lookup takes it: bit h of low[l] (h < 8) or of
// high[l] (h >= 8, bit h - 8) tells whether the byte 16h + l is in the set.
// A set of one or two groups, each one value or two that differ in one bit (a letter's two
// cases, often), is also kept for a test by one comparison a group: a byte is of group g
// when, with bit[g] set, it equals value[g].
struct ByteClass {
    ByteSet set;
    uint8_t low[16];
    uint8_t high[16];
    uint8_t groups;    // 1 or 2; 0 for a set of more, which only the tables test
    uint8_t bit[2];    // 0, or the bit a group's two values differ in
    uint8_t value[2];  // a group's values, bit set (one group: the second is the first)
};
void make_class(ByteClass& c, const ByteSet& set);

// Two places gap bytes apart, each of which holds one of two byte values, the first and
// last letters of a search text in either case; and, if not null, what a place must pass
// besides (the whole text standing there), asked of each such place in turn.
struct BytePair {
    uint8_t first[2];
    uint8_t last[2];
    size_t gap;
    bool (*accept)(const char* at, const void* context);
    const void* context;
};

// Pairs of a lead byte (0xC0 up) and a continuation byte (0x80 to 0xBF) after it, by
// groups: the pair (x, y) is one of them when lead[x - 0xC0] and next[y - 0x80] share a
// bit. Two 64-byte tables, which a vector lookup takes whole.
struct LeadPairs {
    uint8_t lead[64] = {};
    uint8_t next[64] = {};
};
inline bool lead_pair(const LeadPairs& g, uint8_t x, uint8_t y) {
    return x >= 0xC0 && y >= 0x80 && y < 0xC0 && (g.lead[x - 0xC0] & g.next[y - 0x80]) != 0;
}

// Two pairs of classes, each a byte of its first class with a byte of its second `gap`
// bytes after it (null classes: the pair is not looked for), and what a place must pass
// besides, asked of each such place in turn: accept(context, i) for the place p + i. The
// second pair's first class holds bytes from 128 up only, and a place where its first
// byte stands may be offered to accept without its second, which accept then tests. With
// `pairs`, the second pair is also one of them (gap2 is then 1, and its classes hold
// the pairs' bytes and no others): a way may test the pairs alone.
struct ClassPairs {
    const ByteClass* a = nullptr;
    const ByteClass* b = nullptr;
    size_t gap = 0;
    const ByteClass* e = nullptr;  // if not null, the first pair also has a byte of it gap3 bytes on
    size_t gap3 = 0;               // at most gap
    const ByteClass* c = nullptr;
    const ByteClass* d = nullptr;
    size_t gap2 = 0;
    const LeadPairs* pairs = nullptr;
    bool (*accept)(const void* context, size_t at) = nullptr;
    const void* context = nullptr;
};
// Whether a pair of q stands at p[i], its second byte before p[n].
inline bool pair_stands(const char* p, size_t i, size_t n, const ClassPairs& q) {
    const auto x = static_cast<uint8_t>(p[i]);
    if (q.a && i + q.gap < n && q.a->set.has(x) && q.b->set.has(static_cast<uint8_t>(p[i + q.gap])) &&
        (!q.e || q.e->set.has(static_cast<uint8_t>(p[i + q.gap3]))))
        return true;
    if (!q.c || i + q.gap2 >= n) return false;
    const auto y = static_cast<uint8_t>(p[i + q.gap2]);
    return q.c->set.has(x) && q.d->set.has(y) && (!q.pairs || lead_pair(*q.pairs, x, y));
}

// The bytes a line counter looks at in one call.
constexpr size_t kLineGroup = 256;
// The bytes count_lf_run looks at: few enough that no byte lane of a 16-byte vector
// counts past 255.
constexpr size_t kLfRun = 2048;

// The codes below 32 among 64 bytes, bit i for byte i: all of them, and the LFs and CRs
// among them.
struct LowCodes {
    uint64_t low, lf, cr;
};

// What plain_lines counts over a run of lines of plain text, carried from run to run.
struct PlainLines {
    int64_t cells;       // the cells of the line not yet ended
    int64_t lines;       // the lines ended
    int64_t long_lines;  // the lines ended with more cells than the width
    int64_t first_long;  // the first of them, numbered as lines counts (set when long_lines was 0)
    int64_t last_long;   // the last of them
};

// One bit per cell of a row of up to 128 cells, cell x at bit x.
__extension__ typedef unsigned __int128 CellMask;

// One way of every primitive. A place found is an index from p; n when there is none.
struct ByteScanWay {
    const char* name;  // the instruction set, for test names
    // The first byte c.
    size_t (*find_byte)(const char* p, size_t n, char c);
    // The first CR, LF or Ctrl-Z.
    size_t (*find_stop)(const char* p, size_t n);
    // The first byte of the class.
    size_t (*find_in_class)(const char* p, size_t n, const ByteClass& c);
    // The first i below n where p[i] holds a first byte and p[i + gap] a last one, and
    // that accept passes; the bytes up to p[n - 1 + gap] must exist.
    size_t (*find_pair)(const char* p, size_t n, const BytePair& q);
    // The line ends among the kLineGroup bytes at p, counted as line_end::counted_end
    // counts them, or -1 when a Ctrl-Z is among them. The byte after the group must
    // exist: it tells whether a CR in the last place is followed by LF.
    int64_t (*count_ends)(const char* p);
    // The LFs among the kLineGroup bytes at p, or -1 when a CR or a Ctrl-Z is among them:
    // half the work of count_ends, for the chapters whose lines end with LF alone.
    int64_t (*count_lf)(const char* p);
    // The same over kLfRun bytes at once.
    int64_t (*count_lf_run)(const char* p);
    // The place just after the k-th (from 1) line end among the kLineGroup bytes at p,
    // which hold at least k of them; the byte after the group must exist.
    size_t (*after_end)(const char* p, int64_t k);
    // Of the 64 bytes at p:
    LowCodes (*low_codes)(const char* p);
    uint64_t (*at_most)(const char* p, uint8_t top);  // bit i where p[i] <= top
    uint64_t (*high_bytes)(const char* p);            // bit i where p[i] >= 128
    uint64_t (*continuation_bytes)(const char* p);    // bit i where p[i] is 10xxxxxx
    uint64_t (*lead_bytes)(const char* p);            // bit i where p[i] is 11xxxxxx
    // The run of bytes below 128 other than the tab that p[0, n) begins with.
    size_t (*plain_run)(const char* p, size_t n);
    // The 64-byte chunks at p, while whole before p[n] and plain: no code below 32 but LF
    // and CR, no CR as the last byte, and with high_stops no byte of 128 or above. Their
    // line ends (line_end::counted_end) are counted, and each line's cells (a byte each,
    // the CR of CR LF none) against width, at least 64, so that only the line a chunk's
    // first end ends can be long. Returns the bytes passed, a multiple of 64.
    size_t (*plain_lines)(const char* p, size_t n, int64_t width, bool high_stops, PlainLines& r);
    // Cells:
    void (*fill_cells)(Cell* to, size_t n, Cell c);
    void (*copy_cells)(Cell* to, const Cell* from, size_t n);
    // The bytes of s[0, n) as cells of attribute attr, up to the first byte b below 16
    // whose bit b is set in stops; returns the cells written.
    size_t (*cells_of_bytes)(Cell* to, const char* s, size_t n, uint8_t attr, uint16_t stops);
    // n at most 128:
    CellMask (*differing_cells)(const Cell* a, const Cell* b, size_t n);
    CellMask (*cells_either)(const Cell* row, size_t n, Cell x, Cell y);         // cells equal to x or y
    CellMask (*cells_with_bits)(const Cell* row, size_t n, uint32_t code_bits);  // cells whose code has one of the bits
    bool (*same_cells)(const Cell* a, const Cell* b, size_t n);
    // The first i below n where a pair of q stands, its second byte below n, and accept
    // passes (with none, the pair whole); n when there is none.
    size_t (*find_class_pairs)(const char* p, size_t n, const ClassPairs& q);
};

// Every way this processor can run, the one a byte at a time first, the widest last.
std::span<const ByteScanWay> byte_scan_ways();
// The widest of them, or the one the environment's QUORVANE_BYTE_SCAN names (so that a
// narrower way can be measured on a processor that has a wider one).
const ByteScanWay& chosen_way();
// The way chosen, at the first call; inline, as a line's reading asks it.
inline const ByteScanWay& byte_scan() {
    static const ByteScanWay& chosen = chosen_way();
    return chosen;
}

namespace bytes {

// The bits set in x, without the processor's own count (which the baseline lacks: the
// compiler would call a library function for it).
[[gnu::always_inline]] inline int ones(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// One chunk of plain_lines from its masks (codes below 32, LFs, CRs, bytes of 128 and
// above); false, r untouched, when it is not plain. No branch on what the lines are: a
// chunk has one or two line ends, and whether the first ends a long line is not foreseen.
// kPopcnt: the processor counts bits itself.
template <bool kPopcnt>
[[gnu::always_inline]] inline bool plain_chunk(uint64_t low, uint64_t lf, uint64_t cr, uint64_t high, bool high_stops,
                                               int64_t width, PlainLines& r) {
    if ((low & ~(lf | cr)) | (cr >> 63) | (high_stops ? high : 0)) return false;
    const uint64_t ends = line_end::counted_end<uint64_t>(lf, cr, lf >> 1);
    // The first end's place (63 when there is none, which then counts for nothing).
    const int first = __builtin_ctzll(ends | uint64_t{1} << 63);
    const int64_t first_cells = r.cells + first - static_cast<int64_t>((cr << 1) >> first & 1);  // the CR of CR LF
    // As masks, all ones or none: the compiler would make branches of conditions.
    const int64_t any_end = -static_cast<int64_t>((ends | (0 - ends)) >> 63);
    const int64_t long_line = ((width - first_cells) >> 63) & any_end;
    const int64_t line = r.lines + 1;
    const int64_t first_too = long_line & -static_cast<int64_t>(r.long_lines == 0);
    r.first_long = (line & first_too) | (r.first_long & ~first_too);
    r.last_long = (line & long_line) | (r.last_long & ~long_line);
    r.long_lines -= long_line;
    r.lines += kPopcnt ? __builtin_popcountll(ends) : ones(ends);
    // The cells after the last end; with none, 64 more.
    r.cells = __builtin_clzll(ends | 1) + static_cast<int64_t>(ends == 0) + (r.cells & ~any_end);
    return true;
}

// plain_lines over a way's masks of 64 bytes, masks(p) giving its LowCodes and its bytes
// of 128 and above; the counts are kept in registers between chunks.
template <bool kPopcnt, class Masks>
[[gnu::always_inline]] inline size_t plain_lines_by(const char* p, size_t n, int64_t width, bool high_stops,
                                                    PlainLines& out, Masks&& masks) {
    PlainLines r = out;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        uint64_t high;
        const LowCodes m = masks(p + i, high);
        if (!plain_chunk<kPopcnt>(m.low, m.lf, m.cr, high, high_stops, width, r)) break;
    }
    out = r;
    return i;
}

// A byte at a time: the reference of every other way, and the build's way without vectors.
namespace scalar {

using namespace line_end;

inline size_t find_byte(const char* p, size_t n, char c) {
    size_t i = 0;
    while (i < n && p[i] != c) ++i;
    return i;
}

inline size_t find_stop(const char* p, size_t n) {
    size_t i = 0;
    while (i < n && !is_stop(p[i])) ++i;
    return i;
}

inline size_t find_in_class(const char* p, size_t n, const ByteClass& c) {
    size_t i = 0;
    while (i < n && !c.set.has(static_cast<uint8_t>(p[i]))) ++i;
    return i;
}

inline bool one_of(char c, const uint8_t (&two)[2]) {
    return static_cast<uint8_t>(c) == two[0] || static_cast<uint8_t>(c) == two[1];
}

inline bool passes(const char* at, const BytePair& q) { return !q.accept || q.accept(at, q.context); }

inline size_t find_pair(const char* p, size_t n, const BytePair& q) {
    size_t i = 0;
    while (i < n && !(one_of(p[i], q.first) && one_of(p[i + q.gap], q.last) && passes(p + i, q))) ++i;
    return i;
}

inline int64_t count_ends(const char* p) {
    int64_t n = 0;
    for (size_t i = 0; i < kLineGroup; ++i) {
        if (p[i] == kSub) return -1;
        n += counted_end<unsigned>(p[i] == kLf, p[i] == kCr, p[i + 1] == kLf);
    }
    return n;
}

template <size_t kBytes>
int64_t count_lf_in(const char* p) {
    int64_t n = 0;
    for (size_t i = 0; i < kBytes; ++i) {
        if (p[i] == kSub || p[i] == kCr) return -1;
        n += p[i] == kLf;
    }
    return n;
}
inline int64_t count_lf(const char* p) { return count_lf_in<kLineGroup>(p); }
inline int64_t count_lf_run(const char* p) { return count_lf_in<kLfRun>(p); }

inline size_t after_end(const char* p, int64_t k) {
    for (size_t i = 0;; ++i)
        if (counted_end<unsigned>(p[i] == kLf, p[i] == kCr, p[i + 1] == kLf) && --k == 0) return i + 1;
}

inline LowCodes low_codes(const char* p) {
    LowCodes m{0, 0, 0};
    for (size_t i = 0; i < 64; ++i) {
        const auto c = static_cast<uint8_t>(p[i]);
        m.low |= static_cast<uint64_t>(c < 32) << i;
        m.lf |= static_cast<uint64_t>(c == kLf) << i;
        m.cr |= static_cast<uint64_t>(c == kCr) << i;
    }
    return m;
}

inline uint64_t at_most(const char* p, uint8_t top) {
    uint64_t m = 0;
    for (size_t i = 0; i < 64; ++i) m |= static_cast<uint64_t>(static_cast<uint8_t>(p[i]) <= top) << i;
    return m;
}

inline uint64_t high_bytes(const char* p) {
    uint64_t m = 0;
    for (size_t i = 0; i < 64; ++i) m |= static_cast<uint64_t>(static_cast<uint8_t>(p[i]) >= 0x80) << i;
    return m;
}

inline uint64_t continuation_bytes(const char* p) {
    uint64_t m = 0;
    for (size_t i = 0; i < 64; ++i) m |= static_cast<uint64_t>((static_cast<uint8_t>(p[i]) & 0xC0) == 0x80) << i;
    return m;
}

inline uint64_t lead_bytes(const char* p) {
    uint64_t m = 0;
    for (size_t i = 0; i < 64; ++i) m |= static_cast<uint64_t>(static_cast<uint8_t>(p[i]) >= 0xC0) << i;
    return m;
}

inline size_t plain_run(const char* p, size_t n) {
    size_t i = 0;
    while (i < n && static_cast<uint8_t>(p[i]) < 0x80 && p[i] != '\t') ++i;
    return i;
}

inline size_t plain_lines(const char* p, size_t n, int64_t width, bool high_stops, PlainLines& r) {
    return plain_lines_by<false>(p, n, width, high_stops, r, [](const char* q, uint64_t& high) {
        high = high_bytes(q);
        return low_codes(q);
    });
}

inline void fill_cells(Cell* to, size_t n, Cell c) {
    for (size_t x = 0; x < n; ++x) to[x] = c;
}

inline void copy_cells(Cell* to, const Cell* from, size_t n) {
    for (size_t x = 0; x < n; ++x) to[x] = from[x];
}

inline size_t cells_of_bytes(Cell* to, const char* s, size_t n, uint8_t attr, uint16_t stops) {
    size_t i = 0;
    for (; i < n; ++i) {
        const auto c = static_cast<uint8_t>(s[i]);
        if (c < 16 && (stops >> c & 1u)) break;
        to[i] = Cell{c, attr};
    }
    return i;
}

inline CellMask differing_cells(const Cell* a, const Cell* b, size_t n) {
    CellMask m = 0;
    for (size_t x = 0; x < n; ++x)
        if (!(a[x] == b[x])) m |= CellMask{1} << x;
    return m;
}

inline CellMask cells_either(const Cell* row, size_t n, Cell x, Cell y) {
    CellMask m = 0;
    for (size_t i = 0; i < n; ++i)
        if (row[i] == x || row[i] == y) m |= CellMask{1} << i;
    return m;
}

inline CellMask cells_with_bits(const Cell* row, size_t n, uint32_t code_bits) {
    CellMask m = 0;
    for (size_t i = 0; i < n; ++i)
        if (row[i].ch & code_bits) m |= CellMask{1} << i;
    return m;
}

inline bool same_cells(const Cell* a, const Cell* b, size_t n) {
    for (size_t x = 0; x < n; ++x)
        if (!(a[x] == b[x])) return false;
    return true;
}

}  // namespace scalar

#if defined(QUORVANE_SSE2)

// Sixteen bytes or eight cells at a time, the rest a byte or a cell at a time. Always
// inlined: the callers run them per 64 bytes or per row, where a call costs as much.
namespace sse2 {

using namespace line_end;

[[gnu::always_inline]] inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
[[gnu::always_inline]] inline unsigned bits(__m128i hits) { return static_cast<unsigned>(_mm_movemask_epi8(hits)); }
[[gnu::always_inline]] inline uint64_t bits64(__m128i a, __m128i b, __m128i c, __m128i d) {
    return uint64_t{bits(a)} | uint64_t{bits(b)} << 16 | uint64_t{bits(c)} << 32 | uint64_t{bits(d)} << 48;
}
[[gnu::always_inline]] inline __m128i at_most(__m128i v, __m128i top) {
    return _mm_cmpeq_epi8(_mm_min_epu8(v, top), v);
}
[[gnu::always_inline]] inline __m128i stops(__m128i v) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(kCr)) | _mm_cmpeq_epi8(v, _mm_set1_epi8(kLf)) |
           _mm_cmpeq_epi8(v, _mm_set1_epi8(kSub));
}

[[gnu::always_inline]] inline size_t find_byte(const char* p, size_t n, char c) {
    const __m128i want = _mm_set1_epi8(c);
    size_t i = 0;
    // Four vectors a step while none holds the byte.
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_cmpeq_epi8(load(p + i), want), b = _mm_cmpeq_epi8(load(p + i + 16), want);
        const __m128i x = _mm_cmpeq_epi8(load(p + i + 32), want), y = _mm_cmpeq_epi8(load(p + i + 48), want);
        if (bits(a | b | x | y)) break;
    }
    for (; i + 16 <= n; i += 16)
        if (const unsigned m = bits(_mm_cmpeq_epi8(load(p + i), want)))
            return i + static_cast<size_t>(__builtin_ctz(m));
    return i + scalar::find_byte(p + i, n - i, c);
}

[[gnu::always_inline]] inline size_t find_stop(const char* p, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (const unsigned m = bits(stops(load(p + i)))) return i + static_cast<size_t>(__builtin_ctz(m));
    return i + scalar::find_stop(p + i, n - i);
}

// The scan runs without calls, so its constants stay in registers; a place found is
// handed to accept outside it, and the scan resumes after that vector.
[[gnu::always_inline]] inline size_t find_pair(const char* p, size_t n, const BytePair& q) {
    size_t i = 0;
    for (;;) {
        const __m128i f1 = _mm_set1_epi8(static_cast<char>(q.first[0]));
        const __m128i f2 = _mm_set1_epi8(static_cast<char>(q.first[1]));
        const __m128i l1 = _mm_set1_epi8(static_cast<char>(q.last[0]));
        const __m128i l2 = _mm_set1_epi8(static_cast<char>(q.last[1]));
        unsigned m = 0;
        for (; i + 16 <= n; i += 16) {
            const __m128i a = load(p + i), z = load(p + i + q.gap);
            m = bits((_mm_cmpeq_epi8(a, f1) | _mm_cmpeq_epi8(a, f2)) & (_mm_cmpeq_epi8(z, l1) | _mm_cmpeq_epi8(z, l2)));
            if (m) break;
        }
        if (!m) return i + scalar::find_pair(p + i, n - i, q);
        for (; m; m &= m - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(m));
            if (scalar::passes(p + at, q)) return at;
        }
        i += 16;
    }
}

// Eight byte counts of a 64-bit word summed, each of them at most 255.
[[gnu::always_inline]] inline int64_t sum_bytes(uint64_t w) {
    const uint64_t pairs = (w & 0x00ff00ff00ff00ffu) + ((w >> 8) & 0x00ff00ff00ff00ffu);
    return static_cast<int64_t>((pairs * 0x0001000100010001u) >> 48);
}
[[gnu::always_inline]] inline int64_t sum_lanes(__m128i counts) {
    return sum_bytes(static_cast<uint64_t>(_mm_cvtsi128_si64(counts))) +
           sum_bytes(static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(counts, counts))));
}

[[gnu::always_inline]] inline int64_t count_ends(const char* p) {
    const __m128i lf = _mm_set1_epi8(kLf), cr = _mm_set1_epi8(kCr), sub = _mm_set1_epi8(kSub);
    __m128i count = _mm_setzero_si128(), found_sub = _mm_setzero_si128();
    for (size_t i = 0; i < kLineGroup; i += 16) {
        const __m128i v = load(p + i), next = load(p + i + 1);
        // A comparison is -1 in each lane where it holds: a lane gains at most one a step.
        count =
            _mm_sub_epi8(count, counted_end(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(next, lf)));
        found_sub |= _mm_cmpeq_epi8(v, sub);
    }
    return bits(found_sub) ? -1 : sum_lanes(count);
}

template <size_t kBytes>
[[gnu::always_inline]] inline int64_t count_lf_in(const char* p) {
    static_assert(kBytes / 16 <= 255, "a byte lane counts at most 255");
    const __m128i lf = _mm_set1_epi8(kLf), cr = _mm_set1_epi8(kCr), sub = _mm_set1_epi8(kSub);
    __m128i count = _mm_setzero_si128(), other = _mm_setzero_si128();
    for (size_t i = 0; i < kBytes; i += 16) {
        const __m128i v = load(p + i);
        count = _mm_sub_epi8(count, _mm_cmpeq_epi8(v, lf));
        other |= _mm_cmpeq_epi8(v, cr) | _mm_cmpeq_epi8(v, sub);
    }
    return bits(other) ? -1 : sum_lanes(count);
}
[[gnu::always_inline]] inline int64_t count_lf(const char* p) { return count_lf_in<kLineGroup>(p); }
[[gnu::always_inline]] inline int64_t count_lf_run(const char* p) { return count_lf_in<kLfRun>(p); }

[[gnu::always_inline]] inline size_t after_end(const char* p, int64_t k) {
    const __m128i cr = _mm_set1_epi8(kCr), lf = _mm_set1_epi8(kLf);
    for (size_t i = 0;; i += 16) {
        const __m128i v = load(p + i), next = load(p + i + 1);
        // A few line ends at most in 16 bytes: each is taken off the mask in turn.
        for (unsigned m = bits(counted_end(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(next, lf))); m;
             m &= m - 1)
            if (--k == 0) return i + static_cast<size_t>(__builtin_ctz(m)) + 1;
    }
}

[[gnu::always_inline]] inline LowCodes low_codes(const char* p) {
    const __m128i top = _mm_set1_epi8(31), lf = _mm_set1_epi8(kLf), cr = _mm_set1_epi8(kCr);
    const __m128i v0 = load(p), v1 = load(p + 16), v2 = load(p + 32), v3 = load(p + 48);
    LowCodes m;
    m.low = bits64(at_most(v0, top), at_most(v1, top), at_most(v2, top), at_most(v3, top));
    m.lf = m.low
               ? bits64(_mm_cmpeq_epi8(v0, lf), _mm_cmpeq_epi8(v1, lf), _mm_cmpeq_epi8(v2, lf), _mm_cmpeq_epi8(v3, lf))
               : 0;
    // Most text ends its lines with LF alone: the CRs are looked for only when there is more.
    m.cr = m.low != m.lf
               ? bits64(_mm_cmpeq_epi8(v0, cr), _mm_cmpeq_epi8(v1, cr), _mm_cmpeq_epi8(v2, cr), _mm_cmpeq_epi8(v3, cr))
               : 0;
    return m;
}

[[gnu::always_inline]] inline uint64_t at_most(const char* p, uint8_t top) {
    const __m128i t = _mm_set1_epi8(static_cast<char>(top));
    return bits64(at_most(load(p), t), at_most(load(p + 16), t), at_most(load(p + 32), t), at_most(load(p + 48), t));
}

[[gnu::always_inline]] inline uint64_t high_bytes(const char* p) {
    const __m128i v0 = load(p), v1 = load(p + 16), v2 = load(p + 32), v3 = load(p + 48);
    // One test tells the common case, 64 bytes of ASCII, before any mask is made.
    if (bits(v0 | v1 | v2 | v3) == 0) return 0;
    return bits64(v0, v1, v2, v3);
}

[[gnu::always_inline]] inline uint64_t continuation_bytes(const char* p) {
    // As signed bytes 0x80-0xBF are exactly those below 0xC0.
    const __m128i lead = _mm_set1_epi8(static_cast<char>(0xC0));
    return bits64(_mm_cmplt_epi8(load(p), lead), _mm_cmplt_epi8(load(p + 16), lead), _mm_cmplt_epi8(load(p + 32), lead),
                  _mm_cmplt_epi8(load(p + 48), lead));
}

[[gnu::always_inline]] inline uint64_t lead_bytes(const char* p) {
    // As signed bytes 0xC0-0xFF are exactly those above 0xBF and below 0.
    const __m128i below_lead = _mm_set1_epi8(static_cast<char>(0xBF)), zero = _mm_setzero_si128();
    auto lead = [&](__m128i v) { return _mm_cmpgt_epi8(v, below_lead) & _mm_cmplt_epi8(v, zero); };
    return bits64(lead(load(p)), lead(load(p + 16)), lead(load(p + 32)), lead(load(p + 48)));
}

[[gnu::always_inline]] inline size_t plain_run(const char* p, size_t n) {
    const __m128i tab = _mm_set1_epi8('\t');
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = load(p + i);
        if (const unsigned m = bits(v) | bits(_mm_cmpeq_epi8(v, tab))) return i + static_cast<size_t>(__builtin_ctz(m));
    }
    return i + scalar::plain_run(p + i, n - i);
}

inline size_t plain_lines(const char* p, size_t n, int64_t width, bool high_stops, PlainLines& r) {
    return plain_lines_by<false>(p, n, width, high_stops, r, [](const char* q, uint64_t& high) {
        high = high_bytes(q);
        return low_codes(q);
    });
}

// A cell is four bytes: its code (three) and its attribute, one 32-bit lane.
static_assert(sizeof(Cell) == 4);
[[gnu::always_inline]] inline int word_of(Cell c) {
    uint32_t w;
    std::memcpy(&w, &c, sizeof w);
    return static_cast<int>(w);
}

[[gnu::always_inline]] inline void fill_cells(Cell* to, size_t n, Cell c) {
    const __m128i four = _mm_set1_epi32(word_of(c));
    size_t x = 0;
    for (; x + 4 <= n; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), four);
    scalar::fill_cells(to + x, n - x, c);
}

[[gnu::always_inline]] inline void copy_cells(Cell* to, const Cell* from, size_t n) {
    size_t x = 0;
    for (; x + 4 <= n; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), load(from + x));
    scalar::copy_cells(to + x, from + x, n - x);
}

// Eight bytes (16-bit lanes, the high bytes zero) as eight cells of attribute pen.
[[gnu::always_inline]] inline void store_cells8(Cell* to, __m128i half, __m128i pen) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(_mm_unpacklo_epi16(half, zero), pen));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_or_si128(_mm_unpackhi_epi16(half, zero), pen));
}

[[gnu::always_inline]] inline size_t cells_of_bytes(Cell* to, const char* s, size_t n, uint8_t attr, uint16_t stops) {
    // Sixteen at a time while none of them is below 16, where the stops are.
    const __m128i low = _mm_set1_epi8(15), zero = _mm_setzero_si128();
    const __m128i pen = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(attr) << 24));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = load(s + i);
        if (bits(at_most(v, low)) != 0) break;
        store_cells8(to + i, _mm_unpacklo_epi8(v, zero), pen);
        store_cells8(to + i + 8, _mm_unpackhi_epi8(v, zero), pen);
    }
    // Then eight at a time: a line's last bytes are most of a screen line's byte-by-byte
    // work, and this step takes a key's writing down by about a twentieth.
    if (i + 8 <= n) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i));
        if ((bits(at_most(v, low)) & 0xffu) == 0) {
            store_cells8(to + i, _mm_unpacklo_epi8(v, zero), pen);
            i += 8;
        }
    }
    return i + scalar::cells_of_bytes(to + i, s + i, n - i, attr, stops);
}

// Four cells' compare results (32-bit lanes, all ones or none) as 4 bits.
[[gnu::always_inline]] inline unsigned bits4(__m128i four) {
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(four)));
}

// The mask is made as two 64-bit halves, which a row of constant length fills without
// any shift of the whole.
template <class Test>
[[gnu::always_inline]] inline CellMask cell_mask(size_t n, Test&& test) {
    uint64_t lo = 0, hi = 0;
    size_t x = 0;
    for (; x + 4 <= n && x < 64; x += 4) lo |= uint64_t{bits4(test(x))} << x;
    for (; x + 4 <= n; x += 4) hi |= uint64_t{bits4(test(x))} << (x - 64);
    return CellMask{lo} | CellMask{hi} << 64;
}

[[gnu::always_inline]] inline CellMask differing_cells(const Cell* a, const Cell* b, size_t n) {
    const CellMask same = cell_mask(n, [&](size_t x) { return _mm_cmpeq_epi32(load(a + x), load(b + x)); });
    const size_t whole = n / 4 * 4;
    if (whole == n) return ~same & (whole >= 128 ? ~CellMask{0} : (CellMask{1} << whole) - 1);
    return (~same & ((CellMask{1} << whole) - 1)) | scalar::differing_cells(a + whole, b + whole, n - whole) << whole;
}

[[gnu::always_inline]] inline CellMask cells_either(const Cell* row, size_t n, Cell x, Cell y) {
    const __m128i vx = _mm_set1_epi32(word_of(x)), vy = _mm_set1_epi32(word_of(y));
    const size_t whole = n / 4 * 4;
    const CellMask m = cell_mask(n, [&](size_t i) {
        const __m128i v = load(row + i);
        return _mm_cmpeq_epi32(v, vx) | _mm_cmpeq_epi32(v, vy);
    });
    return whole == n ? m : m | scalar::cells_either(row + whole, n - whole, x, y) << whole;
}

[[gnu::always_inline]] inline CellMask cells_with_bits(const Cell* row, size_t n, uint32_t code_bits) {
    const __m128i want = _mm_set1_epi32(static_cast<int>(code_bits)), zero = _mm_setzero_si128();
    const size_t whole = n / 4 * 4;
    // Most rows have no such cell (none of a CP437 chapter's have): the cells ORed together
    // tell so at a fifth of the cost of the mask.
    __m128i any = zero;
    for (size_t i = 0; i < whole; i += 4) any |= load(row + i);
    if (whole == n && bits(_mm_cmpeq_epi32(any & want, zero)) == 0xffff) return 0;
    const CellMask none = cell_mask(n, [&](size_t i) { return _mm_cmpeq_epi32(load(row + i) & want, zero); });
    const CellMask m = ~none & (whole >= 128 ? ~CellMask{0} : (CellMask{1} << whole) - 1);
    return whole == n ? m : m | scalar::cells_with_bits(row + whole, n - whole, code_bits) << whole;
}

[[gnu::always_inline]] inline bool same_cells(const Cell* a, const Cell* b, size_t n) {
    size_t x = 0;
    for (; x + 4 <= n; x += 4)
        if (bits(_mm_cmpeq_epi32(load(a + x), load(b + x))) != 0xffff) return false;
    return scalar::same_cells(a + x, b + x, n - x);
}

}  // namespace sse2

// The build's baseline way, for the primitives run per 64 bytes or per row.
namespace base = sse2;
#else
namespace base = scalar;
#endif

}  // namespace bytes

}  // namespace platform
