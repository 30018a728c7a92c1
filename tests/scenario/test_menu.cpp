// The chapter menu: its boxes, shadows and bar cell by cell, its keys, the file messages.
#include <gtest/gtest.h>

#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "tests/support/publication.h"
#include "tests/support/test_device.h"
#include "viewer/window/main_state.h"

using namespace testing_platform;
using menumake::MENUMAKE;
using platform::Screen;
using viewer::MAIN;
namespace scan = platform::scan;

namespace {

// The two lists run in parallel: names[i] is the menu entry that opens files[i]. The result is the
// text of an index, which the tests store as zorp.loc.
std::string index_of(std::vector<std::string> titles, bool centre, std::vector<std::string> names,
                     std::vector<std::string> files) {
    return publication::index_text({titles, "", centre ? "center" : "", names, files});
}

// Names of one exact width, so that the first one's size stands for them all. Width 20 gives
// "Chapter 1" and eleven dots; width 4 cuts every name to "Chap". With n at 0 the list is empty.
std::vector<std::string> numbered(int n, size_t width) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) {
        std::string s = "Chapter " + std::to_string(i);
        s.resize(std::max(width, s.size()), '.');
        // The resize only lengthens, so this is where a name longer than width is cut; at least
        // one character stays even for width 0.
        v.push_back(s.substr(0, std::max(width, size_t{1})));
    }
    return v;
}

// Frame corners and sides of a box whose corners are at (x1,y1) and (x2,y2).
void expect_frame(const Screen& s, int x1, int y1, int x2, int y2, int fg_colour, int bg_colour) {
    EXPECT_EQ(cell(s, x1, y1).ch, 201);
    EXPECT_EQ(cell(s, x2, y1).ch, 187);
    EXPECT_EQ(cell(s, x1, y2).ch, 200);
    EXPECT_EQ(cell(s, x2, y2).ch, 188);
    for (int x = x1 + 1; x < x2; ++x) {
        EXPECT_EQ(cell(s, x, y1).ch, 205) << x;
        EXPECT_EQ(cell(s, x, y2).ch, 205) << x;
    }
    for (int y = y1 + 1; y < y2; ++y) {
        EXPECT_EQ(cell(s, x1, y).ch, 186) << y;
        EXPECT_EQ(cell(s, x2, y).ch, 186) << y;
    }
    // Colours are sampled at two opposite corners only: the foreground at the top left, the
    // background at the bottom right.
    EXPECT_EQ(fg(cell(s, x1, y1)), fg_colour);
    EXPECT_EQ(bg(cell(s, x2, y2)), bg_colour);
}

// The shadow: black blocks in the column left of the frame and the row below it.
void expect_shadow(const Screen& s, int x1, int y1, int x2, int y2) {
    // The shadow begins one row below the frame's top and ends one row below its bottom. A frame
    // from (18,3) to (25,11) has it in column 17, rows 4 to 12, and in row 12, columns 17 to 24.
    for (int y = y1 + 1; y <= y2 + 1; ++y) {
        EXPECT_EQ(cell(s, x1 - 1, y).ch, 219) << y;
        EXPECT_EQ(fg(cell(s, x1 - 1, y)), 0);
    }
    for (int x = x1 - 1; x <= x2 - 1; ++x) EXPECT_EQ(cell(s, x, y2 + 1).ch, 219) << x;
    EXPECT_NE(cell(s, x2, y2 + 1).ch, 219);  // the right border column has none under it
}

// One menu to lay out. The list shows one entry more than chapters, because QUIT is added at its
// end.
struct Geometry {
    int chapters;
    size_t name_width;
    int title_width;
};

class MenuGeometry : public ::testing::TestWithParam<Geometry> {};

