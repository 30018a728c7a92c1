// The chapter is the file opened when it was chosen: deleted or replaced while shown, it is
// searched, printed and read back after a refused seek as it was, never by its name.
#include <gtest/gtest.h>

#include "tests/support/viewer_session.h"
#include "text/line_index.h"

using namespace publication;
namespace scan = platform::scan;

namespace {

const Key HOME = ext(scan::HOME), PGDN = ext(scan::PGDN);

// What happens to the chapter file while it is shown.
enum class Change { kDelete, kReplace };

struct ChangeCase {
    const char* name;
    Change change;
};
const ChangeCase kChanges[] = {{"deleted", Change::kDelete}, {"replaced", Change::kReplace}};

// A file of the same name that shares no line with the numbered chapter.
std::string other_file() {
    std::string out;
    for (int n = 1; n <= 2000; ++n) out += "Other text " + std::to_string(n) + "\r\n";
    return out;
}

void apply(Change change, TestDevice& d) {
    if (change == Change::kDelete)
        d.files.erase(kChapterFile);
    else
        d.add_file(kChapterFile, other_file());
}

std::vector<Key> typed(const std::string& text) {
    std::vector<Key> out;
    for (char c : text) out.push_back(ch(c));
    return out;
}

// A search for a line past the first window walks there through the chapter as it was:
// the match screen shows it with the ten lines before it.
TEST(ChosenChapter, ASearchAfterTheFileChangedFindsTheChapterAsItWas) {
    for (const ChangeCase& c : kChanges) {
        SCOPED_TRACE(c.name);
        Session s(numbered_chapter(1000));
        s.at_wait = [&](size_t i, TestDevice& d) {
            if (i == 1) apply(c.change, d);
        };
        s.keys({ch('s')}).keys(typed("line 700\r")).run();
        const View& match = s.last();
        EXPECT_EQ(row_text(match.screen, 11), padded(line_text(700)));
        EXPECT_EQ(row_text(match.screen, 1), padded(line_text(690)));
        EXPECT_EQ(row_text(match.screen, 24), padded(line_text(713)));
    }
}

// The print job holds the chapter that is shown, not what now stands under its name.
TEST(ChosenChapter, APrintAfterTheFileChangedPrintsTheChapterAsItWas) {
    for (const ChangeCase& c : kChanges) {
        SCOPED_TRACE(c.name);
        Session s(numbered_chapter(1000), false);
        s.at_wait = [&](size_t i, TestDevice& d) {
            if (i == 1) apply(c.change, d);
        };
        s.keys({ch('p')}).keys({ch('y')}).run();
        ASSERT_EQ(s.dev.print.jobs.size(), 1u);
        EXPECT_EQ(s.dev.print.jobs[0], numbered_chapter(1000));
        EXPECT_EQ(row_text(s.last().screen, 25, 1, 75), kHelpText);
    }
}

// End's count shared among threads reads the file the viewer reads: the chapter's end as
// it was, with the window starts it passed found in it on the way back.
TEST(ChosenChapter, EndsThreadsAfterTheFileChangedCountTheChapterAsItWas) {
    struct SmallPlan {
        SmallPlan() { text::line_index_plan() = {3, 4096, 4096, 2}; }
        ~SmallPlan() { text::line_index_plan() = text::default_line_index_plan(); }
    } plan;
    for (const ChangeCase& c : kChanges) {
        SCOPED_TRACE(c.name);
        Session s(numbered_chapter(6000));
        s.at_wait = [&](size_t i, TestDevice& d) {
            if (i == 1) apply(c.change, d);
        };
        s.keys({ext(scan::END)});
        for (int k = 0; k < 15; ++k) s.keys({ext(scan::PGUP)});  // back past the last window's start
        s.run();
        ASSERT_EQ(s.views.size(), 18u);
        expect_picture(s.views[2].screen, 6000);
        expect_picture(s.last().screen, 6000 - 15 * 23);
        EXPECT_GT(s.dev.disk.log().reads_at, 0);  // the threads did the count
    }
}

// A chapter whose file no longer gives a byte prints nothing and says so.
TEST(ChosenChapter, AChapterThatCannotBeReadIsNotPrinted) {
    Session s(numbered_chapter(1000), false);
    s.dev.disk.faults = {.only = kChapterFile, .error_at_byte = 0};
    s.keys({ch('p')}).keys({ch('y')}).run();
    EXPECT_TRUE(s.dev.print.jobs.empty());
    EXPECT_EQ(row_text(s.last().screen, 25, 1, 73),
              " Printing failed: the chapter file can no longer be read.  Press any key.");
}

// A reader that refuses to seek back to the start is read on at offsets: Home shows the
// chapter's first lines, not the file that now has its name.
TEST(ChosenChapter, HomeAfterARefusedSeekReadsTheChapterAsItWas) {
    for (const ChangeCase& c : kChanges) {
        SCOPED_TRACE(c.name);
        Session s(numbered_chapter(1000));
        // The first seek rewinds the chapter as it opens; the second is Home's.
        s.dev.disk.faults = {.only = kChapterFile, .fail_seek = 2};
        s.at_wait = [&](size_t i, TestDevice& d) {
            if (i == 2) apply(c.change, d);
        };
        // Twenty PgDn slide the window forward, so Home reads the chapter from its start.
        s.keys(std::vector<Key>(20, PGDN)).keys({HOME}).keys({PGDN, PGDN}).run();
        ASSERT_EQ(s.views.size(), 5u);
        expect_picture(s.views[3].screen, 24);
        expect_picture(s.views[4].screen, 70);
        ASSERT_GE(s.dev.disk.log().seeks.size(), 2u);
        EXPECT_EQ(s.dev.disk.log().seeks[1], 0u);
    }
}

}  // namespace
