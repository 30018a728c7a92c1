// The byte primitives' table of ways, the AVX2 bodies of those that read whole blocks, and
// the choice of the widest way, made once.
#include "platform/byte_scan.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(QUORVANE_SSE2)
#include <immintrin.h>
#endif

namespace platform {

namespace {

using namespace line_end;

#if defined(QUORVANE_SSE2)

// Thirty-two bytes at a time; the rest goes the SSE2 way.
namespace avx2 {

#define QUORVANE_AVX2 __attribute__((target("avx2,popcnt")))
// The loops that read whole chapters start on a cache line, so that where the code before
// them ends cannot move a loop's branches into two lines: that alone took the search of a
// chapter up by a sixth.
#define QUORVANE_LINE __attribute__((aligned(64)))

QUORVANE_AVX2 inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
QUORVANE_AVX2 inline unsigned bits(__m256i hits) { return static_cast<unsigned>(_mm256_movemask_epi8(hits)); }

// Four vectors a step while none holds the byte: a long stretch without it (a block with
// no Ctrl-Z) costs what reading it does.
QUORVANE_AVX2 size_t find_byte(const char* p, size_t n, char c) {
    const __m256i want = _mm256_set1_epi8(c);
    size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        const __m256i a = _mm256_cmpeq_epi8(load(p + i), want), b = _mm256_cmpeq_epi8(load(p + i + 32), want);
        const __m256i x = _mm256_cmpeq_epi8(load(p + i + 64), want), y = _mm256_cmpeq_epi8(load(p + i + 96), want);
        if (bits(a | b | x | y)) break;
    }
    for (; i + 32 <= n; i += 32)
        if (const unsigned m = bits(_mm256_cmpeq_epi8(load(p + i), want)))
            return i + static_cast<size_t>(__builtin_ctz(m));
    return i + bytes::sse2::find_byte(p + i, n - i, c);
}

QUORVANE_AVX2 size_t find_stop(const char* p, size_t n) {
    const __m256i cr = _mm256_set1_epi8(kCr), lf = _mm256_set1_epi8(kLf), sub = _mm256_set1_epi8(kSub);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = load(p + i);
        if (const unsigned m = bits(_mm256_cmpeq_epi8(v, cr) | _mm256_cmpeq_epi8(v, lf) | _mm256_cmpeq_epi8(v, sub)))
            return i + static_cast<size_t>(__builtin_ctz(m));
    }
    return i + bytes::sse2::find_stop(p + i, n - i);
}

// The scan runs without calls, so its constants stay in registers; a place found is
// handed to accept outside it, and the scan resumes after that vector.
QUORVANE_AVX2 QUORVANE_LINE size_t find_pair(const char* p, size_t n, const BytePair& q) {
    size_t i = 0;
    for (;;) {
        const __m256i f1 = _mm256_set1_epi8(static_cast<char>(q.first[0]));
        const __m256i f2 = _mm256_set1_epi8(static_cast<char>(q.first[1]));
        const __m256i l1 = _mm256_set1_epi8(static_cast<char>(q.last[0]));
        const __m256i l2 = _mm256_set1_epi8(static_cast<char>(q.last[1]));
        unsigned m = 0;
        for (; i + 32 <= n; i += 32) {
            const __m256i a = load(p + i), z = load(p + i + q.gap);
            m = bits((_mm256_cmpeq_epi8(a, f1) | _mm256_cmpeq_epi8(a, f2)) &
                     (_mm256_cmpeq_epi8(z, l1) | _mm256_cmpeq_epi8(z, l2)));
            if (m) break;
        }
        if (!m) return i + bytes::sse2::find_pair(p + i, n - i, q);
        for (; m; m &= m - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(m));
            if (bytes::scalar::passes(p + at, q)) return at;
        }
        i += 32;
    }
}

// The bytes of the class among the 32 at v, as a vector (0xFF where one stands): the
// byte's low four bits pick a row of the table of its half (the other half's lookup gives
// 0, as its top bit is set), its high four bits the bit in that row.
QUORVANE_AVX2 inline __m256i class_hits(const __m256i v, const __m256i low, const __m256i high, const __m256i bit_of) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i lo = _mm256_and_si256(v, _mm256_or_si256(nibble, top));
    const __m256i row =
        _mm256_or_si256(_mm256_shuffle_epi8(low, lo), _mm256_shuffle_epi8(high, _mm256_xor_si256(lo, top)));
    const __m256i bit = _mm256_shuffle_epi8(bit_of, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    return _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit);
}

