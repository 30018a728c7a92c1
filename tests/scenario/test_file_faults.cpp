// The viewer on a failing disk (the headless device's injected file faults): reads that
// come back short, a seek that fails, a chapter that cannot be opened, a read error inside
// a chapter, a chapter that shrinks while it is read.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/viewer_session.h"

using namespace publication;
namespace scan = platform::scan;

namespace {

const Key END = ext(scan::END), HOME = ext(scan::HOME), PGUP = ext(scan::PGUP), UP = ext(scan::UP);

// End three times, back by twenty PgUp (past the window's start, so the slide back runs),
// End, Up, Home.
Session walk(const std::string& chapter, const FileFaults& faults) {
    Session s(chapter);
    s.dev.disk.faults = faults;
    for (int k = 0; k < 3; ++k) s.keys({END});
    for (int k = 0; k < 20; ++k) s.keys({PGUP});
    s.keys({END}).keys({UP}).keys({HOME}).run();
    return s;
}

// The two sessions showed the same screens at the same places.
void expect_same_views(const Session& want, const Session& got) {
    ASSERT_EQ(got.views.size(), want.views.size());
    for (size_t i = 0; i < want.views.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows(got.views[i].screen), rows(want.views[i].screen));
        EXPECT_EQ(got.views[i].DC, want.views[i].DC);
        EXPECT_EQ(bottom_line(got.views[i]), bottom_line(want.views[i]));
    }
}

TEST(FileFaults, ShortReadsAndAFailedSeekShowTheSameScreens) {
    const std::string chapter = numbered_chapter(100000);
    const Session plain = walk(chapter, {});
    ASSERT_EQ(bottom_line(plain.views[1]), 24);
    ASSERT_EQ(bottom_line(plain.views[2]), 100000);
    ASSERT_FALSE(plain.dev.disk.log().seeks.empty());  // the slide back sought a recorded start
    struct Case {
        const char* name;
        FileFaults faults;
    };
    for (const Case& c : {Case{"one byte a read", {.only = kChapterFile, .short_reads = 1}},
                          Case{"odd short reads", {.only = kChapterFile, .short_reads = 4093}},
                          Case{"first seek fails", {.only = kChapterFile, .fail_seek = 1}}}) {
        SCOPED_TRACE(c.name);
        expect_same_views(plain, walk(chapter, c.faults));
    }
}

TEST(FileFaults, AChapterThatWillNotOpenIsReportedAndOpensOnTheNextTry) {
    Session s(numbered_chapter(100));
    s.dev.disk.faults = {.only = kChapterFile, .fail_open = 1};
    s.keys({ch('x')}).keys({ENTER}).run();
    ASSERT_EQ(s.views.size(), 4u);
    const Screen& msg = s.views[1].screen;
    EXPECT_EQ(row_text(msg, 1, 1, 26), "CANNOT READ FILE: chap.txt");
    EXPECT_EQ(row_text(msg, 3, 1, 35), "Perhaps it is missing or misplaced.");
    EXPECT_EQ(row_text(msg, 4, 1, 32), "Press any key to return to menu.");
    EXPECT_EQ(rows(s.views[2].screen), rows(s.views[0].screen));  // the menu again
    expect_picture(s.views[3].screen, 24);
}

// Chapter reads are not checked: a read error ends the chapter where it struck, shows
// nothing but the chapter's own text, and the start can still be read.
TEST(FileFaults, AReadErrorInsideTheChapterEndsItThereAndHomeStillWorks) {
    Session s(numbered_chapter(3000));
    s.at_wait = [](size_t i, TestDevice& d) {
        if (i == 1) d.disk.faults = {.only = kChapterFile, .error_at_byte = 20000};
    };
    s.keys({END}).keys({PGUP}).keys({HOME}).run();
    ASSERT_EQ(s.exit_code, -1);  // still running: no halt
    ASSERT_EQ(s.views.size(), 5u);
    const std::regex chapter_text("(Line [0-9]+)?");
    for (size_t i = 2; i <= 3; ++i) {
        const View& v = s.views[i];
        EXPECT_LE(v.DC, v.LIMIT);
        for (const auto& row : rows(v.screen)) EXPECT_TRUE(std::regex_match(row, chapter_text)) << row;
        EXPECT_EQ(row_text(v.screen, 25), padded(kHelpText));
    }
    expect_picture(s.views[4].screen, 24);
}

TEST(FileFaults, AChapterThatShrinksWhileReadEndsAtItsLastByte) {
    Session s(numbered_chapter(100000));
    // After the first read the file holds 200000 bytes: lines 1 to 17592 and "Li".
    s.dev.disk.faults = {.only = kChapterFile, .shrink_to = 200000, .shrink_after_reads = 1};
    s.keys({END}).keys({UP}).keys({HOME}).run();
    ASSERT_EQ(s.views.size(), 5u);
    const View& end = s.views[2];
    EXPECT_EQ(bottom_line(end), 17593);
    EXPECT_EQ(row_text(end.screen, 24), padded("Li"));
    EXPECT_EQ(row_text(end.screen, 23), padded(line_text(17592)));
    EXPECT_EQ(bottom_line(s.views[3]), 17592);
    expect_picture(s.views[4].screen, 24);
}

}  // namespace
