// What the program sends its terminal beyond the screen's cells, and what it takes from it:
// the bell a chapter rings, nothing outside the 80x25 screen of a larger terminal, no keys
// while the too-small notice shows, the break at once, a stop from outside, the wheel.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "expect_terminal.h"
#include "pty_terminal.h"

namespace {

using e2e::expect_terminal_given_back;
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

// Ctrl+\ is the break at once, even while the program reads a chapter line of gigabytes
// and looks at no key; Ctrl+C stays a key of its own.
TEST(TerminalBreak, CtrlBackslashBreaksALongLoadAtOnceAndCtrlCIsAKey) {
    TempDir dir;
    publish(dir, numbered(1, 24));
    {
        // The rest of the chapter: one line of 8 GiB of zeros, a hole that takes no disk.
        std::ofstream(dir.path() + "/chap.txt", std::ios::binary | std::ios::app) << "a line that goes on";
        std::filesystem::resize_file(dir.path() + "/chap.txt", 8ull << 30);
    }
    PtyTerminal t(e2e::in_dir(dir));
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.send("\r");
    // The first screen comes as soon as its lines are read, with the loading message.
    ASSERT_TRUE(t.wait_for_text(24, "Line 24")) << t.screen_text();
    ASSERT_TRUE(t.wait_for_text(25, "Loading file")) << t.screen_text();
    t.send("\x03");  // a key, no signal: it waits for the viewer
    EXPECT_FALSE(t.wait_exit(100).has_value());
    t.send("\x1c");
    EXPECT_EQ(t.wait_exit(1000), 255);
    expect_terminal_given_back(t);
}

// While the notice asks for a larger terminal the program's screen is not seen, so keys
// typed then are dropped; the break still ends the program.
TEST(TerminalTooSmall, KeysTypedWhileTheNoticeShowsAreDropped) {
    TempDir dir;
    publish(dir, numbered(1, 1000));
    PtyTerminal t(e2e::in_dir(dir));
    open_chapter(t);
    const int bg = t.bg(1, 1);
    t.resize(20, 60);
    ASSERT_TRUE(t.wait_for_text(1, "Please make the terminal")) << t.screen_text();
    t.key(VTERM_KEY_DOWN);
    t.key(VTERM_KEY_PAGEDOWN);
    t.key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)));
    t.type("q");
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    t.settle();
    EXPECT_EQ(t.row(1), "Line 1");
    EXPECT_EQ(t.row(24), "Line 24");
    EXPECT_EQ(t.bg(1, 1), bg);
    // Keys act again now that the screen is seen.
    t.key(VTERM_KEY_DOWN);
    EXPECT_EQ(t.row(24), "Line 25");

    t.resize(20, 60);
    ASSERT_TRUE(t.wait_for_text(1, "Please make the terminal")) << t.screen_text();
    t.send("\x1c");
    EXPECT_EQ(t.wait_exit(), 255);
    expect_terminal_given_back(t);
}

