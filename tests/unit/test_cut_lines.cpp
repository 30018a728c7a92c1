// Printing's cut shared among threads gives the bytes of one read_cut_lines walk: on random
// chapters with segments of a page or two, line ends, Ctrl-Z and read errors falling on and
// across segment boundaries.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/test_device.h"
#include "text/cut_lines.h"
#include "text/textfile.h"

using namespace platform;
using namespace text;
using namespace testing_platform;

namespace {

constexpr int kCut = 70;

struct Cut {
    std::string bytes;
    int result;
};

Cut walk(const std::string& name) {
    TextFile f{};
    text::bind(f, name);  // the string would let std::bind answer
    open_for_reading(f);
    Cut c;
    std::vector<char> out(4096);
    for (size_t n; (n = read_cut_lines(f, kCut, out.data(), out.size())) > 0;) c.bytes.append(out.data(), n);
    c.result = result_code();
    close(f);
    return c;
}

Cut shared(const std::string& name, const CutPlan& plan, bool& used) {
    TextFile f{};
    text::bind(f, name);  // the string would let std::bind answer
    open_for_reading(f);
    Cut c;
    at_end(f);  // the printing reads the first block before it cuts
    used = cut_lines_shared(f, kCut, plan, [&](const char* b, size_t n) { c.bytes.append(b, n); });
    c.result = result_code();
    close(f);
    return c;
}

// Lines of every kind: short, cut, far longer than a segment, with control codes inside,
// ended by CR LF, LF, CR or LF CR, and now and then a Ctrl-Z.
std::string chapter(std::mt19937& rng, size_t size, bool with_sub) {
    static const char* const ends[] = {"\r\n", "\n", "\r", "\n\r"};
    std::string bytes;
    while (bytes.size() < size) {
        const unsigned kind = rng() % 50;
        std::string line(kind == 0 ? 9000 + rng() % 9000 : kind < 10 ? rng() % 200 : rng() % 70, 'a');
        for (auto& c : line) c = static_cast<char>(rng() % 16 == 0 ? 1 + rng() % 31 : 'a' + rng() % 26);
        for (auto& c : line)
            if (!with_sub && c == 26) c = 'z';
        bytes += line + ends[rng() % 4];
    }
    return bytes;
}

TEST(CutLinesShared, GivesTheBytesOfOneWalk) {
    std::mt19937 rng(20261220);
    const CutPlan plans[] = {{3, 0, 4096}, {2, 0, 8192}, {4, 0, 4096}};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TestDevice dev;
        reset_system(dev);
        std::string bytes = chapter(rng, 1 + rng() % 70000, round % 4 == 0);
        // A CR LF and a lone CR astride segment boundaries.
        if (bytes.size() > 8200) bytes.replace(4095, 2, "\r\n");
        if (bytes.size() > 12300) bytes.replace(8191, 2, "\rx");
        if (round % 5 == 1) dev.disk.faults.error_at_byte = static_cast<int64_t>(rng() % bytes.size());
        dev.add_file("f.txt", bytes);
        const Cut want = walk("f.txt");
        for (const CutPlan& plan : plans) {
            bool used = false;
            const Cut got = shared("f.txt", plan, used);
            ASSERT_TRUE(used);
            ASSERT_EQ(got.bytes, want.bytes) << "threads " << plan.threads << ", segment " << plan.segment;
            EXPECT_EQ(got.result, want.result);
        }
    }
}

TEST(CutLinesShared, LeavesShortFilesAndReadersInOrderToOneWalk) {
    TestDevice dev;
    reset_system(dev);
    dev.add_file("f.txt", std::string(10000, 'a') + "\n");
    bool used = true;
    shared("f.txt", CutPlan{4, 20000, 4096}, used);
    EXPECT_FALSE(used);  // shorter than min_bytes
    shared("f.txt", CutPlan{1, 0, 4096}, used);
    EXPECT_FALSE(used);  // one thread
    shared("f.txt", CutPlan{4, 0, 1000}, used);
    EXPECT_FALSE(used);  // a segment that is no whole number of pages
}

}  // namespace
