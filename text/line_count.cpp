// The line-end counters: a byte at a time anywhere, and with 16- and 32-byte vectors on
// x86-64, both vector ways one body over the vector's width.
#include "text/line_count.h"

#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace text {

namespace {

constexpr char CR = 13, LF = 10, SUB = 26;

int64_t count_bytewise(const char* p) {
    int64_t n = 0;
    for (size_t i = 0; i < kLineGroup; ++i) {
        if (p[i] == SUB) return -1;
        n += p[i] == LF || (p[i] == CR && p[i + 1] != LF);
    }
    return n;
}

template <size_t kBytes>
int64_t count_lf_bytes(const char* p) {
    int64_t n = 0;
    for (size_t i = 0; i < kBytes; ++i) {
        if (p[i] == SUB || p[i] == CR) return -1;
        n += p[i] == LF;
    }
    return n;
}
int64_t count_lf_bytewise(const char* p) { return count_lf_bytes<kLineGroup>(p); }
int64_t count_lf_run_bytewise(const char* p) { return count_lf_bytes<kLfRun>(p); }

#if defined(__x86_64__)

// Vectors of 16 and 32 bytes, and the same bits seen as 64-bit words.
typedef char Bytes16 __attribute__((vector_size(16)));
typedef uint64_t Words16 __attribute__((vector_size(16)));
typedef char Bytes32 __attribute__((vector_size(32)));
typedef uint64_t Words32 __attribute__((vector_size(32)));
typedef unsigned char Counts16 __attribute__((vector_size(16)));
typedef unsigned char Counts32 __attribute__((vector_size(32)));

// One body for every vector width: inlined into each instruction set's own function, it is
// compiled with that function's instructions.
template <class Bytes, class Words>
[[gnu::always_inline]] inline int64_t count_in_vectors(const char* p) {
    constexpr size_t kWidth = sizeof(Bytes);
    const Bytes cr = Bytes{} + CR, lf = Bytes{} + LF, sub = Bytes{} + SUB;
    Bytes count{}, found_sub{};
    for (size_t i = 0; i < kLineGroup; i += kWidth) {
        Bytes v, next;
        std::memcpy(&v, p + i, kWidth);
        std::memcpy(&next, p + i + 1, kWidth);
        // A comparison is -1 in each lane where it holds; a lane gains at most one a step,
        // so no lane passes 16 and no word's eight lanes add up past a byte.
        const Bytes lone_cr = (Bytes)((next != lf) & (v == cr));
        count = count - (Bytes)(v == lf) - lone_cr;
        found_sub = found_sub | (Bytes)(v == sub);
    }
    const Words subs = (Words)found_sub, counts = (Words)count;
    uint64_t any_sub = 0;
    int64_t n = 0;
    for (size_t w = 0; w < kWidth / 8; ++w) {
        any_sub |= subs[w];
        // The sum of a word's eight byte counts, each small enough that no sum carries.
        n += static_cast<int64_t>((counts[w] * 0x0101010101010101u) >> 56);
    }
    return any_sub ? -1 : n;
}

// LFs alone: one load and compare a vector, with CR and Ctrl-Z looked for on the way.
// The counts are unsigned lanes, which may pass 127.
template <class Bytes, class Counts, class Words, size_t kBytes = kLineGroup>
[[gnu::always_inline]] inline int64_t count_lf_in_vectors(const char* p) {
    constexpr size_t kWidth = sizeof(Bytes);
    static_assert(kBytes / kWidth <= 255, "a byte lane counts at most 255");
    const Bytes cr = Bytes{} + CR, lf = Bytes{} + LF, sub = Bytes{} + SUB;
    Counts count{};
    Bytes other{};
    for (size_t i = 0; i < kBytes; i += kWidth) {
        Bytes v;
        std::memcpy(&v, p + i, kWidth);
        count = count - (Counts)(v == lf);
        other = other | (Bytes)(v == cr) | (Bytes)(v == sub);
    }
    const Words others = (Words)other, counts = (Words)count;
    uint64_t any = 0;
    int64_t n = 0;
    for (size_t w = 0; w < kWidth / 8; ++w) {
        any |= others[w];
        // Eight byte counts of up to 255 each: summed in pairs first, so nothing carries.
        const uint64_t pairs = (counts[w] & 0x00ff00ff00ff00ffu) + ((counts[w] >> 8) & 0x00ff00ff00ff00ffu);
        n += static_cast<int64_t>((pairs * 0x0001000100010001u) >> 48);
    }
    return any ? -1 : n;
}

int64_t count_sse2(const char* p) { return count_in_vectors<Bytes16, Words16>(p); }
int64_t count_lf_sse2(const char* p) { return count_lf_in_vectors<Bytes16, Counts16, Words16>(p); }
int64_t count_lf_run_sse2(const char* p) { return count_lf_in_vectors<Bytes16, Counts16, Words16, kLfRun>(p); }

__attribute__((target("avx2"))) int64_t count_avx2(const char* p) { return count_in_vectors<Bytes32, Words32>(p); }
__attribute__((target("avx2"))) int64_t count_lf_avx2(const char* p) {
    return count_lf_in_vectors<Bytes32, Counts32, Words32>(p);
}
// A run with AVX2 by hand: CR and Ctrl-Z are told by one table lookup on each byte's low
// half (the table gives back the byte itself only for those two), and two sums alternate
// so that no step waits for the one before.
__attribute__((target("avx2"))) int64_t count_lf_run_avx2(const char* p) {
    typedef long long Lanes __attribute__((vector_size(32)));
    const Lanes lf = (Lanes)(Bytes32{} + LF);
    // Indexed by the low four bits: 13 gives CR, 10 gives Ctrl-Z, every other place a byte
    // with the top bit set, which the lookup never returns for the bytes it looks up there.
    const Bytes32 half = {'\x80', '\x80', '\x80', '\x80', '\x80', '\x80', '\x80', '\x80',
                          '\x80', '\x80', SUB,    '\x80', '\x80', CR,     '\x80', '\x80'};
    const Lanes table = (Lanes)__builtin_shufflevector(half, half, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                                       0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    Lanes count0{}, count1{}, other{};
    for (size_t i = 0; i < kLfRun; i += 64) {
        Lanes a, b;
        std::memcpy(&a, p + i, 32);
        std::memcpy(&b, p + i + 32, 32);
        // The AVX2 intrinsics, which GCC and clang both know (their builtins differ).
        count0 = _mm256_sub_epi8(count0, _mm256_cmpeq_epi8(a, lf));
        count1 = _mm256_sub_epi8(count1, _mm256_cmpeq_epi8(b, lf));
        const Lanes ta = _mm256_shuffle_epi8(table, a), tb = _mm256_shuffle_epi8(table, b);
        other |= _mm256_cmpeq_epi8(ta, a) | _mm256_cmpeq_epi8(tb, b);
    }
    const Words32 counts0 = (Words32)count0, counts1 = (Words32)count1, others = (Words32)other;
    uint64_t any = 0;
    int64_t n = 0;
    for (size_t w = 0; w < 4; ++w) {
        any |= others[w];
        for (uint64_t c : {counts0[w], counts1[w]}) {
            const uint64_t pairs = (c & 0x00ff00ff00ff00ffu) + ((c >> 8) & 0x00ff00ff00ff00ffu);
            n += static_cast<int64_t>((pairs * 0x0001000100010001u) >> 48);
        }
    }
    return any ? -1 : n;
}

std::vector<LineCountWay> find_ways() {
    std::vector<LineCountWay> ways = {{"bytewise", count_bytewise, count_lf_bytewise, count_lf_run_bytewise},
                                      {"sse2", count_sse2, count_lf_sse2, count_lf_run_sse2}};
    __builtin_cpu_init();  // this may run before the compiler's own start-up code
    if (__builtin_cpu_supports("avx2")) ways.push_back({"avx2", count_avx2, count_lf_avx2, count_lf_run_avx2});
    return ways;
}

#else

std::vector<LineCountWay> find_ways() {
    return {{"bytewise", count_bytewise, count_lf_bytewise, count_lf_run_bytewise}};
}

#endif

}  // namespace

std::span<const LineCountWay> line_count_ways() {
    static const std::vector<LineCountWay> ways = find_ways();
    return ways;
}

const LineCountWay& line_counter() {
    static const LineCountWay& chosen = line_count_ways().back();
    return chosen;
}

}  // namespace text
