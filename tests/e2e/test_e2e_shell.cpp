// The chapter menu and the program's ends as the built program shows them in a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "expect_terminal.h"
#include "pty_terminal.h"

namespace {

using e2e::expect_terminal_given_back;
using e2e::PtyTerminal;
using e2e::RunOptions;
using e2e::TempDir;

TEST(Shell, SamplePublicationMenuInItsStartColours) {
    RunOptions o;
    o.dir = std::string(QUORVANE_SOURCE_DIR) + "/examples";
    PtyTerminal t(o);
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys to select chapter,")) << t.screen_text();
    t.settle(100);
    auto [qcol, qrow] = t.find_text("QUIT");
    ASSERT_GT(qrow, 0) << t.screen_text();
    struct Look {
        int col, row, fg, bg;
        const char* what;
    };
    auto [tcol, trow] = t.find_text("QUORVANE");
    ASSERT_GT(trow, 0);
    const Look looks[] = {
        {1, 1, 0, 7, "background: black on light grey"},
        {5, 22, 0, 7, "instruction text"},
        {qcol, qrow, 15, 1, "pick-list entry: white on blue"},
        {tcol, trow, 15, 1, "title: white on blue"},
    };
    for (const Look& l : looks) {
        EXPECT_EQ(t.fg(l.col, l.row), l.fg) << l.what;
        EXPECT_EQ(t.bg(l.col, l.row), l.bg) << l.what;
    }
    // The pick-list's frame is light green and its shadow black blocks.
    auto [fcol, frow] = t.find(0x2557);  // the first top-right corner is the title box's
    ASSERT_GT(frow, 0);
    EXPECT_EQ(t.fg(fcol, frow), 10);
    EXPECT_EQ(t.bg(fcol, frow), 1);
    auto [scol, srow] = t.find(0x2588);
    ASSERT_GT(srow, 0);
    EXPECT_EQ(t.fg(scol, srow), 0);
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
    expect_terminal_given_back(t);
}

// On a terminal without an alternate screen the last screen stays after the end: Esc in the
// menu leaves it cleared to white on black.
TEST(Shell, EscEndsWithCodeZeroOnAClearedWhiteOnBlackScreen) {
    TempDir dir;
    dir.add("zorp.loc", "T\n\n\n\n\nno sound\n\nOne\n");
    PtyTerminal t(e2e::in_dir(dir, "linux"));
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.settle();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
    t.settle();
    for (int row : {1, 10, 22, 25}) EXPECT_EQ(t.row(row), "") << row;
    for (int row : {1, 12, 25}) EXPECT_EQ(t.bg(40, row), 0) << row;  // the light grey menu is gone
    EXPECT_TRUE(e2e::same_modes(t.modes(), t.initial_modes()));
}

TEST(Shell, MissingChapterShowsItsMessageAndReturnsToTheMenu) {
    TempDir dir;
    std::string index = "T\n\n\n\n\nno sound\n\nOne\nTwo\n";
    for (int i = 0; i < 18; ++i) index += "\n";
    index += "one.txt\nabsent.txt\n";
    dir.add("zorp.loc", index);
    dir.add("one.txt", "x\n");
    PtyTerminal t(e2e::in_dir(dir));
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_DOWN);
    t.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.wait_for_text(1, "CANNOT READ FILE: absent.txt")) << t.screen_text();
    EXPECT_EQ(t.row(3), "Perhaps it is missing or misplaced.");
    EXPECT_EQ(t.row(4), "Press any key to return to menu.");
    t.type(" ");
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.settle();
    auto [col, row] = t.find_text("Two");
    ASSERT_GT(row, 0);
    EXPECT_EQ(t.bg(col, row), 7);  // the highlight stayed on the missing chapter
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
}

// A read error in the index ends the program with the run-time error report, readable on
// the terminal given back.
TEST(Shell, ReadErrorInTheIndexHaltsWithAReadableReport) {
    TempDir dir;
    ASSERT_EQ(symlink("/proc/self/mem", (dir.path() + "/zorp.loc").c_str()), 0);
    PtyTerminal t(e2e::in_dir(dir));
    EXPECT_EQ(t.wait_exit(), 100);
    t.settle();
    EXPECT_NE(t.find_text("Runtime error 100 at 0000:0120.").second, 0) << t.screen_text();
    expect_terminal_given_back(t);
}

}  // namespace
