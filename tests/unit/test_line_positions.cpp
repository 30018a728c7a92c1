// The line window's known line starts: the nearest known place before a line is where the
// reading goes, whether it was recorded by a slide, counted by End's threads, or passed by a
// skip from that count; a start found changed drops what was known after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/test_files.h"
#include "text/line_index.h"
#include "text/textfile.h"
#include "viewer/window/line_positions.h"
#include "viewer/window/window.h"

using namespace text;
using viewer::LinePositions;

namespace {

constexpr uint64_t kLine = 10;  // "Line 0001\n"
constexpr int64_t kLines = 3000;

std::string numbered_lines() {
    std::string s;
    char line[32];
    for (int64_t k = 1; k <= kLines; ++k) {
        std::snprintf(line, sizeof line, "Line %04lld\n", static_cast<long long>(k));
        s += line;
    }
    return s;
}

// The file the positions are used on, and the seeks made to known starts.
TextFile file;
std::vector<uint64_t> seeks;
bool seek_start(uint64_t offset) {
    seeks.push_back(offset);
    return seek_to(file, offset);
}

class LinePositionsTest : public testing::Test {
protected:
    void SetUp() override {
        open_on(file, testing_platform::memory_reader(std::make_shared<const std::string>(numbered_lines())));
        seeks.clear();
    }
    void TearDown() override { close(file); }

    // The line the file stands before.
    static std::string next_line() {
        platform::ShortString<80> line;
        read_line(file, line);
        return line.str();
    }
    static std::string line_named(int64_t k) {
        char s[32];
        std::snprintf(s, sizeof s, "Line %04lld", static_cast<long long>(k));
        return s;
    }

    LinePositions p;
};

TEST_F(LinePositionsTest, AKnownStartIsSoughtAndALaterLineIsSkippedToFromTheNearestBeforeIt) {
    p.restart();
    p.note_window_start(300, 300 * kLine);
    p.note_window_start(600, 600 * kLine);
    struct Case {
        int64_t lines_before;
        uint64_t sought;  // the known start read from
        bool near;
    };
    for (const Case c : {Case{300, 300 * kLine, true}, Case{600, 600 * kLine, true}, Case{900, 600 * kLine, false},
                         Case{1250, 600 * kLine, false}}) {
        seeks.clear();
        ASSERT_TRUE(p.position(file, c.lines_before, seek_start)) << c.lines_before;
        EXPECT_EQ(seeks, std::vector<uint64_t>{c.sought}) << c.lines_before;
        EXPECT_EQ(tell(file), c.lines_before * kLine) << c.lines_before;
        EXPECT_EQ(next_line(), line_named(c.lines_before + 1));
        EXPECT_EQ(p.near(c.lines_before), c.near) << c.lines_before;
    }
    // Before the first recorded window the reading starts from the chapter's start, the
    // caller's to make; and nothing is known of a chapter not read yet.
    EXPECT_FALSE(p.position(file, 120, seek_start));
    EXPECT_FALSE(LinePositions{}.position(file, 300, seek_start));
}

TEST_F(LinePositionsTest, AStartFoundChangedDropsTheLaterStartsAndEndsCount) {
    p.restart();
    for (int64_t j = 1; j <= 4; ++j) p.note_window_start(j * 300, j * 300 * kLine);
    p.note_window_start(600, 600 * kLine);  // the same again: nothing changes
    EXPECT_EQ(p.window_starts(), (std::deque<uint64_t>{0, 300 * kLine, 600 * kLine, 900 * kLine, 1200 * kLine}));
    p.note_window_start(600, 600 * kLine + 1);
    EXPECT_EQ(p.window_starts(), (std::deque<uint64_t>{0, 300 * kLine, 600 * kLine + 1}));
    EXPECT_FALSE(p.window_start(900));
}

TEST_F(LinePositionsTest, EndsCountLeadsToAnyLaterLineAndTheSkipKeepsTheWindowStartsItPasses) {
    p.restart();
    p.note_window_start(300, 300 * kLine);
    LineIndex count;
    ASSERT_TRUE(count_line_ends(*file.reader, 300 * kLine, {2, 0, 4096, 1}, count));
    count.lines_before = 300;
    p.take_count(std::move(count));

    // Lines 901 and 1201 both begin in the count's third block (lines 820 to 1228): to
    // the second the skip goes from the block a window at a time, and the starts it passes
    // are known after it.
    ASSERT_FALSE(p.window_start(900));
    ASSERT_TRUE(p.position(file, 1200, seek_start));
    EXPECT_EQ(next_line(), line_named(1201));
    EXPECT_TRUE(seeks.empty());  // the count's own seek goes to a block, not a known start
    EXPECT_TRUE(p.near(1800));
    ASSERT_TRUE(p.window_start(900));
    EXPECT_EQ(*p.window_start(900), 900 * kLine);
    EXPECT_EQ(*p.window_start(1200), 1200 * kLine);
    // A line that is no window start, and the chapter's last.
    for (int64_t lines_before : {int64_t{777}, kLines - 1}) {
        ASSERT_TRUE(p.position(file, lines_before, seek_start));
        EXPECT_EQ(next_line(), line_named(lines_before + 1));
    }
    // A slide that records another first window start forgets the count.
    p.note_window_start(300, 301 * kLine);
    EXPECT_FALSE(p.near(1800));
    EXPECT_FALSE(p.window_start(1500));
}

}  // namespace
