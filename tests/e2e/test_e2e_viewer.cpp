// The viewer's movement keys in the built program: a chapter several line windows long is
// paged to its end and back, and jumped across with End and Home, the status line standing
// white on blue below it throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "pty_terminal.h"
#include "tests/support/publication.h"

namespace {

using e2e::PtyTerminal;
using e2e::RunOptions;
using e2e::TempDir;

const std::string kMenuBar = "     Use arrows & Page keys. Press <F1> for Help & Options. <Esc> to Quit.";
// Eight forward slides long: the seventh fills the window to the last line, so the eighth
// finds the end at once and keeps 100 lines. The last page down is a short one.
constexpr int kLines = 2500;

std::string line_of(int n) {
    char text[48];
    std::snprintf(text, sizeof text, "Line %04d of the long chapter", n);
    return text;
}

// One chapter of kLines numbered lines; no sound, so no cue delays the keys.
void publish(const TempDir& dir) {
    dir.add("zorp.loc", publication::index_text({{"Viewer"}, "no sound", "", {"Long chapter"}, {"long.txt"}, "\r\n"}));
    std::string chapter;
    for (int n = 1; n <= kLines; ++n) chapter += line_of(n) + "\r\n";
    dir.add("long.txt", chapter);
}

// Where the reader stands, as the line window moves: it holds up to 400 lines from chapter
// line `first` (1, 301, 601, ...) and the bottom row shows its slot `dc`. Paging is counted
// in slots, so near a slide PgUp may move by fewer than 23 lines.
struct Position {
    int first = 1, dc = 24;
    bool more = kLines >= 400;  // the window is full, so lines may follow it

    int limit() const { return more ? 30000 : kLines - first + 1; }
    int bottom() const { return first + std::min(dc, limit()) - 1; }
    // Each returns whether the line window slid, which drops the keys typed meanwhile.
    bool forward_slide() {
        if (!more) return false;
        first += 300;
        dc -= 300;
        more = kLines >= first + 399;
        return true;
    }
    bool after_key() {
        dc = std::min(dc, limit());
        bool slid = dc > 375 && forward_slide();
        if (dc < 25 && first > 1) {
            first -= 300;
            dc += 300;
            more = true;
            slid = true;
        }
        return slid;
    }
    bool page_down() {
        dc = dc + 23 > limit() ? limit() : dc + 23;
        return after_key();
    }
    bool page_up() {
        dc = dc > 47 ? dc - 23 : 24;
        return after_key();
    }
};

// Waits until the viewer has finished a key: the 24 lines ending with line `bottom` on rows
// 1 to 24 and the help text back on row 25 (a slide shows the loading message first).
bool shows_lines_ending_at(PtyTerminal& t, int bottom) {
    return t.wait_until(
        [&] { return t.row(24) == line_of(bottom) && t.row(1) == line_of(bottom - 23) && t.row(25) == kMenuBar; });
}

void expect_status_line_colours(const PtyTerminal& t) {
    for (int col : {1, 6, 40, 75, 80}) {
        EXPECT_EQ(t.fg(col, 25), 15) << col;
        EXPECT_EQ(t.bg(col, 25), 1) << col;
        EXPECT_FALSE(t.blink(col, 25)) << col;  // the loading message is gone
    }
}

void open_chapter(PtyTerminal& t) {
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(shows_lines_ending_at(t, 24)) << t.screen_text();
    expect_status_line_colours(t);
}

// Pages down to the last line or up to the first, typing the keys in runs of a few as a
// held key would, and checks the screen after each run. A run ends at a key that slides the
// window, so every slide is seen.
void page_through(PtyTerminal& t, Position& at, bool down) {
    const std::string key = down ? "\x1b[6~" : "\x1b[5~";  // PgDn, PgUp
    const int goal = down ? kLines : 24;
    std::string run;
    while (at.bottom() != goal) {
        const bool slid = down ? at.page_down() : at.page_up();
        run += key;
        if (slid || at.bottom() == goal || run.size() == 6 * key.size()) {
            t.send(run);
            run.clear();
            ASSERT_TRUE(shows_lines_ending_at(t, at.bottom()))
                << (down ? "PgDn" : "PgUp") << " to " << at.bottom() << "\n"
                << t.screen_text();
        }
    }
}

void leave_to_menu_and_quit(PtyTerminal& t) {
    t.key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Viewer, PageKeysWalkAcrossEverySlideToTheLastLineAndBack) {
    TempDir dir;
    publish(dir);
    PtyTerminal t(e2e::in_dir(dir));
    open_chapter(t);

    Position at;
    page_through(t, at, true);
    expect_status_line_colours(t);
    t.key(VTERM_KEY_PAGEDOWN);  // at the end PgDn stays
    ASSERT_TRUE(shows_lines_ending_at(t, kLines)) << t.screen_text();

    page_through(t, at, false);
    expect_status_line_colours(t);
    t.key(VTERM_KEY_PAGEUP);
    ASSERT_TRUE(shows_lines_ending_at(t, 24)) << t.screen_text();

    leave_to_menu_and_quit(t);
}

TEST(Viewer, EndReadsToTheLastLineAndHomeComesBackFromAnywhere) {
    TempDir dir;
    publish(dir);
    PtyTerminal t(e2e::in_dir(dir));
    open_chapter(t);

    t.key(VTERM_KEY_END);
    ASSERT_TRUE(shows_lines_ending_at(t, kLines)) << t.screen_text();
    expect_status_line_colours(t);
    t.key(VTERM_KEY_HOME);
    ASSERT_TRUE(shows_lines_ending_at(t, 24)) << t.screen_text();
    expect_status_line_colours(t);

    // PgUp from the last window across its backward slide, then Home from there.
    t.key(VTERM_KEY_END);
    ASSERT_TRUE(shows_lines_ending_at(t, kLines)) << t.screen_text();
    Position at;
    at.first = kLines - 99;  // the forward slide that met the end left 100 lines
    at.dc = 100;
    at.more = false;
    for (int i = 0; i < 5; ++i) {
        at.page_up();
        t.key(VTERM_KEY_PAGEUP);
        ASSERT_TRUE(shows_lines_ending_at(t, at.bottom())) << t.screen_text();
    }
    ASSERT_LT(at.first, kLines - 99);  // the window has slid back
    t.key(VTERM_KEY_HOME);
    ASSERT_TRUE(shows_lines_ending_at(t, 24)) << t.screen_text();
    // End again after Home: the walk starts over from the first window.
    t.key(VTERM_KEY_END);
    ASSERT_TRUE(shows_lines_ending_at(t, kLines)) << t.screen_text();
    expect_status_line_colours(t);

    leave_to_menu_and_quit(t);
}

}  // namespace
