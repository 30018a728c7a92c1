// The search that walks windows by blocks against the line-by-line search it replaced:
// on random chapters (line ends of every kind, long lines, Ctrl-Z, texts across block
// boundaries; UTF-8 chapters of every kind of character) both must show the same screens at
// every wait and leave the same viewer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "menumake/menumake.h"
#include "platform/console.h"
#include "tests/scenario/line_search_oracle.h"
#include "tests/support/test_device.h"
#include "viewer/window/main_state.h"
#include "viewer/window/window.h"

namespace {

using namespace testing_platform;
using viewer::MAIN;

struct Outcome {
    std::vector<platform::Screen> waits;
    int64_t dc, filecount, limit;
    bool more, less;
    uint8_t u;
    std::vector<uint64_t> starts;
};

bool same_screen(const platform::Screen& a, const platform::Screen& b) {
    for (int r = 0; r < platform::kScreenH; ++r)
        for (int c = 0; c < platform::kScreenW; ++c)
            if (a.cells[r][c].ch != b.cells[r][c].ch || a.cells[r][c].attr != b.cells[r][c].attr) return false;
    return a.cursor_x == b.cursor_x && a.cursor_y == b.cursor_y;
}

// Opens the chapter in the window, searches for text with the answers given one per wait
// (the last batch cancels or answers the end message), by blocks or line by line.
Outcome search(const std::string& chapter, const std::string& text, const std::vector<std::vector<Key>>& answers,
               bool line_by_line, size_t short_reads = 0) {
    TestDevice dev;
    dev.add_file("chap.txt", chapter);
    dev.disk.faults.short_reads = short_reads;  // short reads end blocks anywhere
    reset_system(dev);
    for (const auto& a : answers) dev.type(a);
    text::bind(MAIN.INFILE, "chap.txt");
    text::open_for_reading(MAIN.INFILE);  // as choosing the chapter opens it
    MAIN.FIRSTTIME = false;
    viewer::GETFIRST();
    MAIN.SEARCHSTR.len = 0;
    for (char c : text)
        MAIN.SEARCHSTR.s[MAIN.SEARCHSTR.len++] = static_cast<char>(text::upcase(static_cast<uint8_t>(c)));
    MAIN.search_text = text;  // a UTF-8 chapter is searched for the text as UTF-8
    try {
        if (line_by_line)
            line_search_oracle::check_for_match_line_by_line();
        else
            commands::CHECKFORMATCH();
    } catch (const ScriptEnd&) {
    }
    Outcome o{dev.waits, MAIN.DC, MAIN.FILECOUNT, MAIN.LIMIT, MAIN.MORE, MAIN.LESS, menumake::MENUMAKE.U, {}};
    const auto& starts = viewer::line_window.positions.window_starts();
    o.starts.assign(starts.begin(), starts.end());
    o.waits.push_back(platform::CRT.screen);
    return o;
}

const char* const kWords[] = {"the", "Needle", "needle", "NEEDLE", "nee", "dle", "window", "x", "ee", "n", "e"};

std::string random_line(std::mt19937& rng) {
    std::string line;
    const size_t target = rng() % 4 == 0 ? rng() % 130 : rng() % 50;
    while (line.size() < target) {
        line += kWords[rng() % (sizeof kWords / sizeof *kWords)];
        line += rng() % 5 ? " " : "";
    }
    line.resize(target);
    return line;
}

std::string random_chapter(std::mt19937& rng, size_t bytes) {
    static const char* const ends[] = {"\r\n", "\n", "\r", "\n\r"};
    const char* const usual = ends[rng() % 3];
    std::string c;
    while (c.size() < bytes) c += random_line(rng) + (rng() % 10 ? usual : ends[rng() % 4]);
    if (rng() % 6 == 0) c.insert(rng() % c.size(), "\x1a");
    return c;
}

void expect_same(const Outcome& a, const Outcome& b, const std::string& what) {
    ASSERT_EQ(a.waits.size(), b.waits.size()) << what;
    for (size_t k = 0; k < a.waits.size(); ++k)
        ASSERT_TRUE(same_screen(a.waits[k], b.waits[k])) << what << " wait " << k;
    EXPECT_EQ(a.dc, b.dc) << what;
    EXPECT_EQ(a.filecount, b.filecount) << what;
    EXPECT_EQ(a.limit, b.limit) << what;
    EXPECT_EQ(a.more, b.more) << what;
    EXPECT_EQ(a.less, b.less) << what;
    EXPECT_EQ(a.u, b.u) << what;
    EXPECT_EQ(a.starts, b.starts) << what;
}

TEST(SearchByBlocks, SameScreensAndViewerAsTheLineByLineSearch) {
    std::mt19937 rng(12);
    for (int round = 0; round < 60; ++round) {
        // Mostly a few windows; now and then past a 128 KB block boundary or three.
        const size_t size = round % 4 == 0 ? 270000 + rng() % 200000 : 1 + rng() % 60000;
        std::string chapter = random_chapter(rng, size);
        // Mostly a rare text, planted a few times anywhere: across line ends, past column
        // 80, after a Ctrl-Z, across a block boundary; now and then a common word.
        std::string text = "quorum";
        if (round % 5 == 4) {
            text = kWords[rng() % 7];
        } else {
            static const char* const cases[] = {"quorum", "QUORUM", "QuoRum"};
            for (int k = static_cast<int>(rng() % 7); k > 0; --k)
                chapter.replace(rng() % (chapter.size() - 6), 6, cases[rng() % 3]);
            if (chapter.size() > 140000) chapter.replace(131072 - 1 - rng() % 6, 6, cases[rng() % 3]);
        }
        std::vector<std::vector<Key>> answers;
        const int enters = static_cast<int>(rng() % 12);
        for (int k = 0; k < enters; ++k)
            answers.push_back(rng() % 8 ? std::vector<Key>{ENTER} : std::vector<Key>{ch('q'), ENTER});
        answers.push_back({ch('x')});
        const std::string what = "round " + std::to_string(round) + " text '" + text + "'";
        expect_same(search(chapter, text, answers, false), search(chapter, text, answers, true), what);
    }
}

// Texts the filter cannot look for (a line end in them) and the empty text take the
// line-by-line road and still agree.
TEST(SearchByBlocks, TextsWithoutAFilterAndTextsThatStandNowhere) {
    std::mt19937 rng(5);
    const std::string chapter = random_chapter(rng, 200000);
    for (const std::string text : {"", "zebra", "\x1a", "e\r", "the window the window the"}) {
        const std::vector<std::vector<Key>> answers = {{ENTER}, {ENTER}, {ENTER}, {ch('x')}};
        expect_same(search(chapter, text, answers, false), search(chapter, text, answers, true), "text " + text);
    }
}

// In a UTF-8 chapter the line's characters are not its bytes: a format character the
// screen does not show stands between two letters, a letter is written with its mark
// apart; they are found all the same, as line by line, however far in.
TEST(SearchByBlocks, UTF8ChaptersAreSearchedInWhatTheLinesShow) {
    for (const std::string text : {"xy", "caf\xc3\xa9"}) {
        std::string chapter;
        for (int n = 1; n <= 2000; ++n)
            chapter += n == 1500 ? "CAFE\xcc\x81 x\xe2\x80\x8fy\n" : "plain line \xe2\x94\x80\n";
        const std::vector<std::vector<Key>> answers = {{ENTER}, {ch('x')}};
        const Outcome blocks = search(chapter, text, answers, false);
        expect_same(blocks, search(chapter, text, answers, true), "UTF-8 " + text);
        ASSERT_FALSE(blocks.waits.empty());
        EXPECT_NE(row_text(blocks.waits.front(), 25).find("to continue search"), std::string::npos)
            << "a match screen for " << text;
    }
}

// Pieces of UTF-8 chapters whose cells are not their bytes: accents, marks composed and
// dropped, tabs, bad and cut bytes, wide characters and emoji (the substitute), look-alikes
// (beta for the sharp s), characters of no width, box lines, and long runs that make a
// line span a block.
const char* const kUtf8Pieces[] = {
    "the ",
    "caf\xc3\xa9",
    "cafe\xcc\x81",
    "CAFE\xcc\x81",
    "o\xcc\xb2",
    "\xcc\x81",
    "\t",
    " ",
    "\xff",
    "\xc3",
    "\xe2\x94",
    "\xe4\xb8\xad",
    "\xf0\x9f\x98\x80",
    "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7",
    "\xce\xb2",
    "\xc3\x9f",
    "\xe2\x80\x8d",
    "\xe2\x80\x8b",
    "\xc2\xad",
    "\xe2\x94\x80",
    "\xc2\x85",
    "x",
    "q",
    "e",
    "quo",
    "rum",
    "\xef\xb8\x8f",
};

std::string random_utf8_chapter(std::mt19937& rng, size_t bytes) {
    // Mostly lines of plain words that hold none of the texts' end letters, with a line of
    // the other pieces now and then, so that the filter passes over most windows and a
    // text it missed would show.
    static const char* const plain[] = {"the ", "and ", "a ", "window ", "line ", "it ", "to ", "dry"};
    static const char* const ends[] = {"\r\n", "\n", "\r"};
    std::string c = "\xef\xbb\xbf";  // the mark makes it UTF-8 whatever follows
    while (c.size() < bytes) {
        const bool mixed = rng() % 300 == 0;
        // Now and then a line of thousands of bytes, which may span a block.
        const size_t n = rng() % 100 == 0 ? 500 + rng() % 2000 : rng() % 25;
        for (size_t k = 0; k < n; ++k)
            c += mixed && rng() % 2 ? kUtf8Pieces[rng() % (sizeof kUtf8Pieces / sizeof *kUtf8Pieces)]
                                    : plain[rng() % (sizeof plain / sizeof *plain)];
        c += ends[rng() % 3];
    }
    if (rng() % 8 == 0) c.insert(3 + rng() % (c.size() - 3), "\x1a");
    return c;
}

// A search text (as the reader types it, in UTF-8) and forms planted for it: equal to it
// letter case and composition aside, or close to it and not equal.
struct Utf8Text {
    std::string text;
    std::vector<std::string> forms;
};

TEST(SearchByBlocks, UTF8ChaptersShowWhatTheLineByLineSearchShows) {
    const std::vector<Utf8Text> texts = {
        {"quorum", {"quorum", "QUO\xcc\xb2RUM", "qu\xe2\x80\x8borum", "Quo\xc2\xadrum", "QUORUM"}},
        {"caf\xc3\xa9", {"caf\xc3\xa9", "CAFe\xcc\x81", "cafe\xcc\x81", "CAF\xc3\x89", "cafe"}},
        {"x\xe2\x96\xa0", {"x\xff", "X\xe4\xb8\xad", "x\xf0\x9f\x98\x80", "x\xc2\x85"}},
        {"\xd0\xbf\xd1\x80\xd0\xb8",
         {"\xd0\x9f\xd0\xa0\xd0\x98", "\xd0\xbf\xd1\x80\xd0\xb8", "\xd0\x9f\xd1\x80\xd0\xb8\xcc\x86"}},
        {" \xc3\x9f", {"\t\xce\xb2", " \xc3\x9f", "a\tss", " SS", " \xe1\xba\x9e"}},
        {"\xcf\x83\xce\xbf\xcf\x86",
         {"\xce\xa3\xce\x9f\xce\xa6", "\xcf\x82\xce\xbf\xcf\x86", "\xce\xa3\xce\x8c\xce\xa6"}},
        {"\xe2\x94\x80\xe2\x94\x80", {"\xe2\x94\x80\xe2\x94\x80"}},
        {"q  ", {"q\t", "Q \t"}},
        {"\xef\xac\x81nd", {"find", "FIND", "\xef\xac\x81nd"}},
        {"\xe4\xb8\xad\xe6\x96\x87", {"\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe2\x80\x8b\xe6\x96\x87"}},
    };
    std::mt19937 rng(10);
    for (int round = 0; round < 120; ++round) {
        const size_t size = round % 4 == 0 ? 270000 + rng() % 200000 : 1 + rng() % 120000;
        std::string chapter = random_utf8_chapter(rng, size);
        const Utf8Text& t = texts[static_cast<size_t>(round) % texts.size()];
        // Planted a few times anywhere (perhaps into a character or a line end, or across
        // a block boundary), often as a line of its own, where no other byte passes the
        // filter; or not at all.
        for (int k = static_cast<int>(rng() % 6); k > 0; --k) {
            const std::string& form = t.forms[rng() % t.forms.size()];
            chapter.insert(3 + rng() % (chapter.size() - 3), rng() % 2 ? "\n" + form + "\n" : form);
        }
        // Blocks end on 4 KB boundaries of the file: forms are written across some of them.
        for (size_t page = 4096; page + 8 < chapter.size(); page += 4096) {
            if (rng() % 6) continue;
            const std::string& form = t.forms[rng() % t.forms.size()];
            chapter.replace(page - 1 - rng() % (form.size() - 1), form.size(), form);
        }
        std::vector<std::vector<Key>> answers;
        const int enters = static_cast<int>(rng() % 10);
        for (int k = 0; k < enters; ++k) answers.push_back({ENTER});
        answers.push_back({ch('x')});
        const std::string what = "UTF-8 round " + std::to_string(round) + " text " + testing::PrintToString(t.text);
        // Reads of a few hundred bytes make many lines span blocks.
        const size_t short_reads = round % 3 == 1 ? 40 + rng() % 400 : 0;
        expect_same(search(chapter, t.text, answers, false, short_reads),
                    search(chapter, t.text, answers, true, short_reads), what);
    }
}

}  // namespace