// The program's pid under the shell of the test: the shell's one child.
pid_t child_of(pid_t shell) {
    std::ifstream f("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    pid_t child = 0;
    f >> child;
    return child;
}

// A stop sent from outside is taken as Ctrl+Z: the shell gets its terminal back with the
// normal screen, and fg brings the program's screen back.
TEST(TerminalStop, AStopFromOutsideGivesTheTerminalBackAndFgRetakesIt) {
    TempDir dir;
    publish(dir, numbered(1, 100));
    PtyTerminal t(e2e::shell_in_dir(dir));
    auto screen_has = [&](const std::string& text) { return t.wait_for_screen_text(text); };
    ASSERT_TRUE(screen_has("$")) << t.screen_text();
    t.settle();
    const termios shell_modes = t.modes();
    t.send(std::string(QUORVANE_BINARY) + "\r");
    open_chapter(t);
    EXPECT_TRUE(t.alternate_scroll());
    EXPECT_TRUE(t.bracketed_paste());
    const pid_t program = child_of(t.pid());
    ASSERT_GT(program, 0);

    ::kill(program, SIGTSTP);
    ASSERT_TRUE(screen_has("Stopped")) << t.screen_text();
    t.settle();
    EXPECT_FALSE(t.alt_screen());
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_FALSE(t.alternate_scroll());
    EXPECT_TRUE(e2e::same_modes(t.modes(), shell_modes));

    t.send("fg\r");
    ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
    t.settle();
    EXPECT_TRUE(t.alt_screen());
    EXPECT_TRUE(t.alternate_scroll());
    EXPECT_TRUE(t.bracketed_paste());
    EXPECT_EQ(t.row(1), "Line 1");
    t.key(VTERM_KEY_DOWN);  // still reading keys
    EXPECT_EQ(t.row(24), "Line 25");
    t.send("\x1c");
    ASSERT_TRUE(t.wait_until([&] { return !t.alt_screen(); })) << t.screen_text();
    t.send("echo rc=$?\r");
    EXPECT_TRUE(screen_has("rc=255")) << t.screen_text();
    EXPECT_FALSE(t.alternate_scroll());
    t.send("exit\r");
    EXPECT_EQ(t.wait_exit(), 0);
}

// A stop by Ctrl+Z or from outside, fg, and an ordinary end: the shell's cursor is where
// the shell left it, below the command line that fg echoes, so its next prompt follows its
// own lines instead of landing over them.
TEST(TerminalStop, AfterAStopAndFgAnOrdinaryEndLeavesTheShellsCursorWhereItWas) {
    for (const bool from_outside : {false, true}) {
        SCOPED_TRACE(from_outside ? "kill -TSTP" : "Ctrl+Z");
        TempDir dir;
        publish(dir, numbered(1, 100));
        PtyTerminal t(e2e::shell_in_dir(dir));
        auto screen_has = [&](const std::string& text) { return t.wait_for_screen_text(text); };
        ASSERT_TRUE(screen_has("$")) << t.screen_text();
        t.send("echo one; echo two\r");
        ASSERT_TRUE(screen_has("two")) << t.screen_text();
        t.send(std::string(QUORVANE_BINARY) + "\r");
        open_chapter(t);
        if (from_outside) {
            const pid_t program = child_of(t.pid());
            ASSERT_GT(program, 0);
            ::kill(program, SIGTSTP);
        } else {
            t.send("\x1a");
        }
        ASSERT_TRUE(screen_has("Stopped")) << t.screen_text();
        t.settle();
        t.send("fg\r");
        ASSERT_TRUE(t.wait_for_text(25, kMenuBar)) << t.screen_text();
        t.settle();
        t.key(VTERM_KEY_ESCAPE);  // back to the menu
        ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
        t.key(VTERM_KEY_ESCAPE);  // the orderly end
        ASSERT_TRUE(t.wait_until([&] { return !t.alt_screen(); })) << t.screen_text();
        t.settle();
        const auto [fg_col, fg_row] = t.find_text("$ fg");
        ASSERT_GT(fg_row, 0) << t.screen_text();
        // fg echoes the job's command line; the program's screen came up below it.
        EXPECT_EQ(t.row(fg_row + 1), QUORVANE_BINARY) << t.screen_text();
        EXPECT_EQ(t.row(fg_row + 2), "$") << t.screen_text();
        EXPECT_EQ(t.cursor(), std::make_pair(3, fg_row + 2)) << t.screen_text();
        t.send("echo rc=$?\r");
        EXPECT_TRUE(screen_has("rc=0")) << t.screen_text();
        // The shell's earlier lines are all still there, above its new ones.
        EXPECT_GT(t.find_text("two").second, 0) << t.screen_text();
        EXPECT_EQ(t.find_text("rc=0").second, fg_row + 3) << t.screen_text();
        t.send("exit\r");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

// The wheel scrolls the chapter: in the alternate screen the terminal is asked to send it
// as arrow keys, never to report the mouse. A terminal without that screen is not asked.
TEST(TerminalWheel, AlternateScrollIsOnWhileTheProgramRunsAndOffAfter) {
    for (const char* term : {"xterm-256color", "screen", "linux"}) {
        SCOPED_TRACE(term);
        TempDir dir;
        publish(dir, numbered(1, 100));
        PtyTerminal t(e2e::in_dir(dir, term));
        open_chapter(t);
        EXPECT_EQ(t.alternate_scroll(), std::string(term) != "linux");
        EXPECT_FALSE(t.mouse_reports_asked());
        t.type("q");
        ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
        t.key(VTERM_KEY_ESCAPE);
        EXPECT_EQ(t.wait_exit(), 0);
        expect_terminal_given_back(t);
    }
}

}  // namespace
