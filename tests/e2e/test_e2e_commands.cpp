// The viewer's commands in the built program in a pseudo-terminal: a search through a
// chapter longer than the line window, cancelled at its match, and the help page opened
// and closed with an extended key.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "expect_terminal.h"
#include "pty_terminal.h"
#include "tests/support/publication.h"

namespace {

using e2e::PtyTerminal;
using e2e::RunOptions;
using e2e::TempDir;

const std::string kMenuBar = "Use arrows & Page keys. Press <F1> for Help & Options. <Esc> to Quit.";

std::string line_of(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "Line %04d", n);
    return text;
}

// One chapter of 2000 numbered lines, line 1500 holding the word "Needle"; no sound.
void publish(const TempDir& dir) {
    dir.add("zorp.loc",
            publication::index_text({{"Commands"}, "no sound", "", {"Long chapter"}, {"long.txt"}, "\r\n"}));
    std::string chapter;
    for (int n = 1; n <= 2000; ++n) chapter += line_of(n) + (n == 1500 ? " has the Needle" : "") + "\r\n";
    dir.add("long.txt", chapter);
}

// Opens the chapter from the menu and waits for the viewer's first screen.
void open_chapter(PtyTerminal& t) {
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    ASSERT_TRUE(t.wait_for_text(24, line_of(24))) << t.screen_text();
}

TEST(Commands, SearchFindsAMatchPastTheWindowAndCancelKeepsItsScreen) {
    TempDir dir;
    publish(dir);
    PtyTerminal t(e2e::in_dir(dir));
    open_chapter(t);

    t.type("s");
    ASSERT_TRUE(t.wait_for_text(6, "What are you looking for?")) << t.screen_text();
    t.type("needle");
    t.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.wait_for_text(25, "Press [Enter] to continue search.")) << t.screen_text();
    t.settle();
    EXPECT_EQ(t.row(1), line_of(1490));
    EXPECT_EQ(t.row(11), line_of(1500) + " has the Needle");
    EXPECT_EQ(t.row(24), line_of(1513));
    // The match reversed: light grey on black against the viewer's black on light grey.
    EXPECT_EQ(t.bg(1, 11), 0);
    EXPECT_EQ(t.bg(1, 12), 7);
    EXPECT_TRUE(t.blink(16, 25));
    EXPECT_FALSE(t.blink(9, 25));

    t.type("x");
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    t.settle();
    EXPECT_EQ(t.row(1), line_of(1490));
    EXPECT_EQ(t.row(24), line_of(1513));
    EXPECT_EQ(t.bg(1, 11), 7);

    t.type("q");
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Commands, HelpPageOpensAndAnExtendedKeyClosesItOnly) {
    TempDir dir;
    publish(dir);
    PtyTerminal t(e2e::in_dir(dir));
    open_chapter(t);

    t.key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
    ASSERT_TRUE(t.wait_for_text(2, "Quorvane - By Pellworth")) << t.screen_text();
    t.settle();
    EXPECT_EQ(t.glyph(1, 1), 0x2554u);
    EXPECT_EQ(t.glyph(80, 24), 0x255Du);
    EXPECT_EQ(t.row(23),
              "\u2551" + std::string(48, ' ') + "Press any key to continue" + std::string(5, ' ') + "\u2551");
    EXPECT_EQ(t.row(25), "");
    EXPECT_EQ(t.fg(2, 2), 15);
    EXPECT_EQ(t.bg(2, 2), 1);
    EXPECT_EQ(t.bg(40, 25), 0);

    // PgDn closes the page; its scan code is that of Q, which would leave the chapter.
    t.key(VTERM_KEY_PAGEDOWN);
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    t.settle();
    EXPECT_EQ(t.row(1), line_of(1));
    EXPECT_EQ(t.row(24), line_of(24));

    t.type("q");
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
}

// The terminal marks pasted text: a paste in the viewer is dropped whole (its q does not
// leave the chapter, its Down moves nothing), one into the search prompt types its text
// there, its control codes left out.
TEST(Commands, APasteIsDroppedInTheViewerAndTypedIntoTheSearchPrompt) {
    TempDir dir;
    publish(dir);
    PtyTerminal t(e2e::in_dir(dir));
    open_chapter(t);
    EXPECT_TRUE(t.bracketed_paste());

    t.send("\x1b[200~q\x1b[Bjs\x1b[201~");
    t.key(VTERM_KEY_DOWN);  // typed after the paste: the one move
    ASSERT_TRUE(t.wait_for_text(24, line_of(25))) << t.screen_text();
    EXPECT_EQ(t.row(25).find("What are you"), std::string::npos);

    t.type("s");
    ASSERT_TRUE(t.wait_for_text(6, "What are you looking for?")) << t.screen_text();
    t.send("\x1b[200~nee\r\n\tdle\x1b[201~");
    ASSERT_TRUE(t.wait_for_text(7, "needle")) << t.screen_text();
    t.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.wait_for_text(25, "Press [Enter] to continue search.")) << t.screen_text();
    t.settle();
    EXPECT_EQ(t.row(11), line_of(1500) + " has the Needle");

    t.type("x");
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    t.type("q");
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
    e2e::expect_terminal_given_back(t);
}

}  // namespace
