// The DOS colours on every class of terminal: under TERM=xterm, screen, linux (eight
// colours) and xterm-256color, every cell of the 80x25 screen of the menu, a chapter, the
// match screen, the help page and the print box is drawn in explicit colours, none in the
// terminal's own default ones, which on a light theme would turn light grey on black
// into black on white.
#include <gtest/gtest.h>

#include <string>

#include "pty_terminal.h"
#include "tests/support/publication.h"

namespace {

using e2e::PtyTerminal;
using e2e::TempDir;

const std::string kMenuBar = "Use arrows & Page keys. Press <F1> for Help & Options. <Esc> to Quit.";

// The first cell of the 80x25 screen in the terminal's default colours, "" if none.
std::string default_coloured_cell(const PtyTerminal& t) {
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            if (t.default_colours(col, row))
                return "column " + std::to_string(col) + ", row " + std::to_string(row) +
                       (t.untouched(col, row) ? " (untouched)" : "") + " of\n" + t.screen_text();
    return "";
}

class Colours : public ::testing::TestWithParam<const char*> {};

TEST_P(Colours, EveryCellOfEveryScreenIsInExplicitDosColours) {
    TempDir dir;
    dir.add("zorp.loc", publication::index_text({{"Colours"}, "no sound", "", {"A chapter"}, {"a.txt"}, "\r\n"}));
    std::string chapter;
    // Short lines, blank lines and one blank line in the middle: the rows' blank ends.
    for (int n = 1; n <= 60; ++n)
        chapter += n == 30 ? "\r\n" : "Line " + std::to_string(n) + (n == 40 ? " has the needle" : "") + "\r\n";
    dir.add("a.txt", chapter);
    PtyTerminal t(e2e::in_dir(dir, GetParam()));

    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.settle();
    EXPECT_EQ(default_coloured_cell(t), "") << "the menu";

    t.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    t.settle();
    EXPECT_EQ(default_coloured_cell(t), "") << "the chapter";

    t.type("s");
    ASSERT_TRUE(t.wait_for_text(6, "What are you looking for?")) << t.screen_text();
    t.type("needle");
    t.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.wait_for_text(25, "Press [Enter] to continue search.")) << t.screen_text();
    t.settle();
    EXPECT_EQ(default_coloured_cell(t), "") << "the match screen";
    const std::string match = "Line 40 has the needle";
    const auto [col, row] = t.find_text(match);
    ASSERT_EQ(col, 1) << t.screen_text();
    // The match line white on black, against the chapter's black on light grey.
    for (int x = 1; x <= static_cast<int>(match.size()); ++x) {
        EXPECT_EQ(t.bg(x, row), 0) << "column " << x;
        EXPECT_EQ(t.fg(x, row), 15) << "column " << x;
    }
    EXPECT_EQ(t.bg(1, row + 1), 7);
    EXPECT_EQ(t.fg(1, row + 1), 0);
    t.type("x");
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();

    t.key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
    ASSERT_TRUE(t.wait_for_screen_text("Quorvane - By Pellworth")) << t.screen_text();
    t.settle();
    EXPECT_EQ(default_coloured_cell(t), "") << "the help page";
    t.key(VTERM_KEY_PAGEDOWN);
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();

    t.type("p");
    ASSERT_TRUE(t.wait_for_screen_text("Do you want a paper copy?")) << t.screen_text();
    t.settle();
    EXPECT_EQ(default_coloured_cell(t), "") << "the print box";
    t.type("n");
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    t.type("q");
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Colours, ::testing::Values("xterm", "screen", "linux", "xterm-256color"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
