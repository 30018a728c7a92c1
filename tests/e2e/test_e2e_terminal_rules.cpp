// What the program sends its terminal beyond the screen's cells: the bell a chapter rings.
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

}  // namespace
