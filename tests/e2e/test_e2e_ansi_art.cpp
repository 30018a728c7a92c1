// ANSI art in the built program: a coloured piece drawn in the terminal with its cells in
// their own colours and glyphs, iCE colours as bright backgrounds, none of its codes
// reaching the terminal, the same file shown as text with --ansi=never, and a large piece
// drawn whole while its first screen is shown.
#include <gtest/gtest.h>

#include <string>

#include "ansi_sauce.h"
#include "expect_terminal.h"
#include "pty_terminal.h"

namespace {

using e2e::PtyTerminal;
using e2e::TempDir;

const std::string E = "\x1b[";

void publish(const TempDir& dir) {
    dir.add("zorp.loc", "Art\n\n\n\n\nno sound\n\nLogo\nIce\n" + std::string(18, '\n') + "logo.ans\nice.txt\n");
    // A framed word: a double-line box (CP437 201, 205, 187 ...) in bright cyan on blue, the
    // word in yellow on red after a cursor move, a grey row below.
    dir.add("logo.ans", E + "1;36;44m\xC9\xCD\xCD\xCD\xCD\xBB" + E + "0m\r\n" + E + "1;36;44m\xBA" + E + "4C\xBA" + E +
                            "0m\r\n" + E + "1;36;44m\xC8\xCD\xCD\xCD\xCD\xBC" + E + "0m" + E + "1A" + E + "4D" + E +
                            "1;33;41mGO" + E + "0m\r\n\r\n\r\nplain\x1a" + e2e::ansi_sauce(80, false));
    dir.add("ice.txt", E + "5;42mICE" + E + "0m\x1a" + e2e::ansi_sauce(80, true));
}

TEST(AnsiArt, AColouredPieceIsDrawnInItsOwnColoursWithItsCodesActedOn) {
    TempDir dir;
    publish(dir);
    PtyTerminal t(e2e::in_dir(dir));
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.send("\r");
    ASSERT_TRUE(t.wait_until([&] { return t.row(2).find("GO") != std::string::npos; })) << t.screen_text();
    EXPECT_EQ(t.row(1), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97");
    EXPECT_EQ(t.row(2), "\xE2\x95\x91 GO \xE2\x95\x91");
    EXPECT_EQ(t.row(5), "plain");
    struct Look {
        int col, row, fg, bg;
        const char* what;
    };
    const Look looks[] = {
        {1, 1, 11, 1, "the frame: bright cyan on blue"},
        {6, 3, 11, 1, "the frame's last corner"},
        {3, 2, 14, 4, "the word: yellow on red"},
        {4, 2, 14, 4, "the word's second letter"},
        {2, 2, 7, 0, "a cell the cursor moved over: light grey on black"},
        {7, 1, 7, 0, "right of the art, light grey on black, not the chapter's colours"},
        {1, 5, 7, 0, "after a reset"},
    };
    for (const Look& l : looks) {
        EXPECT_EQ(t.fg(l.col, l.row), l.fg) << l.what;
        EXPECT_EQ(t.bg(l.col, l.row), l.bg) << l.what;
        EXPECT_FALSE(t.blink(l.col, l.row)) << l.what;
    }
    EXPECT_EQ(t.bg(1, 10), 7) << "below the art the chapter's own background";
    EXPECT_NE(t.row(25).find("<F1>"), std::string::npos) << "the status line as always";

    // The iCE piece: a bright green background, no blink.
    t.key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_DOWN);
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text(1, "ICE")) << t.screen_text();
    EXPECT_EQ(t.bg(1, 1), 10);
    EXPECT_FALSE(t.blink(1, 1));
    t.key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
    e2e::expect_terminal_given_back(t);
}

TEST(AnsiArt, NeverShowsTheSamePieceAsTextItsCodesAsSymbols) {
    TempDir dir;
    publish(dir);
    e2e::RunOptions o = e2e::in_dir(dir);
    o.args = {"--ansi=never"};
    PtyTerminal t(o);
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.send("\r");
    // The escape byte is the arrow of code page 437's 27.
    ASSERT_TRUE(t.wait_until([&] { return t.row(1).find("\xE2\x86\x90[1;36;44m") == 0; })) << t.screen_text();
    EXPECT_EQ(t.fg(1, 1), t.fg(2, 1));
    EXPECT_EQ(t.bg(1, 1), 7) << "the chapter's colours";
    t.key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(AnsiArt, ALargePieceEndsShowingItsWholePictureWithoutAKey) {
    // About 300 KB of rows, drawn on while the first screen is shown; the last codes go
    // home and draw over row 1, which the terminal then shows without a key pressed.
    std::string art;
    for (int n = 1; n <= 14000; ++n) art += E + "3" + std::to_string(1 + n % 7) + "mRow " + std::to_string(n) + "\r\n";
    art += E + "H" + E + "1;33mTOP";
    TempDir dir;
    dir.add("zorp.loc", "Art\n\n\n\n\nno sound\n\nLarge\n" + std::string(19, '\n') + "large.ans\n");
    dir.add("large.ans", art);
    PtyTerminal t(e2e::in_dir(dir));
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.send("\r");
    ASSERT_TRUE(t.wait_until([&] { return t.row(1) == "TOP 1" && t.row(25).find("<F1>") != std::string::npos; }))
        << t.screen_text();
    EXPECT_EQ(t.fg(1, 1), 14) << "the codes' yellow (bold brown)";
    EXPECT_EQ(t.row(24), "Row 24");
    t.key(VTERM_KEY_END);
    ASSERT_TRUE(t.wait_for_text(24, "Row 14000")) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
