// Finding a search text in a block of bytes: the places where its first and last letters
// stand, in either case, are found 16 or 32 bytes at a time, and only they are compared
// whole; and the bytes of a set, 32 at a time by table lookups.
#include "text/text_find.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace text {

namespace {

constexpr uint8_t CR = 13, LF = 10, SUB = 26;

inline uint8_t fold(uint8_t c) { return static_cast<uint8_t>(c - (static_cast<uint8_t>(c - 'a') < 26 ? 32 : 0)); }

inline uint8_t other_case(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

size_t find_bytewise(const char* b, size_t i, size_t end, const TextFilter& t) {
    const size_t len = static_cast<size_t>(t.len);
    for (; i + len <= end; ++i)
        if (text_stands_at(b + i, t.text, t.len)) return i;
    return kNoPlace;
}

#if defined(__x86_64__)

size_t find_sse2(const char* b, size_t from, size_t end, const TextFilter& t) {
    const size_t len = static_cast<size_t>(t.len);
    if (end < from + len) return kNoPlace;
    const size_t last = end - len;  // the last place the text fits
    size_t i = from;
    const __m128i f1 = _mm_set1_epi8(static_cast<char>(t.text[0]));
    const __m128i f2 = _mm_set1_epi8(static_cast<char>(other_case(t.text[0])));
    const __m128i l1 = _mm_set1_epi8(static_cast<char>(t.text[len - 1]));
    const __m128i l2 = _mm_set1_epi8(static_cast<char>(other_case(t.text[len - 1])));
    for (; i + 15 <= last; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + len - 1));
        unsigned m = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, f1), _mm_cmpeq_epi8(a, f2)),
                                            _mm_or_si128(_mm_cmpeq_epi8(z, l1), _mm_cmpeq_epi8(z, l2)))));
        for (; m; m &= m - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(m));
            if (text_stands_at(b + at, t.text, t.len)) return at;
        }
    }
    return find_bytewise(b, i, end, t);
}

__attribute__((target("avx2"))) size_t find_avx2(const char* b, size_t from, size_t end, const TextFilter& t) {
    const size_t len = static_cast<size_t>(t.len);
    if (end < from + len) return kNoPlace;
    const size_t last = end - len;
    size_t i = from;
    const __m256i f1 = _mm256_set1_epi8(static_cast<char>(t.text[0]));
    const __m256i f2 = _mm256_set1_epi8(static_cast<char>(other_case(t.text[0])));
    const __m256i l1 = _mm256_set1_epi8(static_cast<char>(t.text[len - 1]));
    const __m256i l2 = _mm256_set1_epi8(static_cast<char>(other_case(t.text[len - 1])));
    for (; i + 31 <= last; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + len - 1));
        unsigned m = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, f1), _mm256_cmpeq_epi8(a, f2)),
                             _mm256_or_si256(_mm256_cmpeq_epi8(z, l1), _mm256_cmpeq_epi8(z, l2)))));
        for (; m; m &= m - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(m));
            if (text_stands_at(b + at, t.text, t.len)) return at;
        }
    }
    return find_sse2(b, i, end, t);
}

// The bytes of the class among the 32 at p, one bit each: the byte's low four bits pick a
// row of the table of its half (the other half's lookup gives 0, as its top bit is
// set), its high four bits the bit in that row.
__attribute__((target("avx2"))) inline unsigned class_mask(const __m256i v, const __m256i low, const __m256i high,
                                                           const __m256i bit_of) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i lo = _mm256_and_si256(v, _mm256_or_si256(nibble, top));
    const __m256i row =
        _mm256_or_si256(_mm256_shuffle_epi8(low, lo), _mm256_shuffle_epi8(high, _mm256_xor_si256(lo, top)));
    const __m256i bit = _mm256_shuffle_epi8(bit_of, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    const __m256i in = _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit);
    return static_cast<unsigned>(_mm256_movemask_epi8(in));
}

__attribute__((target("avx2"))) size_t find_byte_avx2(const char* b, size_t from, size_t end, const ByteClass& c) {
    const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.low)));
    const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.high)));
    const __m256i bit_of = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                                            32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    size_t i = from;
    for (; i + 32 <= end; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const unsigned m = class_mask(v, low, high, bit_of);
        if (m) return i + static_cast<size_t>(__builtin_ctz(m));
    }
    return find_byte_of_bytewise(b, i, end, c);
}

#endif

bool has_avx2() {
#if defined(__x86_64__)
    static const bool wide = [] {
        __builtin_cpu_init();  // this may run before the compiler's own start-up code
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return wide;
#else
    return false;
#endif
}

}  // namespace

void make_class(ByteClass& c, const ByteSet& set) {
    c.set = set;
    for (int l = 0; l < 16; ++l) {
        c.low[l] = c.high[l] = 0;
        for (int h = 0; h < 8; ++h) {
            if (set.has(static_cast<uint8_t>(h << 4 | l))) c.low[l] |= static_cast<uint8_t>(1 << h);
            if (set.has(static_cast<uint8_t>((h + 8) << 4 | l))) c.high[l] |= static_cast<uint8_t>(1 << h);
        }
    }
}

bool make_filter(TextFilter& t, const uint8_t* text, int len, Encoding encoding) {
    if (len < 1 || len > static_cast<int>(sizeof t.text)) return false;
    for (int k = 0; k < len; ++k) {
        if (text[k] == CR || text[k] == LF || text[k] == SUB || fold(text[k]) != text[k]) return false;
        t.text[k] = text[k];
    }
    t.len = len;
    t.decoded = encoding == Encoding::kUtf8;
    if (t.decoded) {
        // Every cell that the comparison upper-cases to the text's end cells.
        ByteSet first, last;
        for (int c = 0; c < 256; ++c) {
            const uint8_t cell = static_cast<uint8_t>(c);
            if (fold(cell) == text[0]) first.add(utf8_sources_of(cell));
            if (fold(cell) == text[len - 1]) last.add(utf8_sources_of(cell));
        }
        make_class(t.first, first);
        make_class(t.last, last);
    }
    return true;
}

size_t find_byte_of_bytewise(const char* b, size_t from, size_t end, const ByteClass& c) {
    for (size_t i = from; i < end; ++i)
        if (c.set.has(static_cast<uint8_t>(b[i]))) return i;
    return kNoPlace;
}

bool text_stands_at(const char* p, const uint8_t* text, int len) {
    for (int k = 0; k < len; ++k)
        if (fold(static_cast<uint8_t>(p[k])) != text[k]) return false;
    return true;
}

size_t find_text(const char* b, size_t from, size_t end, const TextFilter& t) {
#if defined(__x86_64__)
    return has_avx2() ? find_avx2(b, from, end, t) : find_sse2(b, from, end, t);
#else
    return find_bytewise(b, from, end, t);
#endif
}

size_t find_byte_of(const char* b, size_t from, size_t end, const ByteClass& c) {
#if defined(__x86_64__)
    if (has_avx2()) return find_byte_avx2(b, from, end, c);
#endif
    return find_byte_of_bytewise(b, from, end, c);
}

}  // namespace text