// Recomputes the layout from the parameters and compares the first menu with it. No key is typed,
// so the run ends with -1 at its first wait, and waits holds the menu as it stood there.
TEST_P(MenuGeometry, BoxesShadowsAndBar) {
    const Geometry g = GetParam();
    TestDevice dev;
    std::vector<std::string> titles = {std::string(static_cast<size_t>(g.title_width), 'T'), "ab"};
    auto names = numbered(g.chapters, g.name_width);
    dev.add_file("zorp.loc", index_of(titles, false, names, names));
    ASSERT_EQ(run_program(dev), -1);
    const Screen& s = dev.waits.at(0);

    // QUIT counts as an entry, and its four letters are the least width of the list, also when
    // there are no chapters and names[0] does not exist.
    int total = g.chapters + 1;
    int maxlength = std::max<int>(4, g.chapters ? static_cast<int>(names[0].size()) : 4);
    int titlelength = std::max(4, g.title_width);
    // A long list starts one row higher to leave room for its shadow. With 20 chapters there are
    // 21 entries: from row 2 the frame ends on row 24 and the shadow on row 25, the last of the
    // screen; from row 3 the shadow would fall below it.
    int place = total >= 20 ? 2 : 3;

    // Background and the instruction box, black on light grey.
    EXPECT_EQ(fg(cell(s, 1, 1)), 0);
    EXPECT_EQ(bg(cell(s, 1, 1)), 7);
    expect_frame(s, 3, 21, 39, 24, 0, 7);
    EXPECT_EQ(row_text(s, 22, 5, 33), "Use arrow keys to select chapter,");
    EXPECT_EQ(row_text(s, 23, 5, 29), "  then press the [Enter] key.");

    // Title box.
    int xt = (40 - titlelength) / 2;
    // The title box is centred in the left half. A title 34 wide gives xt = 3 and a right edge in
    // column 40.
    expect_frame(s, xt, 3, xt + titlelength + 3, 11, 10, 1);
    expect_shadow(s, xt, 3, xt + titlelength + 3, 11);
    // An odd blank goes to the right: "ab" in a width of 5 gets one blank before it and two after.
    auto centred = [&](const std::string& t) {
        size_t d = static_cast<size_t>(titlelength) - t.size();
        return std::string(d / 2, ' ') + t + std::string((d + 1) / 2, ' ');
    };
    EXPECT_EQ(row_text(s, 5, xt + 2, titlelength), centred(titles[0]));
    EXPECT_EQ(row_text(s, 6, xt + 2, titlelength), centred("ab"));
    EXPECT_EQ(fg(cell(s, xt + 2, 5)), 15);
    EXPECT_EQ(row_text(s, 4, xt + 1, titlelength + 2), std::string(static_cast<size_t>(titlelength + 2), ' '));

    // Pick-list, with the bar on entry 1 and its first cell a code 0.
    int xm = (40 - maxlength) / 2 + 40;
    expect_frame(s, xm, place, xm + maxlength + 3, place + total + 1, 10, 1);
    expect_shadow(s, xm, place, xm + maxlength + 3, place + total + 1);
    // The widest name tried, 35, gives xm = 42 and a right edge of exactly 80; the shadow lies to
    // the left and needs no column there.
    EXPECT_LE(xm + maxlength + 3, 80);
    EXPECT_EQ(cell(s, xm + 1, place + 1).ch, 0);
    EXPECT_EQ(bg(cell(s, xm + 1, place + 1)), 7);
    EXPECT_EQ(fg(cell(s, xm + 2, place + 1)), 1);  // blue on light grey
    EXPECT_EQ(bg(cell(s, xm + 2, place + 1)), 7);
    // With no chapters QUIT is itself entry 1 and carries the bar, so its first cell and its
    // colours are not those of an ordinary entry.
    if (total > 1) {
        EXPECT_EQ(row_text(s, place + total, xm + 1, maxlength + 2),
                  " QUIT" + std::string(static_cast<size_t>(maxlength - 3), ' '));
        EXPECT_EQ(fg(cell(s, xm + 2, place + total)), 15);
        EXPECT_EQ(bg(cell(s, xm + 2, place + total)), 1);
    }
    // The cursor counts from 0 and cell() from 1, so xm and place here mean the cell at (xm + 1,
    // place + 1).
    EXPECT_EQ(s.cursor_x, xm);  // the cursor marks the bar's first cell
    EXPECT_EQ(s.cursor_y, place);
}

// The cases include the list with QUIT alone, 18 and 19 chapters on either side of the change of
// starting row, and the widest names.
INSTANTIATE_TEST_SUITE_P(Publications, MenuGeometry,
                         ::testing::Values(Geometry{0, 4, 4}, Geometry{18, 4, 20}, Geometry{19, 20, 34},
                                           Geometry{20, 34, 5}, Geometry{20, 35, 4}, Geometry{3, 20, 1}));