QUORVANE_AVX2 size_t find_in_class(const char* p, size_t n, const ByteClass& c) {
    const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.low)));
    const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.high)));
    const __m256i bit_of = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                                            32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        if (const unsigned m = bits(class_hits(load(p + i), low, high, bit_of)))
            return i + static_cast<size_t>(__builtin_ctz(m));
    return i + bytes::scalar::find_in_class(p + i, n - i, c);
}

QUORVANE_AVX2 inline int64_t sum_lanes(__m256i counts) {
    return bytes::sse2::sum_lanes(_mm256_castsi256_si128(counts)) +
           bytes::sse2::sum_lanes(_mm256_extracti128_si256(counts, 1));
}

// A class as the pair scan tests it: by a comparison a group where it has one or two
// groups, else by its tables.
struct WideClass {
    __m256i bit[2], value[2];  // the groups
    __m256i low, high;         // the tables
};

// A table of 16 bytes in both halves, as a lookup of 32 bytes takes it.
QUORVANE_AVX2 inline __m256i row16(const uint8_t* t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

QUORVANE_AVX2 inline WideClass wide_class(const ByteClass& c) {
    return {{_mm256_set1_epi8(static_cast<char>(c.bit[0])), _mm256_set1_epi8(static_cast<char>(c.bit[1]))},
            {_mm256_set1_epi8(static_cast<char>(c.value[0])), _mm256_set1_epi8(static_cast<char>(c.value[1]))},
            row16(c.low),
            row16(c.high)};
}

// The bytes of a class among the 32 at v, by its groups or its tables, as a vector, so
// that the pair scan joins its tests before it takes their bits once.
template <int kGroups>
QUORVANE_AVX2 inline __m256i wide_hits(const __m256i v, const WideClass& c, const __m256i bit_of) {
    if constexpr (kGroups == 1) {
        return _mm256_cmpeq_epi8(_mm256_or_si256(v, c.bit[0]), c.value[0]);
    } else if constexpr (kGroups == 2) {
        return _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_or_si256(v, c.bit[0]), c.value[0]),
                               _mm256_cmpeq_epi8(_mm256_or_si256(v, c.bit[1]), c.value[1]));
    } else {
        return class_hits(v, c.low, c.high, bit_of);
    }
}

// Lead pairs: a lead's groups by two lookups of 16 bytes, one for each half (the rows of
// its low and high four bits share those of the leads with such halves: a few leads more
// than the table's, the high rows of bytes below 0xC0 empty), the next byte's by the
// table itself, four lookups of 16 bytes that bits 4 and 5 choose from (a byte below 0x80
// finds none; one from 0xC0 up, which never follows a lead in UTF-8, one as if it were a
// continuation byte). The scan may so take a few more pairs than the tables, never fewer:
// a place it passes is tested whole before accept sees it.
struct WidePairs {
    __m256i lead_low, lead_high, next[4];
};

QUORVANE_AVX2 inline WidePairs wide_pairs(const LeadPairs* g) {
    WidePairs w{};
    uint8_t rows[2][16] = {};
    if (g)
        for (int k = 0; k < 64; ++k) {
            rows[0][k & 15] = static_cast<uint8_t>(rows[0][k & 15] | g->lead[k]);
            rows[1][0xC + (k >> 4)] = static_cast<uint8_t>(rows[1][0xC + (k >> 4)] | g->lead[k]);
        }
    w.lead_low = row16(rows[0]);
    w.lead_high = row16(rows[1]);
    for (int t = 0; t < 4; ++t) w.next[t] = g ? row16(g->next + 16 * t) : _mm256_setzero_si256();
    return w;
}

QUORVANE_AVX2 inline __m256i lead_groups(const __m256i v, const WidePairs& g) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    return _mm256_and_si256(_mm256_shuffle_epi8(g.lead_low, _mm256_and_si256(v, nibble)),
                            _mm256_shuffle_epi8(g.lead_high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
}

QUORVANE_AVX2 inline __m256i next_groups(const __m256i v, const WidePairs& g) {
    const __m256i at = _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80)));
    // A blend takes each byte's top bit: bit 4 shifted there, then bit 5.
    const __m256i bit4 = _mm256_slli_epi16(at, 3), bit5 = _mm256_slli_epi16(at, 2);
    const __m256i low =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(g.next[0], at), _mm256_shuffle_epi8(g.next[1], at), bit4);
    const __m256i high =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(g.next[2], at), _mm256_shuffle_epi8(g.next[3], at), bit4);
    return _mm256_blendv_epi8(low, high, bit5);
}

