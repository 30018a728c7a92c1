// The help page from the viewer: its rows and frame in any colour scheme, the keys that
// close it, and the keys typed while it opens.
#include <cstring>

#include "tests/support/chapter_test.h"

using namespace chapter_fixture;
using menumake::MENUMAKE;
using viewer::MAIN;
namespace scan = platform::scan;

namespace {

// Rows 1 to 24 of the help page as the reader sees them (row 25 stays blank).
const char* const kPicture[24] = {
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║              Quorvane - By Pellworth                                         ║",
    "║ _______________________________ HELP SCREEN _______________________________  ║",
    "║ The Following keys do:                                                       ║",
    "║                                                                              ║",
    "║ [Pg Up], [Pg Dn], [Home], [End], & arrow keys : Scrolling                    ║",
    "║                                                                              ║",
    "║ [Esc] : To Exit chapter or Exit to DOS                                       ║",
    "║                                                                              ║",
    "║ [F1] : Help, This screen                                                     ║",
    "║                                                                              ║",
    "║ [S] : Search for a particular word or phrase                                 ║",
    "║                                                                              ║",
    "║ [P] : Print file to paper                                                    ║",
    "║                                                                              ║",
    "║ [F3] through [F10] or Left & Right Arrows : Change colors                    ║",
    "║                                                                              ║",
    "║ [1] through [9]  Autoscroll at various speeds. (Try it!) Any key to stop     ║",
    "║                                                                              ║",
    "║ [T] : Turn off/on sound                                                      ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                Press any key to continue     ║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
};

// A picture row in code page 437, as row_text reads it: the frame's double lines are the
// six box characters 0xC9 0xCD 0xBB 0xBA 0xC8 0xBC.
std::string cp437_row(const std::string& utf8) {
    static const std::pair<const char*, char> box[] = {{"╔", '\xC9'}, {"═", '\xCD'}, {"╗", '\xBB'},
                                                       {"║", '\xBA'}, {"╚", '\xC8'}, {"╝", '\xBC'}};
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        bool hit = false;
        for (const auto& [glyph, byte] : box)
            if (utf8.compare(i, std::strlen(glyph), glyph) == 0) {
                out += byte;
                i += std::strlen(glyph);
                hit = true;
                break;
            }
        if (!hit) out += utf8[i++];
    }
    return out;
}

bool shows_help(const Screen& s) { return row_text(s, 2) == cp437_row(kPicture[1]); }

void expect_page(const Screen& s) {
    for (int r = 1; r <= 24; ++r) {
        ASSERT_EQ(cp437_row(kPicture[r - 1]).size(), 80u) << r;
        EXPECT_EQ(row_text(s, r), cp437_row(kPicture[r - 1])) << r;
    }
    for (int r = 1; r <= 24; ++r)
        for (int x = 1; x <= 80; ++x) {
            EXPECT_EQ(fg(cell(s, x, r)), 15) << x << "," << r;
            EXPECT_EQ(bg(cell(s, x, r)), 1) << x << "," << r;
        }
    EXPECT_EQ(row_text(s, 25), std::string(80, ' '));
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(bg(cell(s, x, 25)), 0) << x;
}

class Help : public ChapterTest {};

TEST_F(Help, PageAndFrameWhateverTheColours) {
    publish(numbered_lines(100));
    dev.type({ext(scan::F3), ext(scan::F6), ext(scan::F7), ext(scan::F10)});
    dev.type({ext(scan::F1)});
    dev.type({ch('a')});
    run();
    ASSERT_EQ(dev.waits.size(), 5u);
    expect_page(at(2));
    EXPECT_EQ(at(2).cursor_x + 1, 2 + 73);  // behind "Press any key to continue"
    EXPECT_EQ(at(2).cursor_y + 1, 23);
    EXPECT_EQ(cues_between(1, 2), (std::vector<std::string>{"PINK", "SOUNDUP"}));
    EXPECT_EQ(cues_between(2, 3), std::vector<std::string>{"SOUNDUP"});
    // Back in the viewer in its own colours, at the same place.
    EXPECT_EQ(rows(at(3)), rows(at(1)));
    EXPECT_EQ(bg(cell(at(3), 40, 12)), bg(cell(at(1), 40, 12)));
    EXPECT_EQ(row_text(at(3), 25, 1, 75), kHelpText);
    EXPECT_EQ(MENUMAKE.U, 126);
}

// Each key closes the page and does nothing else: Esc or PgDn (scan code 81, Q) would
// leave the chapter, a digit would scroll, Down (80, P) would ask to print.
class HelpClose : public Help, public ::testing::WithParamInterface<Key> {};

TEST_P(HelpClose, KeyClosesThePageOnly) {
    const auto chapter = numbered_lines(100);
    publish(chapter);
    dev.type({ext(scan::PGDN)});
    dev.type({ch('J')});
    dev.type({GetParam()});
    run();
    ASSERT_EQ(dev.waits.size(), 5u);
    EXPECT_TRUE(shows_help(at(2)));
    EXPECT_EQ(rows(at(3)), showing(chapter, 24, 47));
    EXPECT_EQ(row_text(at(3), 25, 1, 75), kHelpText);
    EXPECT_TRUE(dev.print.jobs.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, HelpClose,
                         ::testing::Values(ch('a'), ENTER, ESC, ch('5'), ch('q'), ext(scan::PGDN), ext(scan::DOWN),
                                           ext(scan::F1), ext(scan::UP)));

TEST_F(Help, KeysTypedWhileItOpensAreDiscarded) {
    publish(numbered_lines(100));
    dev.type({ch('J'), ch('x'), ESC});
    // Another key arrives while the opening sound plays.
    dev.on_wait = [this](TestDevice& d) {
        tones_at.push_back(d.tones.size());
        if (tones_at.size() == 2) d.type_at(d.clock_ms + 100, {ch('5')});
    };
    dev.type({ch('a')});
    run();
    ASSERT_EQ(dev.waits.size(), 4u);
    expect_page(at(1));
    EXPECT_EQ(rows(at(2)), rows(at(0)));
}

}  // namespace