// Four chapters and QUIT, five entries in all. Each chapter's file is the index itself, so
// choosing one leads back to the menu.
class MenuKeys : public ::testing::Test {
protected:
    TestDevice dev;
    void SetUp() override {
        auto names = numbered(4, 10);
        dev.add_file("zorp.loc", index_of({"Keys"}, false, names, {"zorp.loc", "zorp.loc", "zorp.loc", "zorp.loc"}));
    }
    // The highlighted entry at each wait, from the bar's colours.
    int bar_at(const Screen& s) {
        // Names 10 wide put the frame at column 55 and the bar's code 0 in column 56. Entries 1 to
        // 5 are on rows 4 to 8; a result of 0 means that no bar was found.
        for (int row = 4; row <= 8; ++row)
            if (cell(s, 56, row).ch == 0) return row - 3;
        return 0;
    }
};

// Each type() call is one batch, taken at one wait, so six batches give seven screens. Up from 1
// wraps to 5 and Down back to 1; two Downs give 3, Alt-F9 goes down to 4, and two Alt-F1 go up to
// 2.
TEST_F(MenuKeys, UpAndDownWrapAltKeysMoveOthersOnlyClick) {
    dev.type({ext(scan::UP)});
    dev.type({ext(scan::DOWN)});
    dev.type({ext(scan::DOWN), ext(scan::DOWN)});
    dev.type({ext(scan::ALT_F9)});
    dev.type({ext(scan::ALT_F1), ext(scan::ALT_F1)});
    // H has the same code as the second code of the Up arrow, so it shows that a plain letter is
    // not taken for an arrow.
    dev.type({ch('x'), ch('H'), ext(scan::LEFT), ext(scan::RIGHT), ext(scan::F1), ch('1')});
    EXPECT_EQ(run_program(dev), -1);
    std::vector<int> bars;
    for (auto& s : dev.waits) bars.push_back(bar_at(s));
    EXPECT_EQ(bars, (std::vector<int>{1, 5, 1, 3, 4, 2, 2}));
}

TEST_F(MenuKeys, EveryKeyClicksAndRepaints) {
    dev.type({ch('x')});
    EXPECT_EQ(run_program(dev), -1);
    size_t before = dev.tones.size();
    dev.tones.clear();
    TestDevice dev2;
    auto names = numbered(4, 10);
    dev2.add_file("zorp.loc", index_of({"Keys"}, false, names, names));
    dev2.type({ch('x'), ch('y')});
    run_program(dev2);
    // The runs differ by one key only, so the start-up sounds cancel out in the comparison.
    EXPECT_EQ(dev2.tones.size(), before + 12);  // one more click of 12 tone changes
}

TEST_F(MenuKeys, EscRepaintsTheLastEntryThenEnds) {
    dev.type({ext(scan::DOWN)});
    dev.type({ESC});
    dev.on_wait = [](TestDevice&) {};
    int code = run_program(dev);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(MENUMAKE.MC, 5);
    EXPECT_EQ(MENUMAKE.U, 13);
    // Exit leaves the whole screen white on black and cleared.
    for (int row : {1, 12, 25}) {
        EXPECT_EQ(row_text(dev.shown, row), std::string(80, ' '));
        EXPECT_EQ(fg(cell(dev.shown, 40, row)), 15);
        EXPECT_EQ(bg(cell(dev.shown, 40, row)), 0);
    }
}

// An empty index leaves QUIT as the only entry, so both arrows wrap onto it. The list is then 4
// wide, which puts the bar in column 59.
TEST_F(MenuKeys, OneEntryStaysPut) {
    TestDevice one;
    one.add_file("zorp.loc", "");
    one.type({ext(scan::UP)});
    one.type({ext(scan::DOWN)});
    EXPECT_EQ(run_program(one), -1);
    for (auto& s : one.waits) EXPECT_EQ(cell(s, 59, 4).ch, 0);
}

TEST_F(MenuKeys, QuitEndsWithCodeZeroAfterTheClosingSweep) {
    TestDevice q;
    q.add_file("zorp.loc", "");
    q.type({ENTER});
    EXPECT_EQ(run_program(q), 0);
    // Must stop the test here, since the index size() - 61 below would wrap round on a shorter
    // list.
    ASSERT_GE(q.tones.size(), 61u);
    // The last cue is the falling sweep: 6000 Hz first, then down to 100 Hz and silence.
    EXPECT_EQ(q.tones[q.tones.size() - 61].hz, 6000u);
    EXPECT_EQ(q.tones[q.tones.size() - 2].hz, 100u);
    EXPECT_EQ(q.tones.back().hz, 0u);
}

