// How the viewer reads a chapter's bytes: CP437 art and text that happen to be valid UTF-8
// shown as CP437 (rows read as the terminal shows them), short real UTF-8 decoded, a Unix text file's tabs expanded, a DOS
// file's tab left as its glyph, and each choice of the command line's --encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/unicode.h"
#include "tests/support/publication.h"
#include "tests/support/screen_rows.h"
#include "tests/support/test_device.h"
#include "text/text_encoding.h"

namespace {

using namespace testing_platform;
using text::EncodingChoice;

// CP437 cells as the terminal shows them: each byte's glyph in UTF-8.
std::string g(const std::string& cp437) {
    std::string out;
    for (char c : cp437) platform::append_utf8(out, platform::cp437_to_unicode(static_cast<uint8_t>(c)));
    return out;
}

// The chapter's first screen, rows 1-24 as chapter lines, read with the given choice.
std::vector<std::string> first_screen(const std::string& chapter, EncodingChoice choice = EncodingChoice::kAuto) {
    TestDevice dev;
    dev.encoding = choice;
    dev.add_file("zorp.loc", publication::index_file(false));
    dev.add_file(publication::kChapterFile, chapter);
    dev.type({ENTER});
    EXPECT_EQ(run_program(dev), -1);
    return viewing_rows_utf8(dev.waits.at(1));
}

std::vector<std::string> screen_of(std::vector<std::string> lines) {
    lines.resize(24);
    return lines;
}

struct Shown {
    const char* what;
    std::string chapter;
    std::vector<std::string> rows;  // the first rows; the rest of the screen is empty
};

TEST(ChapterEncoding, Cp437PairsAndLoneLeadBytesStayCp437AndShortUtf8IsDecoded) {
    const std::vector<Shown> cases = {
        // CP437 byte pairs that are also valid UTF-8: each byte its own cell.
        {"a block and a shade", "Score: \xDB\xB1 half\r\n", {g("Score: \xDB\xB1 half")}},
        {"a double line and its corner", "Box \xCD\xBB end\r\n", {g("Box \xCD\xBB end")}},
        {"corner pieces", "Top \xD1\xB8 \xC4\xBF\r\n", {g("Top \xD1\xB8 \xC4\xBF")}},
        {"a tee and an accent", "Tee \xC2\x80 here\r\n", {g("Tee \xC2\x80 here")}},
        {"a lone lead byte at the end of the file", "Last: \xCD", {g("Last: \xCD")}},
        {"a DOS menu drawn with such pairs",
         "Health \xDB\xB1  Mana \xDB\xB0\r\n"
         "Exit \xCD\xBB  Shop \xC4\xBF\r\n"
         "\xDA\xBF\xDA\xBF\xDA\xBF\r\n",
         {g("Health \xDB\xB1  Mana \xDB\xB0"), g("Exit \xCD\xBB  Shop \xC4\xBF"), g("\xDA\xBF\xDA\xBF\xDA\xBF")}},
        // One short word of real UTF-8 is enough.
        {"Caf\xC3\xA9", "Caf\xC3\xA9\n", {"Caf\xC3\xA9"}},
        {"It\xE2\x80\x99s", "It\xE2\x80\x99s late\r\n", {"It\xE2\x80\x99s late"}},
        {"f\xC3\xBCr", "f\xC3\xBCr dich\n", {"f\xC3\xBCr dich"}},
    };
    for (const Shown& c : cases) EXPECT_EQ(first_screen(c.chapter), screen_of(c.rows)) << c.what;
}

TEST(ChapterEncoding, UnixTextExpandsTabsAndDosTextKeepsTheirGlyph) {
    const std::vector<Shown> cases = {
        {"LF line ends, ASCII only: tabs to multiples of 8",
         "Version\t1.2\n\tfixed\tit\nabcdefgh\tx\n",
         {"Version 1.2", "        fixed   it", "abcdefgh        x"}},
        {"CR LF line ends: the tab is CP437's glyph", "Version\t1.2\r\n\tfixed\r\n", {g("Version\t1.2"), g("\tfixed")}},
        {"LF line ends with a CP437 byte: CP437", "Caf\x82\tok\n", {g("Caf\x82\tok")}},
        {"a tab far into the first block decides for the lines before it",
         std::string(100, 'x') + "\n" + std::string(50000, ' ') + "\n" + "a\tb\n",
         {std::string(80, 'x'), "", "a       b"}},
    };
    for (const Shown& c : cases) {
        std::vector<std::string> want = screen_of(c.rows);
        std::vector<std::string> got = first_screen(c.chapter);
        // The long blank line shows as an empty row.
        EXPECT_EQ(got, want) << c.what;
    }
}

// In Unix text a tab gives blanks: the search finds a text with a blank where a tab gave
// it, far past the first window, and one without where its bytes stand.
TEST(ChapterEncoding, TheSearchFindsBlanksThatATabGivesInUnixText) {
    struct Case {
        std::string typed, line, shown;
    };
    for (const Case& c : {Case{"x b", "xxxxxxx\tb", "xxxxxxx b"}, Case{"e     b", "one\tb", "one     b"},
                          Case{"needle", "a\tneedle", "a       needle"}}) {
        SCOPED_TRACE(c.typed);
        std::string chapter;
        for (int n = 1; n <= 3000; ++n) chapter += (n == 1300 ? c.line : "Line " + std::to_string(n)) + "\n";
        TestDevice dev;
        dev.add_file("zorp.loc", publication::index_file(false));
        dev.add_file(publication::kChapterFile, chapter);
        dev.type({ENTER});
        dev.type({ch('s')});
        dev.type_text(c.typed + "\r");
        EXPECT_EQ(run_program(dev), -1);
        const platform::Screen& match = dev.waits.back();
        EXPECT_NE(row_text(match, 25).find("to continue search"), std::string::npos) << row_text(match, 25);
        // The match screen shows ten lines before the match, then the match.
        EXPECT_EQ(rows(match).at(10), c.shown);
        EXPECT_EQ(bg(cell(match, 1, 11)), 0);
    }
}

TEST(ChapterEncoding, TheCommandLineChoiceReadsEveryChapterInIt) {
    struct Case {
        const char* what;
        std::string chapter;
        std::vector<std::string> automatic, cp437, utf8;
    };
    const std::vector<Case> cases = {
        {"CP437 art", "Box \xCD\xBB end\r\n", {g("Box \xCD\xBB end")}, {g("Box \xCD\xBB end")}, {"Box \xCD\xBB end"}},
        {"UTF-8", "Caf\xC3\xA9\n", {"Caf\xC3\xA9"}, {g("Caf\xC3\xA9")}, {"Caf\xC3\xA9"}},
        {"UTF-8 that tells nothing",
         "25 \xC2\xB0"
         "C\n",
         {g("25 \xC2\xB0"
            "C")},
         {g("25 \xC2\xB0"
            "C")},
         {"25 \xC2\xB0"
          "C"}},
        {"a byte-order mark", "\xEF\xBB\xBFok\r\n", {"ok"}, {g("\xEF\xBB\xBFok")}, {"ok"}},
        {"Unix text", "a\tb\n", {"a       b"}, {g("a\tb")}, {"a       b"}},
        {"DOS text", "a\tb\r\n", {g("a\tb")}, {g("a\tb")}, {"a       b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(first_screen(c.chapter, EncodingChoice::kAuto), screen_of(c.automatic));
        EXPECT_EQ(first_screen(c.chapter, EncodingChoice::kCp437), screen_of(c.cp437));
        EXPECT_EQ(first_screen(c.chapter, EncodingChoice::kUtf8), screen_of(c.utf8));
    }
}

TEST(ChapterEncoding, TheChoiceReadsTheIndexToo) {
    // A title in UTF-8 that one word decides: CP437 shows its bytes.
    for (const auto& [choice, title] : std::vector<std::pair<EncodingChoice, std::string>>{
             {EncodingChoice::kAuto, "Caf\xC3\xA9"}, {EncodingChoice::kCp437, g("Caf\xC3\xA9")}}) {
        TestDevice dev;
        dev.encoding = choice;
        std::string index = "Caf\xC3\xA9\r\n\r\n\r\n\r\n\r\n\r\n\r\nOne\r\n";
        for (int k = 1; k < 20; ++k) index += "\r\n";
        index += "one.txt\r\n";
        dev.add_file("zorp.loc", index);
        dev.add_file("one.txt", "1\r\n");
        EXPECT_EQ(run_program(dev), -1);
        bool found = false;
        for (const std::string& r : viewing_rows_utf8(dev.waits.at(0)))
            found = found || r.find(title) != std::string::npos;
        EXPECT_TRUE(found) << static_cast<int>(choice);
    }
}

}  // namespace