// How the scan tests the second pair: not at all, by its classes' tables, or as lead pairs.
enum class Second { kNone, kClasses, kLeadPairs };

// The loop of find_class_pairs, for a first pair (if any) whose classes are tested by
// comparisons or by tables, with its third class (if any, of groups); the second pair is
// tested whole, without branches, so that text where its bytes stand now and then costs
// no mispredicted jumps. The scan runs without calls, so its constants stay in registers;
// the places found are handed to accept outside it, and the scan resumes after that
// vector.
template <bool kOne, int kGroupsA, int kGroupsB, int kGroupsE, Second kTwo>
QUORVANE_AVX2 QUORVANE_LINE size_t class_pairs(const char* p, size_t n, const ClassPairs& q) {
    constexpr bool third = kOne && kGroupsE != 0;
    const size_t gap = kOne ? q.gap : 0, gap2 = kTwo != Second::kNone ? q.gap2 : 0, gap3 = third ? q.gap3 : 0;
    const size_t reach = gap > gap2 ? gap : gap2;
    size_t i = 0;
    for (;;) {
        const __m256i bit_of = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8,
                                                16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        const bool two = kTwo != Second::kNone;
        const WideClass a = wide_class(kOne ? *q.a : *q.c), b = wide_class(kOne ? *q.b : *q.d);
        const WideClass c = wide_class(two ? *q.c : *q.a), d = wide_class(two ? *q.d : *q.b);
        const WideClass e = wide_class(third ? *q.e : kOne ? *q.a : *q.c);
        const WidePairs g = wide_pairs(kTwo == Second::kLeadPairs ? q.pairs : nullptr);
        unsigned m = 0;
        for (; i + reach + 32 <= n; i += 32) {
            const __m256i v = load(p + i);
            __m256i hits = _mm256_setzero_si256();
            if constexpr (kOne) {
                hits = _mm256_and_si256(wide_hits<kGroupsA>(v, a, bit_of),
                                        wide_hits<kGroupsB>(load(p + i + gap), b, bit_of));
                if constexpr (third) hits = _mm256_and_si256(hits, wide_hits<kGroupsE>(load(p + i + gap3), e, bit_of));
            }
            if constexpr (kTwo == Second::kClasses)
                hits = _mm256_or_si256(
                    hits, _mm256_and_si256(wide_hits<0>(v, c, bit_of), wide_hits<0>(load(p + i + gap2), d, bit_of)));
            if constexpr (kTwo == Second::kLeadPairs) {
                // The places of neither: no pair of the first, no group shared.
                const __m256i shared = _mm256_and_si256(lead_groups(v, g), next_groups(load(p + i + 1), g));
                m = ~bits(_mm256_andnot_si256(hits, _mm256_cmpeq_epi8(shared, _mm256_setzero_si256())));
            } else {
                m = bits(hits);
            }
            if (m) break;
        }
        if (!m) break;
        for (; m; m &= m - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(m));
            if (pair_stands(p, at, n, q) && (!q.accept || q.accept(q.context, at))) return at;
        }
        i += 32;
    }
    for (; i < n; ++i)
        if (pair_stands(p, i, n, q) && (!q.accept || q.accept(q.context, i))) return i;
    return n;
}

template <bool kOne, int kGroupsA, int kGroupsB, int kGroupsE>
QUORVANE_AVX2 size_t class_pairs_abe(const char* p, size_t n, const ClassPairs& q) {
    if (!q.c) return class_pairs<kOne, kGroupsA, kGroupsB, kGroupsE, Second::kNone>(p, n, q);
    if (q.pairs && q.gap2 == 1) return class_pairs<kOne, kGroupsA, kGroupsB, kGroupsE, Second::kLeadPairs>(p, n, q);
    return class_pairs<kOne, kGroupsA, kGroupsB, kGroupsE, Second::kClasses>(p, n, q);
}

