// The line-end counters: a byte at a time anywhere, and with 16- and 32-byte vectors on
// x86-64, both vector ways one body over the vector's width.
#include "platform/line_count.h"

#include <cstring>
#include <vector>

namespace platform {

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

#if defined(__x86_64__)

// Vectors of 16 and 32 bytes, and the same bits seen as 64-bit words.
typedef char Bytes16 __attribute__((vector_size(16)));
typedef uint64_t Words16 __attribute__((vector_size(16)));
typedef char Bytes32 __attribute__((vector_size(32)));
typedef uint64_t Words32 __attribute__((vector_size(32)));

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

int64_t count_sse2(const char* p) { return count_in_vectors<Bytes16, Words16>(p); }

__attribute__((target("avx2"))) int64_t count_avx2(const char* p) { return count_in_vectors<Bytes32, Words32>(p); }

std::vector<LineCountWay> find_ways() {
    std::vector<LineCountWay> ways = {{"bytewise", count_bytewise}, {"sse2", count_sse2}};
    __builtin_cpu_init();  // this may run before the compiler's own start-up code
    if (__builtin_cpu_supports("avx2")) ways.push_back({"avx2", count_avx2});
    return ways;
}

#else

std::vector<LineCountWay> find_ways() { return {{"bytewise", count_bytewise}}; }

#endif

}  // namespace

std::span<const LineCountWay> line_count_ways() {
    static const std::vector<LineCountWay> ways = find_ways();
    return ways;
}

LineCounter line_counter() {
    static const LineCounter chosen = line_count_ways().back().count;
    return chosen;
}

}  // namespace platform
