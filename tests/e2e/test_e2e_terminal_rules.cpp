// What the program sends its terminal beyond the screen's cells: the bell a chapter rings,
// and nothing at all outside the 80x25 screen of a larger terminal.
#include <gtest/gtest.h>

#include <string>

#include "pty_terminal.h"

namespace {

using e2e::PtyTerminal;
using e2e::TempDir;

const std::string kMenuBar = "     Use arrows & Page keys. Press <F1> for Help & Options. <Esc> to Quit.";

// One chapter, chap.txt; no sound, so no cue delays the keys.
void publish(const TempDir& dir, const std::string& chapter) {
    std::string index = "Rules\r\n\r\n\r\n\r\n\r\nno sound\r\n\r\nThe chapter\r\n";
    for (int i = 0; i < 19; ++i) index += "\r\n";
    index += "chap.txt\r\n";
    dir.add("zorp.loc", index);
    dir.add("chap.txt", chapter);
}

std::string numbered(int from, int to) {
    std::string s;
    for (int n = from; n <= to; ++n) s += "Line " + std::to_string(n) + "\r\n";
    return s;
}

// Opens the chapter from the menu and waits for its first screen.
void open_chapter(PtyTerminal& t) {
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    t.settle();
}

// A chapter full of bells rings once each time its screen is shown, not once per bell;
// one without bells never rings.
TEST(TerminalBell, BellsInTheChapterRingOncePerScreen) {
    TempDir dir;
    std::string bells;
    for (int n = 1; n <= 10; ++n) bells += "ring\a\a " + std::to_string(n) + "\r\n";
    publish(dir, bells + numbered(11, 30));
    PtyTerminal t(e2e::in_dir(dir));
    open_chapter(t);
    EXPECT_EQ(t.row(1), "ring 1");  // the bell takes no cell
    // The first screen is drawn twice: early, while the chapter loads, and by the viewer.
    const unsigned opened = t.bells();
    EXPECT_GE(opened, 1u);
    EXPECT_LE(opened, 2u);
    for (int n = 2; n <= 4; ++n) {
        t.key(VTERM_KEY_DOWN);  // the bells are still on screen
        ASSERT_TRUE(t.wait_for_text(1, "ring " + std::to_string(n))) << t.screen_text();
        t.settle();
        EXPECT_EQ(t.bells(), opened + static_cast<unsigned>(n - 1));
    }
    t.send("\x1c");
    EXPECT_EQ(t.wait_exit(), 255);

    TempDir quiet;
    publish(quiet, numbered(1, 30));
    PtyTerminal q(e2e::in_dir(quiet));
    open_chapter(q);
    q.key(VTERM_KEY_DOWN);
    EXPECT_EQ(q.bells(), 0u);
    q.send("\x1c");
    EXPECT_EQ(q.wait_exit(), 255);
}

// The first cell right of column 80 or below row 25 that is not as a terminal starts,
// as "col,row", or "" when there is none.
std::string painted_outside(const PtyTerminal& t, int rows, int cols) {
    for (int r = 1; r <= rows; ++r)
        for (int c = r <= 25 ? 81 : 1; c <= cols; ++c)
            if (!t.untouched(c, r)) return std::to_string(c) + "," + std::to_string(r);
    return "";
}

// Every screen of the program on 132x43 and 200x60 terminals, at start and after resizes:
// the screen stands at the top left, and the rest stays blank in the default colours.
TEST(WideTerminal, NothingIsPaintedRightOfColumn80OrBelowRow25) {
    TempDir dir;
    publish(dir, numbered(1, 600) + "The needle\r\n" + numbered(602, 2000));
    e2e::RunOptions o = e2e::in_dir(dir);
    o.rows = 43;
    o.cols = 132;
    PtyTerminal t(o);
    int rows = 43, cols = 132;
    auto check = [&](const std::string& where) {
        t.settle();
        EXPECT_EQ(painted_outside(t, rows, cols), "") << where << "\n" << t.screen_text();
    };
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    check("menu");
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    check("viewer");
    t.key(VTERM_KEY_DOWN);
    t.key(VTERM_KEY_PAGEDOWN);
    check("viewer after Down and PgDn");
    t.key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
    ASSERT_TRUE(t.wait_for_text(23, "Press any key to continue")) << t.screen_text();
    check("help page");
    t.type("x");
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    t.type("s");
    ASSERT_TRUE(t.wait_for_text(6, "What are you looking for?")) << t.screen_text();
    check("search prompt");
    t.type("needle");
    t.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.wait_for_text(25, "Press [Enter] to continue search.")) << t.screen_text();
    check("match screen");
    t.type("x");
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    t.type("p");
    ASSERT_TRUE(t.find_text("paper copy?").first > 0) << t.screen_text();
    check("print box");
    t.type("n");
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    const std::string before_scroll = t.row(24);
    t.type("1");  // the slowest speed: a step, then a long wait that lets the output settle
    ASSERT_NE(t.row(24), before_scroll) << t.screen_text();
    check("autoscroll");
    t.type("x");
    rows = 60;
    cols = 200;
    t.resize(rows, cols);
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    check("viewer after a resize to 200x60");
    t.resize(20, 60);
    ASSERT_TRUE(t.wait_for_text(1, "Please make the terminal")) << t.screen_text();
    rows = 43;
    cols = 132;
    t.resize(rows, cols);
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    check("viewer after too small a terminal");
    t.type("q");
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    check("menu again");
    t.send("\x1c");
    EXPECT_EQ(t.wait_exit(), 255);
}

}  // namespace