// A third class of groups is tested in the step (one of tables is left to accept).
template <int kGroupsA, int kGroupsB>
QUORVANE_AVX2 size_t class_pairs_ab(const char* p, size_t n, const ClassPairs& q) {
    switch (q.e ? q.e->groups : 0) {
        case 1: return class_pairs_abe<true, kGroupsA, kGroupsB, 1>(p, n, q);
        case 2: return class_pairs_abe<true, kGroupsA, kGroupsB, 2>(p, n, q);
        default: return class_pairs_abe<true, kGroupsA, kGroupsB, 0>(p, n, q);
    }
}

template <int kGroupsA>
QUORVANE_AVX2 size_t class_pairs_a(const char* p, size_t n, const ClassPairs& q) {
    switch (q.b->groups) {
        case 1: return class_pairs_ab<kGroupsA, 1>(p, n, q);
        case 2: return class_pairs_ab<kGroupsA, 2>(p, n, q);
        default: return class_pairs_ab<0, 0>(p, n, q);
    }
}

// The first pair's classes both by groups, or both by tables.
QUORVANE_AVX2 size_t find_class_pairs(const char* p, size_t n, const ClassPairs& q) {
    if (!q.a && !q.c) return n;
    if (!q.a) return class_pairs_abe<false, 0, 0, 0>(p, n, q);
    switch (q.a->groups) {
        case 1: return class_pairs_a<1>(p, n, q);
        case 2: return class_pairs_a<2>(p, n, q);
        default: return class_pairs_ab<0, 0>(p, n, q);
    }
}

// The rule is applied to the compare results as bit masks: a call may not pass a 32-byte
// vector to code built without AVX.
QUORVANE_AVX2 QUORVANE_LINE int64_t count_ends(const char* p) {
    const __m256i lf = _mm256_set1_epi8(kLf), cr = _mm256_set1_epi8(kCr), sub = _mm256_set1_epi8(kSub);
    int64_t n = 0;
    unsigned found_sub = 0;
    for (size_t i = 0; i < kLineGroup; i += 32) {
        const __m256i v = load(p + i), next = load(p + i + 1);
        n += __builtin_popcount(counted_end<unsigned>(bits(_mm256_cmpeq_epi8(v, lf)), bits(_mm256_cmpeq_epi8(v, cr)),
                                                      bits(_mm256_cmpeq_epi8(next, lf))));
        found_sub |= bits(_mm256_cmpeq_epi8(v, sub));
    }
    return found_sub ? -1 : n;
}

QUORVANE_AVX2 QUORVANE_LINE int64_t count_lf(const char* p) {
    const __m256i lf = _mm256_set1_epi8(kLf), cr = _mm256_set1_epi8(kCr), sub = _mm256_set1_epi8(kSub);
    __m256i count = _mm256_setzero_si256(), other = _mm256_setzero_si256();
    for (size_t i = 0; i < kLineGroup; i += 32) {
        const __m256i v = load(p + i);
        count = _mm256_sub_epi8(count, _mm256_cmpeq_epi8(v, lf));
        other |= _mm256_cmpeq_epi8(v, cr) | _mm256_cmpeq_epi8(v, sub);
    }
    return bits(other) ? -1 : sum_lanes(count);
}

// A run: CR and Ctrl-Z are told by one table lookup on each byte's low half (the table
// gives back the byte itself only for those two), and two sums alternate so that no step
// waits for the one before.
QUORVANE_AVX2 QUORVANE_LINE int64_t count_lf_run(const char* p) {
    const __m256i lf = _mm256_set1_epi8(kLf);
    // Indexed by the low four bits: 13 gives CR, 10 gives Ctrl-Z, every other place a byte
    // with the top bit set, which the lookup never returns for the bytes it looks up there.
    const __m128i half =
        _mm_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, -128, -128, kSub, -128, -128, kCr, -128, -128);
    const __m256i table = _mm256_broadcastsi128_si256(half);
    static_assert(kLfRun / 64 <= 255, "a byte lane counts at most 255");
    __m256i count0 = _mm256_setzero_si256(), count1 = _mm256_setzero_si256(), other = _mm256_setzero_si256();
    for (size_t i = 0; i < kLfRun; i += 64) {
        const __m256i a = load(p + i), b = load(p + i + 32);
        count0 = _mm256_sub_epi8(count0, _mm256_cmpeq_epi8(a, lf));
        count1 = _mm256_sub_epi8(count1, _mm256_cmpeq_epi8(b, lf));
        other |=
            _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, a), a) | _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, b), b);
    }
    return bits(other) ? -1 : sum_lanes(count0) + sum_lanes(count1);
}

