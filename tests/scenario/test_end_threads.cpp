// End's count shared among threads against the walk of one thread: the count and its
// index of line ends on chapters whose CR, LF, CR LF and Ctrl-Z fall on block and segment
// boundaries, and whole sessions (End with keys typed during it, the slides back, End
// again) that must show the same screens either way, also on a failing disk.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <tuple>

#include "tests/support/viewer_session.h"
#include "text/line_index.h"

using namespace publication;
namespace scan = platform::scan;

namespace {

constexpr uint64_t kBlock = 4096;

// Sets the threads' plan for a test and puts the machine's own back after it.
struct PlanFor {
    explicit PlanFor(text::LineIndexPlan plan) { text::line_index_plan() = plan; }
    ~PlanFor() { text::line_index_plan() = text::default_line_index_plan(); }
};
const text::LineIndexPlan kAlone = {1, 0, kBlock, 1};

// Random lines with every kind of end, and at some block boundaries a line end cut by it
// (CR | LF), a lone CR before it, an LF after it; one chapter in three ends early at a
// Ctrl-Z, which may stand on a boundary too, with more text after it.
std::string random_chapter(std::mt19937& rng, size_t bytes) {
    static const char* const ends[] = {"\r\n", "\n", "\r"};
    std::string out;
    int64_t n = 0;
    while (out.size() < bytes) {
        std::string text = std::to_string(++n) + ":";
        text.append(rng() % 5 == 0 ? 0 : rng() % 120, static_cast<char>('a' + n % 26));
        out += text + ends[rng() % 3];
    }
    for (size_t at = kBlock; at + 1 < out.size(); at += kBlock) {
        switch (rng() % 4) {
            case 0: out[at - 1] = '\r', out[at] = '\n'; break;
            case 1: out[at - 1] = '\r', out[at] = 'x'; break;
            case 2: out[at] = '\n'; break;
            default: break;
        }
    }
    if (rng() % 3 == 0) {
        const size_t at = rng() % 2 ? kBlock * (1 + rng() % (out.size() / kBlock)) - rng() % 2 : rng() % out.size();
        if (at < out.size()) out[at] = '\x1a';
    }
    if (rng() % 2) out += "a last line without an end";
    return out;
}

// The line ends from start on, each at its last byte, up to the first Ctrl-Z: the offset
// just after each.
std::vector<uint64_t> ends_one_by_one(const std::string& s, size_t start) {
    std::vector<uint64_t> after;
    for (size_t i = start; i < s.size() && s[i] != '\x1a'; ++i)
        if (s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))) after.push_back(i + 1);
    return after;
}

TEST(EndThreads, TheCountAndItsIndexFindEveryLineEndOneByOneFinds) {
    std::mt19937 rng(12);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const std::string bytes = random_chapter(rng, 1000 + rng() % 60000);
        TestDevice dev;
        dev.add_file(kChapterFile, bytes);
        reset_system(dev);
        // From the start and from a line start further in.
        const std::vector<uint64_t> all = ends_one_by_one(bytes, 0);
        std::vector<uint64_t> starts = {0};
        if (all.size() > 2) starts.push_back(all[rng() % (all.size() - 1)]);
        for (uint64_t start : starts) {
            const std::vector<uint64_t> want = ends_one_by_one(bytes, start);
            const text::LineIndexPlan plan = {2 + static_cast<unsigned>(rng() % 3), 0, kBlock, 1 + rng() % 3};
            text::TextFile f{};
            text::bind(f, kChapterFile);
            text::open_for_reading(f);
            text::LineIndex index;
            ASSERT_TRUE(text::count_line_ends(*f.reader, start, plan, index));
            ASSERT_EQ(index.ends(), static_cast<int64_t>(want.size())) << "from " << start;
            for (int64_t k = 0; k <= index.ends(); ++k) {
                ASSERT_TRUE(text::seek_after_line_end(f, index, k)) << k;
                ASSERT_EQ(text::tell(f), k == 0 ? start : want[static_cast<size_t>(k - 1)]) << k;
            }
            EXPECT_FALSE(text::seek_after_line_end(f, index, index.ends() + 1));
        }
    }
}

