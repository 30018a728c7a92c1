// Counting line ends with several threads: each takes the next segment of blocks, reads
// every block at its offset into a buffer of its own and counts it; the blocks' counts are
// then joined in order, where a CR ending one block is a line end unless the next opens
// with LF, and nothing after the first Ctrl-Z counts.
#include "text/line_index.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/byte_scan.h"

namespace text {

namespace {

using namespace platform::line_end;
using platform::ByteScanWay;

constexpr size_t kPage = 4096;

// What a block's reading found, beside its count.
enum BlockFlag : uint8_t {
    kCounted = 1,  // read whole and counted
    kLastCr = 2,   // its last byte is a CR, not counted: the next block's first byte decides
    kFirstLf = 4,  // its first byte is LF
    kSub = 8,      // a Ctrl-Z ends the file in it; its count stops there
    kFailed = 16,  // a read failed or came up short of the size
};

struct FreeBuffer {
    void operator()(char* p) const { std::free(p); }
};

// The line ends among the n bytes at p, but for a CR in the last place (flagged) and any
// byte from a Ctrl-Z on.
int64_t count_block(const char* p, size_t n, const ByteScanWay& way, uint8_t& flags) {
    int64_t ends = 0;
    size_t i = 0;
    if (n > 0 && p[0] == kLf) flags |= kFirstLf;
    while (i + platform::kLfRun <= n) {
        const int64_t k = way.count_lf_run(p + i);
        if (k < 0) break;  // a CR or a Ctrl-Z: group by group from here
        ends += k;
        i += platform::kLfRun;
    }
    // A group's counter looks at the byte after it, which must be in the block.
    while (i + platform::kLineGroup < n) {
        const int64_t k = way.count_ends(p + i);
        if (k < 0) break;  // a Ctrl-Z: byte by byte below
        ends += k;
        i += platform::kLineGroup;
    }
    for (; i < n; ++i) {
        if (ends_file(p[i])) {
            flags |= kSub;
            return ends;
        }
        if (i + 1 < n)
            ends += counted_end<unsigned>(p[i] == kLf, p[i] == kCr, p[i + 1] == kLf);
        else if (p[i] == kCr)
            flags |= kLastCr;
        else
            ends += p[i] == kLf;
    }
    return ends;
}

}  // namespace

LineIndexPlan default_line_index_plan() {
    const unsigned cores = std::thread::hardware_concurrency();
    // Four threads copy a file out of the page cache about three times as fast as one; more
    // gain little on a shared machine.
#ifdef QUORVANE_SMALL_THREAD_PLANS
    (void)cores;
    return {3, 4096, 4096, 2};  // the fuzz build's: threads for chapters of a few KB
#else
    return {std::min(cores, 4u), 8u << 20, 64u << 10, 32};
#endif
}

LineIndexPlan& line_index_plan() {
    static LineIndexPlan plan = default_line_index_plan();
    return plan;
}

bool count_line_ends(platform::Reader& r, uint64_t start, const LineIndexPlan& plan, LineIndex& out) {
    out = LineIndex{};
    const uint64_t size = r.size();
    const uint64_t block = plan.block;
    if (size <= start || block == 0 || block % kPage != 0 || plan.segment_blocks == 0) return false;
    const uint64_t first = start / block;
    const uint64_t blocks = (size - 1) / block - first + 1;
    const auto block_begin = [&](uint64_t i) { return i == 0 ? start : (first + i) * block; };
    const auto block_end = [&](uint64_t i) { return std::min(size, (first + i + 1) * block); };

    // Each block's count goes into ends_before[i + 1], summed in order afterwards.
    std::vector<int64_t> counts(blocks + 1, 0);
    std::vector<uint8_t> flags(blocks, 0);
    std::atomic<uint64_t> next_segment{0};
    std::atomic<uint64_t> stop_at{blocks};  // the first block holding a Ctrl-Z or a failure
    const ByteScanWay& way = platform::byte_scan();

    auto work = [&](char* buf) {
        for (;;) {
            const uint64_t from = next_segment.fetch_add(1) * plan.segment_blocks;
            if (from >= blocks || from > stop_at.load()) return;
            const uint64_t to = std::min(blocks, from + plan.segment_blocks);
            for (uint64_t i = from; i < to && i <= stop_at.load(); ++i) {
                const uint64_t at = block_begin(i), want = block_end(i) - at;
                // The bytes stand at their file offset's place within a page: read() copies
                // fastest so.
                char* const dst = buf + at % kPage;
                uint64_t got = 0;
                while (got < want) {
                    const long n = r.read_at(at + got, dst + got, static_cast<size_t>(want - got));
                    if (n <= 0) break;
                    got += static_cast<uint64_t>(n);
                }
                uint8_t f = 0;
                if (got < want) {
                    f = kFailed;
                } else {
                    counts[i + 1] = count_block(dst, static_cast<size_t>(want), way, f);
                    f |= kCounted;
                }
                flags[i] = f;
                if (f & (kSub | kFailed)) {
                    uint64_t seen = stop_at.load();
                    while (i < seen && !stop_at.compare_exchange_weak(seen, i)) {
                    }
                    return;
                }
            }
        }
    };

    // The buffers are taken here, so that no thread makes a heap of its own.
    const unsigned threads = std::max(1u, plan.threads);
    std::vector<std::unique_ptr<char[], FreeBuffer>> buffers;
    for (unsigned t = 0; t < threads; ++t) {
        buffers.emplace_back(static_cast<char*>(std::aligned_alloc(kPage, static_cast<size_t>(block + kPage))));
        if (!buffers.back()) return false;
    }
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work, buffers[t].get());
        } catch (...) {
            break;  // fewer threads then
        }
    }
    work(buffers[0].get());
    for (auto& h : helpers) h.join();

    // Joined in order up to the first Ctrl-Z; a failure before it gives the count up.
    const uint64_t last = std::min(stop_at.load(), blocks - 1);
    for (uint64_t i = 0; i <= last; ++i) {
        if (!(flags[i] & kCounted)) return false;
        if (flags[i] & kLastCr)
            counts[i + 1] += counted_end<unsigned>(false, true, i != last && (flags[i + 1] & kFirstLf));
        counts[i + 1] += counts[i];
        if (flags[i] & kSub) break;
    }
    counts.resize(last + 2);
    counts.shrink_to_fit();
    out.start = start;
    out.block = block;
    out.ends_before = std::move(counts);
    return true;
}

bool seek_after_line_end(TextFile& f, const LineIndex& index, int64_t k) {
    if (index.empty() || k < 0 || k > index.ends()) return false;
    if (k == 0) return seek_to(f, index.start);
    // The block whose line ends take the count to k.
    const auto& e = index.ends_before;
    const size_t i = static_cast<size_t>(std::lower_bound(e.begin(), e.end(), k) - e.begin()) - 1;
    const uint64_t at = i == 0 ? index.start : (index.start / index.block + i) * index.block;
    if (!seek_to(f, at)) return false;
    return skip_lines(f, k - e[i]) == k - e[i];
}

}  // namespace text