// Plain text's lines: one signed comparison tells the codes below 32 and the bytes of 128
// and above at once, so that a chunk of a line or two of text with its LF costs two
// comparisons a half; the CRs and the high bytes are told apart only when there is more.
QUORVANE_AVX2 size_t plain_lines(const char* p, size_t n, int64_t width, bool high_stops, PlainLines& out) {
    const __m256i space = _mm256_set1_epi8(32), lf = _mm256_set1_epi8(kLf), cr = _mm256_set1_epi8(kCr);
    PlainLines r = out;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m256i a = load(p + i), b = load(p + i + 32);
        const uint64_t special = bits(_mm256_cmpgt_epi8(space, a)) | uint64_t{bits(_mm256_cmpgt_epi8(space, b))} << 32;
        const uint64_t lfs = bits(_mm256_cmpeq_epi8(a, lf)) | uint64_t{bits(_mm256_cmpeq_epi8(b, lf))} << 32;
        uint64_t low = special, crs = 0, high = 0;
        if (special != lfs) {
            high = bits(a) | uint64_t{bits(b)} << 32;
            low = special & ~high;
            crs = bits(_mm256_cmpeq_epi8(a, cr)) | uint64_t{bits(_mm256_cmpeq_epi8(b, cr))} << 32;
        }
        if (!bytes::plain_chunk<true>(low, lfs, crs, high, high_stops, width, r)) break;
    }
    out = r;
    return i;
}

#undef QUORVANE_AVX2

}  // namespace avx2

// Sixty-four bytes at a time, with the byte lookups of AVX-512's VBMI, which take a table
// of 64 or 128 bytes whole: the pair scan of UTF-8 text, whose lead bytes and the bytes
// after them each take one lookup.
namespace avx512 {

#define QUORVANE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt,bmi")))

QUORVANE_AVX512 inline __m512i load(const void* p) { return _mm512_loadu_si512(p); }

// A class of one or two groups as the scan tests it: a byte is of it when, with a group's
// bit set, it equals the group's value (a class of one group has it twice).
struct Groups512 {
    __m512i bit[2], value[2];
};

QUORVANE_AVX512 inline Groups512 groups512(const ByteClass* c) {
    Groups512 w{};
    if (!c) return w;
    for (int g = 0; g < 2; ++g) {
        const int k = g < c->groups ? g : 0;
        w.bit[g] = _mm512_set1_epi8(static_cast<char>(c->bit[k]));
        w.value[g] = _mm512_set1_epi8(static_cast<char>(c->value[k]));
    }
    return w;
}

// The bytes of the class among the 64 at v, of those in `among`: the mask registers'
// own AND, which a comparison under a mask does, and OR, so that the scan's masks stay in
// them (moving each to a general register took a cycle, the scan's most).
QUORVANE_AVX512 inline __mmask64 mask512(__mmask64 among, const __m512i v, const Groups512& c, bool two) {
    const __mmask64 m = _mm512_mask_cmpeq_epi8_mask(among, _mm512_or_si512(v, c.bit[0]), c.value[0]);
    return two ? _kor_mask64(m, _mm512_mask_cmpeq_epi8_mask(among, _mm512_or_si512(v, c.bit[1]), c.value[1])) : m;
}

// The scan runs without calls, so its constants stay in registers (a call may change
// every vector register); the places found are handed to accept outside it, and the scan
// resumes after that vector.
template <bool kOne, bool kThird, bool kTwo>
QUORVANE_AVX512 QUORVANE_LINE size_t class_pairs(const char* p, size_t n, const ClassPairs& q) {
    const size_t gap = kOne ? q.gap : 0, gap3 = kThird ? q.gap3 : 0;
    const size_t reach = kTwo && gap < 1 ? 1 : gap;
    const bool two_a = kOne && q.a->groups == 2, two_b = kOne && q.b->groups == 2;
    const bool two_e = kThird && q.e->groups == 2;
    size_t i = 0;
    for (;;) {
        const Groups512 a = groups512(q.a), b = groups512(q.b), e = groups512(q.e);
        const __m512i lead = kTwo ? load(q.pairs->lead) : _mm512_setzero_si512();
        const __m512i next = kTwo ? load(q.pairs->next) : _mm512_setzero_si512();
        const __m512i lowest_lead = _mm512_set1_epi8(static_cast<char>(0xC0));
        __mmask64 m = 0;
        for (; i + reach + 64 <= n; i += 64) {
            const __m512i v = load(p + i);
            __mmask64 one = 0, two = 0;
            if constexpr (kOne) {
                one = mask512(mask512(~__mmask64{0}, v, a, two_a), load(p + i + gap), b, two_b);
                if constexpr (kThird) one = mask512(one, load(p + i + gap3), e, two_e);
            }
            if constexpr (kTwo) {
                // A lookup takes the low six bits: those of a lead byte (the others' groups
                // left out) and of a continuation byte. (The lookup without a mask leaves
                // GCC 12 warning of its header's own value.)
                const __m512i x = _mm512_maskz_permutexvar_epi8(_mm512_cmpge_epu8_mask(v, lowest_lead), v, lead);
                const __m512i y = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, load(p + i + 1), next);
                two = _mm512_test_epi8_mask(x, y);
            }
            if (!_kortestz_mask64_u8(one, two)) {
                m = _kor_mask64(one, two);
                break;
            }
        }
        if (!m) break;
        for (; m; m &= m - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctzll(m));
            if (q.accept ? q.accept(q.context, at) : pair_stands(p, at, n, q)) return at;
        }
        i += 64;
    }
    for (; i < n; ++i)
        if (pair_stands(p, i, n, q) && (!q.accept || q.accept(q.context, i))) return i;
    return n;
}