TEST_F(MenuKeys, IndexNamedAsChapterRedrawsTheMenuAtOnceKeepingTheHighlight) {
    dev.type({ext(scan::DOWN), ext(scan::DOWN), ENTER});
    dev.type({ext(scan::DOWN)});
    EXPECT_EQ(run_program(dev), -1);
    // The menu, the menu again after Enter, and the menu after Down: a chapter screen or message
    // that waited for a key would make a fourth.
    ASSERT_EQ(dev.waits.size(), 3u);
    EXPECT_EQ(bar_at(dev.waits[1]), 3);  // drawn again at once, nothing shown in between
    EXPECT_EQ(bar_at(dev.waits[2]), 4);
}

TEST_F(MenuKeys, KeysTypedDuringStartUpReachTheFirstMenu) {
    dev.type_at(10, {ext(scan::DOWN)});  // during the start-up sweep
    dev.type({ext(scan::DOWN)});
    EXPECT_EQ(run_program(dev), -1);
    EXPECT_EQ(bar_at(dev.waits.at(0)), 2);  // taken before the menu first waited
    EXPECT_EQ(bar_at(dev.waits.at(1)), 3);
}

TEST(StartUp, NothingIsShownBeforeTheFirstMenu) {
    TestDevice dev;
    dev.add_file("zorp.loc", "");
    unsigned presents_at_menu = 0;
    // Called at each wait; the zero test keeps the count of the first one.
    dev.on_wait = [&](TestDevice& d) {
        if (!presents_at_menu) presents_at_menu = d.presents;
    };
    EXPECT_EQ(run_program(dev), -1);
    EXPECT_GT(dev.clock_ms, 0u);      // the start-up sweep played its delays
    EXPECT_EQ(presents_at_menu, 1u);  // yet only the finished menu reached the terminal
}

TEST(ChapterFiles, MissingChapterIsReportedThenTheMenuReturnsOnIt) {
    TestDevice dev;
    dev.add_file("zorp.loc", index_of({"T"}, false, {"One", "Two"}, {"one.txt", "gone.txt"}));
    dev.type({ext(scan::DOWN), ENTER});
    dev.type({ext(scan::PGDN)});  // its scan code is discarded, not taken by the menu
    dev.type({ext(scan::UP)});
    EXPECT_EQ(run_program(dev), -1);
    // The menu, the message, the menu again, and the menu after Up.
    ASSERT_EQ(dev.waits.size(), 4u);
    const Screen& msg = dev.waits[1];
    EXPECT_EQ(row_text(msg, 1, 1, 26), "CANNOT READ FILE: gone.txt");
    EXPECT_EQ(row_text(msg, 2), std::string(80, ' '));
    EXPECT_EQ(row_text(msg, 3, 1, 35), "Perhaps it is missing or misplaced.");
    EXPECT_EQ(row_text(msg, 4, 1, 32), "Press any key to return to menu.");
    // Counted from 0, this is row 6, below the last line of the message.
    EXPECT_EQ(msg.cursor_y, 5);
    EXPECT_EQ(msg.cursor_x, 0);
    EXPECT_EQ(fg(cell(msg, 1, 1)), 0);
    EXPECT_EQ(bg(cell(msg, 1, 1)), 7);
    EXPECT_EQ(cell(dev.waits[2], 59, 5).ch, 0);  // entry 2 still highlighted
}

// A control code in a missing file's name is shown escaped: a bell rings nothing, a line
// end breaks no line of the message.
TEST(ChapterFiles, AMissingFilesNameIsShownWithItsControlCodesEscaped) {
    struct Case {
        const char* file;
        const char* shown;
    };
    for (const Case& c :
         {Case{"a\ab.txt", "a\\x07b.txt"}, Case{"\x1b[2J.txt", "\\x1B[2J.txt"}, Case{"a\bb\x7f", "a\\x08b\\x7F"}}) {
        SCOPED_TRACE(c.shown);
        TestDevice dev;
        dev.add_file("zorp.loc", index_of({"T"}, false, {"One"}, {c.file}));
        dev.type({ENTER});
        EXPECT_EQ(run_program(dev), -1);
        ASSERT_EQ(dev.waits.size(), 2u);
        const std::string want = std::string("CANNOT READ FILE: ") + c.shown;
        EXPECT_EQ(row_text(dev.waits[1], 1), want + std::string(80 - want.size(), ' '));
        EXPECT_EQ(row_text(dev.waits[1], 3, 1, 35), "Perhaps it is missing or misplaced.");
        EXPECT_EQ(dev.bells, 0u);
    }
}