TEST(EndThreads, AReaderThatCannotReadAtOffsetsOrFailsLeavesTheCountUndone) {
    const std::string bytes = numbered_chapter(5000);
    TestDevice dev;
    dev.add_file(kChapterFile, bytes);
    reset_system(dev);
    const text::LineIndexPlan plan = {3, 0, kBlock, 1};
    for (const FileFaults& faults : {FileFaults{.error_at_byte = 30000}, FileFaults{.short_reads = 777},
                                     FileFaults{.shrink_to = 20000, .shrink_after_reads = -1}}) {
        dev.disk.faults = faults;
        text::TextFile f{};
        text::bind(f, kChapterFile);
        text::open_for_reading(f);
        text::LineIndex index;
        const bool counted = text::count_line_ends(*f.reader, 0, plan, index);
        // Short reads are read on; an error or a file shorter than its size gives up.
        EXPECT_EQ(counted, faults.short_reads > 0);
        EXPECT_EQ(index.ends(), counted ? 5000 : 0);
    }
}

const Key END = ext(scan::END), HOME = ext(scan::HOME), PGUP = ext(scan::PGUP), UP = ext(scan::UP);

// End with keys typed during it, back by forty PgUps past three window starts, End again,
// Up, a PgUp, Home.
Session walk(const std::string& chapter, const FileFaults& faults) {
    Session s(chapter);
    s.dev.disk.faults = faults;
    s.keys({END, ch('q'), ESC, UP});
    for (int k = 0; k < 40; ++k) s.keys({PGUP});
    s.keys({END}).keys({UP}).keys({PGUP}).keys({HOME}).run();
    return s;
}

TEST(EndThreads, SessionsShowTheSameScreensWithThreadsAsWithOne) {
    std::mt19937 rng(5);
    struct Case {
        const char* name;
        FileFaults faults;
    };
    const std::vector<Case> cases = {
        {"no fault", {}},
        {"short reads", {.only = kChapterFile, .short_reads = 1000}},
        {"a read error mid-file", {.only = kChapterFile, .error_at_byte = 150000}},
        {"a file that shrinks", {.only = kChapterFile, .shrink_to = 120000, .shrink_after_reads = 3}},
    };
    for (int round = 0; round < 8; ++round) {
        const std::string chapter = random_chapter(rng, 100000 + rng() % 300000);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(round) + " " + c.name);
            std::optional<Session> alone, threads;
            {
                PlanFor plan(kAlone);
                alone.emplace(walk(chapter, c.faults));
            }
            {
                // Blocks that hold several windows: the backward slides find the later
                // window starts by skipping from a block, and then seek to them.
                const uint64_t block = round % 2 ? kBlock : 16 * kBlock;
                PlanFor plan({3, 0, block, 1 + static_cast<uint64_t>(rng() % 3)});
                threads.emplace(walk(chapter, c.faults));
            }
            // The one read at an offset alone is the opening's look for an art record at the
            // file's end (none when a fault stands before it).
            constexpr int kOpeningLook = 1;
            ASSERT_LE(alone->dev.disk.log().reads_at, kOpeningLook);
            ASSERT_EQ(threads->views.size(), alone->views.size());
            for (size_t i = 0; i < alone->views.size(); ++i) {
                SCOPED_TRACE(i);
                const View &a = alone->views[i], &t = threads->views[i];
                EXPECT_EQ(rows(t.screen), rows(a.screen));
                EXPECT_EQ(std::make_tuple(t.DC, t.LIMIT, t.FILECOUNT, t.MORE, t.LESS, t.U),
                          std::make_tuple(a.DC, a.LIMIT, a.FILECOUNT, a.MORE, a.LESS, a.U));
            }
            // The threads counted when the chapter reads without fault past the first window.
            if (c.faults.error_at_byte < 0 && c.faults.shrink_to < 0 && alone->views[2].FILECOUNT > 2000) {
                EXPECT_GT(threads->dev.disk.log().reads_at, kOpeningLook);
            }
        }
    }
}

}  // namespace