// Classes of groups and a second pair given as lead pairs this way; any other, the AVX2
// way.
QUORVANE_AVX512 size_t find_class_pairs(const char* p, size_t n, const ClassPairs& q) {
    const bool one = q.a != nullptr, third = one && q.e != nullptr, two = q.c != nullptr;
    if ((one && (q.a->groups == 0 || q.b->groups == 0 || (third && q.e->groups == 0))) ||
        (two && (!q.pairs || q.gap2 != 1)))
        return avx2::find_class_pairs(p, n, q);
    if (!one) return two ? class_pairs<false, false, true>(p, n, q) : n;
    if (third) return two ? class_pairs<true, true, true>(p, n, q) : class_pairs<true, true, false>(p, n, q);
    return two ? class_pairs<true, false, true>(p, n, q) : class_pairs<true, false, false>(p, n, q);
}

#undef QUORVANE_AVX512
#undef QUORVANE_LINE

}  // namespace avx512

#endif

size_t find_class_pairs_bytewise(const char* p, size_t n, const ClassPairs& q) {
    for (size_t i = 0; i < n; ++i)
        if (pair_stands(p, i, n, q) && (!q.accept || q.accept(q.context, i))) return i;
    return n;
}

constexpr ByteScanWay kScalar = {
    "bytewise",
    bytes::scalar::find_byte,
    bytes::scalar::find_stop,
    bytes::scalar::find_in_class,
    bytes::scalar::find_pair,
    bytes::scalar::count_ends,
    bytes::scalar::count_lf,
    bytes::scalar::count_lf_run,
    bytes::scalar::after_end,
    bytes::scalar::low_codes,
    bytes::scalar::at_most,
    bytes::scalar::high_bytes,
    bytes::scalar::continuation_bytes,
    bytes::scalar::lead_bytes,
    bytes::scalar::plain_run,
    bytes::scalar::plain_lines,
    bytes::scalar::fill_cells,
    bytes::scalar::copy_cells,
    bytes::scalar::cells_of_bytes,
    bytes::scalar::differing_cells,
    bytes::scalar::cells_either,
    bytes::scalar::cells_with_bits,
    bytes::scalar::same_cells,
    find_class_pairs_bytewise,
};

