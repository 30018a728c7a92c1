// The search in the viewer: the prompt box, the match screen and its prompt, continuing
// and cancelling, the matching rules, the end message, chapters longer than the window.
#include "tests/support/chapter_test.h"

using namespace chapter_fixture;
using menumake::MENUMAKE;
using viewer::MAIN;
namespace scan = platform::scan;

namespace {

constexpr const char* kEndMessage = "     Nothing found.                               Press any key to continue.";

bool shows_continue_prompt(const Screen& s) {
    return row_text(s, 25, 9, 64).find("to continue search") != std::string::npos;
}
bool shows_end_message(const Screen& s) { return row_text(s, 25, 1, 76) == kEndMessage; }

class Search : public ChapterTest {};

TEST_F(Search, PromptBoxAndItsLineInput) {
    publish(numbered_lines(30));
    dev.type({ch('S')});
    dev.type_text("needle");
    dev.paste(std::string(70, 'a') + "zzzz");
    dev.type({ENTER});
    run();
    const Screen& box = at(1);
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(row_text(box, r), std::string(80, ' ')) << r;
    EXPECT_EQ(bg(cell(box, 1, 1)), 7);
    // WHOLEBOX(10, 5, 60, 2): frame from column 10 to 73, rows 5 to 8, shadow left and below.
    EXPECT_EQ(cell(box, 10, 5).ch, 201);
    EXPECT_EQ(cell(box, 73, 5).ch, 187);
    EXPECT_EQ(cell(box, 10, 8).ch, 200);
    EXPECT_EQ(cell(box, 73, 8).ch, 188);
    EXPECT_EQ(cell(box, 73, 7).ch, 186);
    EXPECT_EQ(fg(cell(box, 10, 5)), 10);
    EXPECT_EQ(cell(box, 9, 9).ch, 219);
    EXPECT_EQ(row_text(box, 6, 12, 59), std::string(16, ' ') + "What are you looking for? " + std::string(17, ' '));
    EXPECT_EQ(fg(cell(box, 28, 6)), 15);
    EXPECT_EQ(bg(cell(box, 28, 6)), 1);
    EXPECT_EQ(box.cursor_x + 1, 12);  // the typed text starts on the box's second line
    EXPECT_EQ(box.cursor_y + 1, 7);
    EXPECT_EQ(row_text(box, 25, 1, 75), kHelpText);

    EXPECT_EQ(row_text(at(2), 7, 12, 7), "needle ");
    // The first 70 characters typed are searched for, upper-cased.
    EXPECT_EQ(MAIN.SEARCHSTR.str(), "NEEDLE" + std::string(64, 'A'));
    EXPECT_TRUE(shows_end_message(last()));
}

struct Layout {
    int lines;        // chapter length
    int match;        // the one line holding the search text
    int first, last;  // lines shown on the match screen, from row 1
    int match_row;
    int bottom;  // the viewer's bottom line after cancelling
    Key cancel;
};

class MatchScreen : public Search, public ::testing::WithParamInterface<Layout> {};

TEST_P(MatchScreen, ShowsTheMatchInContextAndCancelLeavesTheViewerThere) {
    const Layout c = GetParam();
    auto chapter = numbered_lines(c.lines);
    chapter[static_cast<size_t>(c.match - 1)] += " has the Needle";
    publish(chapter);
    dev.type({ch('S')});
    dev.type_text("needle\r");
    dev.type({c.cancel});
    run();
    ASSERT_EQ(dev.waits.size(), 5u);
    const Screen& m = at(2);
    EXPECT_EQ(rows(m), showing(chapter, c.first, c.last));
    EXPECT_EQ(c.match_row - 1 + c.first, c.match);
    // The matched line's characters are reversed; the rest of its row keeps the background.
    const int len = static_cast<int>(chapter[static_cast<size_t>(c.match - 1)].size());
    EXPECT_EQ(fg(cell(m, 1, c.match_row)), 15);
    EXPECT_EQ(bg(cell(m, len, c.match_row)), 0);
    EXPECT_EQ(bg(cell(m, len + 1, c.match_row)), 7);
    if (c.match_row > 1) {
        EXPECT_EQ(bg(cell(m, 1, 1)), 7);
    }

    // The continue prompt with its two blinking parts.
    EXPECT_EQ(
        row_text(m, 25),
        std::string(8, ' ') + "Press [Enter] to continue search. Press any other key to cancel." + std::string(8, ' '));
    for (int x = 1; x <= 80; ++x) {
        EXPECT_EQ(fg(cell(m, x, 25)), 15) << x;
        EXPECT_EQ(bg(cell(m, x, 25)), 1) << x;
        const bool blinking = (x >= 16 && x <= 20) || (x >= 49 && x <= 61);
        EXPECT_EQ(blinks(cell(m, x, 25)), blinking) << x;
    }
    EXPECT_EQ(cues_between(1, 2), std::vector<std::string>{"TWINKLE"});

    // The viewer ends with the last line of the match screen; the cancelling key is gone.
    EXPECT_EQ(rows(at(3)), showing(chapter, std::max(1, c.bottom - 23), c.bottom));
    EXPECT_EQ(row_text(at(3), 25, 1, 75), kHelpText);
    EXPECT_EQ(MENUMAKE.U, 126);
}

INSTANTIATE_TEST_SUITE_P(Places, MatchScreen,
                         ::testing::Values(Layout{30, 1, 1, 24, 1, 24, ch('x')},      // at the start
                                           Layout{30, 5, 1, 24, 5, 24, ESC},          // Esc cancels and does not leave
                                           Layout{1000, 11, 1, 24, 11, 24, ch('n')},  // ten lines above from line 1
                                           Layout{1000, 50, 40, 63, 11, 63,
                                                  ext(scan::UP)},                    // middle; Up's code is gone
                                           Layout{30, 18, 8, 30, 11, 30, ch(' ')},   // short chapter: row 24 empty
                                           Layout{30, 29, 19, 30, 11, 30, ch('x')},  // next-to-last line
                                           Layout{30, 30, 20, 30, 11, 30, ext(scan::PGDN)},  // last line, nothing below
                                           Layout{1, 1, 1, 1, 1, 1, ch('x')},                // a chapter of one line
                                           Layout{1000, 750, 740, 763, 11, 763, ch('x')},    // past the first slides
                                           Layout{400, 400, 390, 400, 11, 400, ch('x')},  // window end met by a slide
                                           Layout{1000, 1000, 990, 1000, 11, 1000, ch('x')}));

TEST_F(Search, EnterGoesOnAndTheEndMessageLeavesTheViewerAtTheEnd) {
    auto chapter = numbered_lines(30);
    chapter[9] += " needle";
    chapter[11] += " needle";
    publish(chapter);
    dev.type({ch('S')});
    dev.type_text("needle\r");
    dev.type({ENTER});
    dev.type({ENTER});
    dev.type({ext(scan::UP)});
    run();
    EXPECT_EQ(rows(at(2)), showing(chapter, 1, 24));
    EXPECT_EQ(fg(cell(at(2), 1, 10)), 15);
    EXPECT_EQ(rows(at(3)), showing(chapter, 2, 25));
    EXPECT_EQ(fg(cell(at(3), 1, 11)), 15);

    const Screen& end = at(4);
    EXPECT_EQ(rows(end), std::vector<std::string>(24));
    EXPECT_EQ(row_text(end, 25), std::string(kEndMessage) + "    ");
    EXPECT_EQ(fg(cell(end, 6, 25)), 15);
    EXPECT_EQ(bg(cell(end, 80, 25)), 1);
    EXPECT_FALSE(blinks(cell(end, 6, 25)));
    EXPECT_EQ(cues_between(3, 4), std::vector<std::string>{"SOUNDDOWN"});
    EXPECT_EQ(cues_between(4, 5), (std::vector<std::string>{"SOUNDDOWN", "SOUNDUP"}));
    // An arrow answers the message and its second code does not move the viewer.
    EXPECT_EQ(rows(at(5)), showing(chapter, 7, 30));
    EXPECT_EQ(row_text(at(5), 25, 1, 75), kHelpText);
}

struct MatchRule {
    const char* name;
    std::string line;
    std::string typed;
    int matches;
};
// The case's name stands for it in test names and failure messages.
[[maybe_unused]] void PrintTo(const MatchRule& c, std::ostream* os) { *os << c.name; }

class MatchRules : public Search, public ::testing::WithParamInterface<MatchRule> {};

TEST_P(MatchRules, CountOfMatchScreens) {
    const MatchRule c = GetParam();
    publish(std::vector<std::string>{"-", c.line, "-"});
    dev.type({ch('S')});
    dev.type_text(c.typed + "\r");
    for (int k = 0; k < 8; ++k) dev.type({ENTER});
    run();
    int prompts = 0, ends = 0;
    for (const Screen& s : dev.waits) {
        prompts += shows_continue_prompt(s);
        ends += shows_end_message(s);
    }
    EXPECT_EQ(prompts, c.matches);
    EXPECT_EQ(ends, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchRules,
    ::testing::Values(
        MatchRule{"Overlapping", "xAAAAx", "aa", 3}, MatchRule{"TwicePerLine", "needle and needle", "NEEDLE", 2},
        MatchRule{"LettersFoldBothWays", "The THE other", "the", 3}, MatchRule{"SingleCharacter", "xXx", "x", 3},
        MatchRule{"BlanksCount", "other the", " the", 1}, MatchRule{"TrailingBlankMissing", "the", "the ", 0},
        MatchRule{"HighCodesExact", "\x8e\x84\x84", "\x84", 2}, MatchRule{"HighCodesDoNotFold", "\x90\x90", "\x82", 0},
        MatchRule{"HighCodeInsideText",
                  "a\x84"
                  "b",
                  "A\x84"
                  "B",
                  1},
        MatchRule{"PunctuationExact", "a-b a_b", "a_b", 1}, MatchRule{"Empty", "anything", "", 0},
        MatchRule{"LongerThanTheLine", "abc", "abcd", 0}, MatchRule{"AtTheLineEnd", "xyzabc", "abc", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Search, StartsAtTheFirstLineWhereverTheViewerIs) {
    auto chapter = numbered_lines(1000);
    chapter[2] += " needle";
    publish(chapter);
    dev.type({ext(scan::END)});
    dev.type({ch('S')});
    dev.type_text("needle\r");
    dev.type({ch('x')});
    run();
    EXPECT_EQ(rows(at(1)), showing(chapter, 977, 1000));
    EXPECT_EQ(rows(at(3)), showing(chapter, 1, 24));
    EXPECT_EQ(fg(cell(at(3), 1, 3)), 15);
    EXPECT_EQ(rows(at(4)), showing(chapter, 1, 24));
}

TEST_F(Search, FullWidthLinesTakeOneRowEach) {
    auto chapter = numbered_lines(100, 80);
    chapter[49] = "Line 0050 needle" + std::string(64, '.');
    publish(chapter);
    dev.type({ch('S')});
    dev.type_text("needle\r");
    dev.type({ch('x')});
    run();
    EXPECT_EQ(rows(at(2)), showing(chapter, 40, 63));
    EXPECT_EQ(fg(cell(at(2), 80, 11)), 15);
    EXPECT_EQ(rows(at(3)), showing(chapter, 40, 63));
}

TEST_F(Search, EmptyChapterEndsAtOnce) {
    publish(std::string());
    dev.type({ch('S')});
    dev.type_text("x\r");
    dev.type({ch('x')});
    run();
    EXPECT_TRUE(shows_end_message(at(2)));
    EXPECT_EQ(rows(at(3)), std::vector<std::string>(24));
    EXPECT_EQ(row_text(at(3), 25, 1, 75), kHelpText);
}

}  // namespace