TEST(ChapterFiles, MissingIndexShowsItsMessageAndEndsWithOne) {
    TestDevice dev;
    dev.type({ch('k')});
    EXPECT_EQ(run_program(dev), 1);  // a script that started it can tell it failed
    const Screen& s = dev.waits.at(0);
    EXPECT_EQ(row_text(s, 1), std::string(80, ' '));
    EXPECT_EQ(row_text(s, 2, 1, 46), "Cannot find file ZORP.LOC, which is essential.");
    EXPECT_EQ(row_text(s, 3, 1, 30), "Press any key to return to DOS");
    EXPECT_EQ(fg(cell(s, 1, 2)), 15);
    EXPECT_EQ(bg(cell(s, 1, 2)), 0);
    EXPECT_EQ(bg(cell(s, 80, 25)), 0);
    // An exact count, so a start-up sweep or a key click would fail it too.
    EXPECT_EQ(dev.tones.size(), 61u);  // the closing sweep: the sound switch was never read
}

TEST(ChapterFiles, IndexIsClosedAndReopenedByTheClosingRule) {
    TestDevice dev;
    dev.add_file("zorp.loc", "");
    dev.type({ENTER});
    EXPECT_EQ(run_program(dev), 0);
    // MAIN is global, so the state the run left behind can still be read here.
    EXPECT_EQ(MAIN.INFILE.reader, nullptr);
}

}  // namespace

namespace {

// Each chapter holds its own file name, so the screen tells which one was opened.
class AcrossChapters : public ::testing::Test {
protected:
    TestDevice dev;
    void SetUp() override {
        dev.add_file("zorp.loc", index_of({"T"}, false, {"One", "Two", "Three"}, {"1.txt", "2.txt", "3.txt"}));
        for (auto name : {"1.txt", "2.txt", "3.txt"}) dev.add_file(name, std::string("text of ") + name + "\n");
    }
    static int bar_row(const Screen& s) {
        // The longest name, "Three", is 5 wide: the frame is at column 57 and the bar's first cell
        // in 58. Rows 4 to 7 hold the three chapters and QUIT.
        for (int row = 4; row <= 7; ++row)
            if (cell(s, 58, row).ch == 0) return row - 3;
        return 0;
    }
};

TEST_F(AcrossChapters, TheHighlightStaysOnTheChapterLastChosen) {
    dev.type({ext(scan::DOWN), ext(scan::DOWN), ENTER});
    dev.type({ESC});  // leaves the chapter
    dev.type({ext(scan::UP)});
    EXPECT_EQ(run_program(dev), -1);
    ASSERT_EQ(dev.waits.size(), 4u);
    EXPECT_EQ(row_text(dev.waits[1], 1, 1, 13), "text of 3.txt");
    EXPECT_EQ(bar_row(dev.waits[2]), 3);
    EXPECT_EQ(bar_row(dev.waits[3]), 2);
    EXPECT_EQ(MAIN.INFILE.reader, nullptr);  // the chapter was closed on leaving it
}

TEST_F(AcrossChapters, KeysTypedWhileAChapterIsLeftAreDiscarded) {
    dev.type({ENTER});
    // The second wait is the chapter's own. Keys set by type_at come by the device's clock, here
    // 40 ms later, when Esc has already been taken. Had they been kept, the bar would stand on 3
    // instead of 1.
    dev.on_wait = [](TestDevice& d) {
        // Esc leaves the chapter; the Down keys come during the closing sweep.
        if (d.waits.size() == 2) d.type_at(d.clock_ms + 40, {ext(scan::DOWN), ext(scan::DOWN)});
    };
    dev.type({ESC});
    EXPECT_EQ(run_program(dev), -1);
    ASSERT_EQ(dev.waits.size(), 3u);
    EXPECT_EQ(bar_row(dev.waits[2]), 1);
}

}  // namespace