std::vector<ByteScanWay> find_ways() {
    std::vector<ByteScanWay> ways = {kScalar};
#if defined(QUORVANE_SSE2)
    ByteScanWay sse2 = {
        "sse2",
        bytes::sse2::find_byte,
        bytes::sse2::find_stop,
        // A byte of a class has no SSE2 way: the table lookup it needs is SSSE3's.
        bytes::scalar::find_in_class,
        bytes::sse2::find_pair,
        bytes::sse2::count_ends,
        bytes::sse2::count_lf,
        bytes::sse2::count_lf_run,
        bytes::sse2::after_end,
        bytes::sse2::low_codes,
        bytes::sse2::at_most,
        bytes::sse2::high_bytes,
        bytes::sse2::continuation_bytes,
        bytes::sse2::lead_bytes,
        bytes::sse2::plain_run,
        bytes::sse2::plain_lines,
        bytes::sse2::fill_cells,
        bytes::sse2::copy_cells,
        bytes::sse2::cells_of_bytes,
        bytes::sse2::differing_cells,
        bytes::sse2::cells_either,
        bytes::sse2::cells_with_bits,
        bytes::sse2::same_cells,
        // Pairs of classes have no SSE2 way, as a byte of a class has none.
        find_class_pairs_bytewise,
    };
    ways.push_back(sse2);
    __builtin_cpu_init();  // this may run before the compiler's own start-up code
    if (__builtin_cpu_supports("avx2")) {
        ByteScanWay wide = sse2;
        wide.name = "avx2";
        wide.find_byte = avx2::find_byte;
        wide.find_stop = avx2::find_stop;
        wide.find_in_class = avx2::find_in_class;
        wide.find_pair = avx2::find_pair;
        wide.count_ends = avx2::count_ends;
        wide.count_lf = avx2::count_lf;
        wide.count_lf_run = avx2::count_lf_run;
        wide.plain_lines = avx2::plain_lines;
        wide.find_class_pairs = avx2::find_class_pairs;
        ways.push_back(wide);
        if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) {
            ByteScanWay widest = wide;
            widest.name = "avx512";
            widest.find_class_pairs = avx512::find_class_pairs;
            ways.push_back(widest);
        }
    }
#endif
    return ways;
}

}  // namespace

void make_class(ByteClass& c, const ByteSet& set) {
    c.set = set;
    uint8_t v[4];
    int n = 0;
    for (int b = 0; b < 256 && n <= 4; ++b)
        if (set.has(static_cast<uint8_t>(b))) {
            if (n < 4) v[n] = static_cast<uint8_t>(b);
            ++n;
        }
    auto one_bit = [](uint8_t x, uint8_t y) { return x != y && ((x ^ y) & ((x ^ y) - 1)) == 0; };
    c.groups = 0;
    c.bit[0] = c.bit[1] = c.value[0] = c.value[1] = 0;
    auto group = [&c](int g, uint8_t x, uint8_t y) {
        c.bit[g] = static_cast<uint8_t>(x ^ y);
        c.value[g] = static_cast<uint8_t>(x | y);
    };
    if (n == 1) {
        c.groups = 1;
        group(0, v[0], v[0]);
    } else if (n == 2) {
        c.groups = one_bit(v[0], v[1]) ? 1 : 2;
        if (c.groups == 1) {
            group(0, v[0], v[1]);
        } else {
            group(0, v[0], v[0]);
            group(1, v[1], v[1]);
        }
    } else if (n == 3 || n == 4) {
        // Two groups: a pair of one bit apart, and the rest, one value or another such pair.
        for (int x = 0; x < n && c.groups == 0; ++x)
            for (int y = x + 1; y < n && c.groups == 0; ++y) {
                if (!one_bit(v[x], v[y])) continue;
                uint8_t rest[2];
                int r = 0;
                for (int k = 0; k < n; ++k)
                    if (k != x && k != y) rest[r++] = v[k];
                if (r == 2 && !one_bit(rest[0], rest[1])) continue;
                c.groups = 2;
                group(0, v[x], v[y]);
                group(1, rest[0], rest[r - 1]);
            }
    }
    // One group is also its own second, so that a test of two groups tests it.
    if (c.groups == 1) group(1, static_cast<uint8_t>(c.value[0] & ~c.bit[0]), c.value[0]);
    for (int l = 0; l < 16; ++l) {
        c.low[l] = c.high[l] = 0;
        for (int h = 0; h < 8; ++h) {
            if (set.has(static_cast<uint8_t>(h << 4 | l))) c.low[l] |= static_cast<uint8_t>(1 << h);
            if (set.has(static_cast<uint8_t>((h + 8) << 4 | l))) c.high[l] |= static_cast<uint8_t>(1 << h);
        }
    }
}

std::span<const ByteScanWay> byte_scan_ways() {
    static const std::vector<ByteScanWay> ways = find_ways();
    return ways;
}

const ByteScanWay& chosen_way() {
    const auto ways = byte_scan_ways();
    if (const char* name = std::getenv("QUORVANE_BYTE_SCAN"))
        for (const ByteScanWay& way : ways)
            if (std::strcmp(way.name, name) == 0) return way;
    return ways.back();
}

}  // namespace platform
