// Printing's cut shared among threads: a turn gives each thread the next segment, which it
// reads through a line reader of its own at offsets; the turn's segments are then handed on
// in order, up to the first that met the file's end, a Ctrl-Z or a read error.
#include "text/cut_lines.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace text {

namespace {

constexpr uint64_t kPage = 4096;
constexpr size_t kChunk = 64 * 1024;  // bytes cut per call

// The shared reader read at offsets from base on: each thread reads through one of these.
// A failing read ends the file here, as it ends one walk's reading, and is noted.
class OffsetReader : public platform::Reader {
public:
    OffsetReader(platform::Reader& file, uint64_t base, bool& failed) : file_(file), base_(base), failed_(failed) {}
    long read(char* buf, size_t n) override {
        const long k = file_.read_at(base_ + at_, buf, n);
        if (k < 0) {
            failed_ = true;
            return 0;
        }
        at_ += static_cast<uint64_t>(k);
        return k;
    }
    bool seek(uint64_t offset) override {
        at_ = offset;
        return true;
    }

private:
    platform::Reader& file_;
    uint64_t base_;
    uint64_t at_ = 0;
    bool& failed_;
};

struct Segment {
    std::string out;      // the cut lines that begin in the segment
    std::string chunk;    // one call's bytes
    bool ended = false;   // the file's end, a Ctrl-Z or a failure was met: no later segment counts
    bool failed = false;  // a read failed
};

// Cuts the lines that begin in [from, to) of the file, the last of them read to its end
// wherever that lies.
void cut_segment(platform::Reader& file, int cut, uint64_t from, uint64_t to, Segment& seg) {
    seg.out.clear();
    seg.chunk.resize(kChunk);
    seg.ended = seg.failed = false;
    // A later segment is read from a page before it, so reads stay page to page; its first
    // line is the one after the line end that the byte before it ends or belongs to.
    const uint64_t base = from == 0 ? 0 : from - kPage;
    TextFile t{};
    open_on(t, std::make_unique<OffsetReader>(file, base, seg.failed));
    // The caller's file is CP437; a segment's own start is no file start with a mark.
    t.encoding = Encoding::kCp437;
    t.encoding_known = true;
    if (from > 0) {
        seek_to(t, kPage - 1);
        skip_line(t);
    }
    const uint64_t stop = to == UINT64_MAX ? UINT64_MAX : to - base;
    while (tell(t) < stop) {
        const size_t n = read_cut_lines(t, cut, seg.chunk.data(), seg.chunk.size(), stop);
        if (n == 0) break;
        seg.out.append(seg.chunk.data(), n);
    }
    seg.ended = at_end(t);
    close(t);
    result_code();  // this thread's own; a failure is told by `failed`
}

}  // namespace

CutPlan default_cut_plan() {
    const unsigned cores = std::thread::hardware_concurrency();
    // As for End: four threads copy out of the page cache about three times as fast as one.
#ifdef QUORVANE_SMALL_THREAD_PLANS
    (void)cores;
    return {3, 4096, 4096};  // the fuzz build's: threads for chapters of a few KB
#else
    return {std::min(cores, 4u), 8u << 20, 4u << 20};
#endif
}

CutPlan& cut_plan() {
    static CutPlan plan = default_cut_plan();
    return plan;
}

bool cut_lines_shared(TextFile& f, int cut, const CutPlan& plan, CutTake take, void* context) {
    if (!f.reader || plan.threads < 2 || plan.segment == 0 || plan.segment % kPage != 0 || cut <= 0) return false;
    platform::Reader& file = *f.reader;
    const uint64_t size = file.size();
    if (size == 0 || size < plan.min_bytes) return false;
    char probe;
    if (file.read_at(0, &probe, 1) == platform::Reader::kNoReadAt) return false;
    const uint64_t count = (size + plan.segment - 1) / plan.segment;
    std::vector<Segment> segs(plan.threads);
    for (uint64_t first = 0; first < count; first += plan.threads) {
        const auto n = static_cast<unsigned>(std::min<uint64_t>(plan.threads, count - first));
        // The last segment reads on to the file's end, however far it has grown.
        auto work = [&](unsigned k) {
            const uint64_t i = first + k;
            cut_segment(file, cut, i * plan.segment, i + 1 == count ? UINT64_MAX : (i + 1) * plan.segment, segs[k]);
        };
        std::vector<std::thread> helpers;
        unsigned started = 1;
        for (; started < n; ++started) {
            try {
                helpers.emplace_back(work, started);
            } catch (...) {
                break;  // the rest on this thread then
            }
        }
        for (unsigned k = started; k < n; ++k) work(k);
        work(0);
        for (auto& h : helpers) h.join();
        for (unsigned k = 0; k < n; ++k) {
            const Segment& s = segs[k];
            if (!s.out.empty()) take(context, s.out.data(), s.out.size());
            if (s.failed) {
                if (IO.result == 0) IO.result = kErrReadFault;
                return true;
            }
            if (s.ended) return true;
        }
    }
    return true;
}

}  // namespace text
