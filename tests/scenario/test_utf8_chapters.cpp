// UTF-8 chapters and index files as the reader sees them: the cells shown, the line
// rules in cells, CP437 files left as they were, search, printing and the menu.
#include "music/music.h"
#include "tests/support/chapter_test.h"

using namespace chapter_fixture;
using menumake::MENUMAKE;
using viewer::MAIN;
namespace scan = platform::scan;

namespace {

const std::string kBom = "\xEF\xBB\xBF";

// The shown rows of a chapter of up to 24 lines: the expected lines, the rest empty.
std::vector<std::string> screen_of(std::vector<std::string> lines) {
    lines.resize(24);
    return lines;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class Utf8Chapter : public ChapterTest {};

TEST_F(Utf8Chapter, AccentsBoxLinesAndTheByteOrderMark) {
    publish(kBom +
            "Les caf\xC3\xA9s de Paris\r\n"
            "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97\r\n"  // ╔══╗
            "\xE2\x95\x91\xE2\x96\x91\xE2\x96\x93\xE2\x95\x91\r\n"  // ║░▓║
            "\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x90\xE2\x95\x9D\r\n"  // ╚══╝
            "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
            "e \xC2\xBD \xC2\xA3 \xE2\x82\xAC\r\n");  // ½ £ €
    run();
    EXPECT_EQ(rows(at(0)),
              screen_of({"Les caf\x82s de Paris", "\xC9\xCD\xCD\xBB", "\xBA\xB0\xB2\xBA", "\xC8\xCD\xCD\xBC",
                         "Cr\x8Ame br\x96l\x82"
                         "e \xAB \x9C \xFE"}));
}

TEST_F(Utf8Chapter, BadBytesMarksTabsWideCharactersAndControls) {
    const std::vector<std::string> lines = {
        "caf\xC3\xA9 \xFF\xC3 ok",                            // two bad bytes
        "Cafe\xCC\x81 o\xCC\x8B.",                            // composed; no such letter: mark dropped
        "a\tb\tc",                                            // tabs to multiples of 8
        "\xE4\xB8\xAD\xF0\x9F\x98\x80|x",                     // CJK and an emoji, one cell each
        "\xE2\x80\xA2\xE2\x97\x98\xE2\x97\x99\xE2\x99\xAA|",  // the glyphs of 7, 8, 10, 13
        "\xE2\x86\x92\xE2\x98\xBA\xC2\x85|",                  // arrow and smiley plain, a C1 control
        "\xC3\xA9\x01\x7F"
        "x",  // one-byte codes as in a CP437 file
        "\xC3\xA9\x1A"
        "after",  // only a raw Ctrl-Z ends the file
    };
    // Bad bytes in the first block would make it CP437: the byte-order mark decides.
    std::string chapter = kBom;
    for (const auto& l : lines) chapter += l + "\r\n";
    publish(chapter);
    run();
    EXPECT_EQ(rows(at(0)), screen_of({"caf\x82 \xFE\xFE ok", "Caf\x82 o.", "a       b       c", "\xFE\xFE|x",
                                      "\xF9\xDB\x09\x0E|", "\x1A\x01\xFE|",
                                      "\x82\x01\x7F"
                                      "x",
                                      "\x82"}));
    EXPECT_EQ(MAIN.LIMIT, 8);
}

TEST_F(Utf8Chapter, LinesAreCutAtEightyCellsNeverInsideACharacter) {
    const std::string eighty = repeat("\xC3\xA9", 79) + "\xE2\x95\x90";  // 80 characters, 161 bytes
    publish(eighty + "\r\n" + repeat("\xE2\x94\x80", 85) + "e\xCC\x81\r\n" + repeat("x", 79) + "e\xCC\x81z\r\nend\r\n");
    run();
    // Each fills one row exactly; the next line starts on the next row.
    EXPECT_EQ(rows(at(0)),
              screen_of({repeat("\x82", 79) + "\xCD", repeat("\xC4", 80), repeat("x", 79) + "\x82", "end"}));
    EXPECT_EQ(MAIN.THING[1].length(), 80);
}

TEST_F(Utf8Chapter, CodePage437FilesAreShownAsBefore) {
    // Box art, shades and accents in CP437 bytes, and an ASCII file with a tab: the
    // bytes themselves are the cells, the tab its glyph.
    const std::string art =
        "\xC9\xCD\xCD\xCD\xCB\xCD\xCD\xCD\xBB\r\n"
        "\xBA\xB0\xB1\xB2\xBA\xDB\xDC\xDF\xBA\r\n"
        "\xCC\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xB9\r\n"
        "\xBA Caf\x82 \xBA cr\x8Ame\xBA\r\n"
        "\xC8\xCD\xCD\xCD\xCA\xCD\xCD\xCD\xBC\r\n"
        "\xDA\xC4\xC2\xC4\xBF\xB3 \xB3 \xB3\xC0\xC4\xC1\xC4\xD9\r\n"
        "a\tb \xE1\xE3\xF2\r\n";
    publish(art);
    run();
    EXPECT_EQ(rows(at(0)), screen_of({"\xC9\xCD\xCD\xCD\xCB\xCD\xCD\xCD\xBB", "\xBA\xB0\xB1\xB2\xBA\xDB\xDC\xDF\xBA",
                                      "\xCC\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xB9", "\xBA Caf\x82 \xBA cr\x8Ame\xBA",
                                      "\xC8\xCD\xCD\xCD\xCA\xCD\xCD\xCD\xBC",
                                      "\xDA\xC4\xC2\xC4\xBF\xB3 \xB3 \xB3\xC0\xC4\xC1\xC4\xD9",
                                      "a\x09"
                                      "b \xE1\xE3\xF2"}));
}

TEST_F(Utf8Chapter, AFirstMultiByteCharacterPastTheFirst64KbIsReadAsCp437) {
    // 1000 ASCII lines (72 KB) decide nothing, so the file is CP437 and the late UTF-8
    // bytes show as two CP437 cells each.
    auto chapter = numbered_lines(1000, 70);
    chapter.push_back("caf\xC3\xA9");
    publish(chapter);
    dev.type({ext(scan::END)});
    run();
    EXPECT_EQ(rows(at(1)).back(), "caf\xC3\xA9");
}

// The viewer's rows at every wait of a run of the one-chapter publication with the keys.
std::vector<std::vector<std::string>> viewer_rows(const std::string& chapter, const std::vector<Key>& keys) {
    TestDevice dev;
    dev.add_file("zorp.loc", index_file(false));
    dev.add_file("chap.txt", chapter);
    dev.type({ENTER});
    for (const Key& k : keys) dev.type({k});
    EXPECT_EQ(run_program(dev), -1);
    std::vector<std::vector<std::string>> out;
    for (size_t w = 1; w < dev.waits.size(); ++w) {
        std::vector<std::string> rows;
        for (int r = 1; r <= 25; ++r) rows.push_back(row_text(dev.waits[w], r));
        out.push_back(rows);
    }
    return out;
}

TEST(Utf8Window, EndPagesAndSlidesShowWhatTheSameCp437ChapterShows) {
    // 1000 lines of 110 characters, 210 bytes in UTF-8 (with a byte-order mark before
    // them), against the same text in CP437 bytes: every screen through End, paging back
    // across window slides and Home is the same.
    std::string utf8 = kBom, cp437;
    for (int n = 1; n <= 1000; ++n) {
        utf8 += numbered_line(n) + " " + repeat("\xC3\xA9", 100) + "\r\n";
        cp437 += numbered_line(n) + " " + repeat("\x82", 100) + "\r\n";
    }
    std::vector<Key> keys = {ext(scan::END)};
    for (int k = 0; k < 30; ++k) keys.push_back(ext(scan::PGUP));
    for (int k = 0; k < 5; ++k) keys.push_back(ext(scan::PGDN));
    keys.push_back(ext(scan::HOME));
    const auto seen = viewer_rows(utf8, keys);
    EXPECT_EQ(seen.size(), keys.size() + 1);
    EXPECT_EQ(seen, viewer_rows(cp437, keys));
    EXPECT_EQ(seen.at(1).at(23), numbered_line(1000) + " " + repeat("\x82", 70));
}

TEST_F(Utf8Chapter, BadBytesPastTheFirst64KbAreSubstitutes) {
    auto chapter = numbered_lines(1000, 70);
    chapter.front() += " caf\xC3\xA9";  // decides: UTF-8
    chapter.push_back("x\xFFy\xE2\x82");
    publish(chapter);
    dev.type({ext(scan::END)});
    run();
    EXPECT_EQ(rows(at(1)).back(), "x\xFEy\xFE\xFE");
}

struct Utf8Search {
    const char* name;
    std::string line;   // in UTF-8
    std::string typed;  // as the terminal gives it: CP437 codes
    int matches;
};
// The case's name stands for it in test names and failure messages.
[[maybe_unused]] void PrintTo(const Utf8Search& c, std::ostream* os) { *os << c.name; }

class Utf8SearchRules : public ChapterTest, public ::testing::WithParamInterface<Utf8Search> {};

TEST_P(Utf8SearchRules, FindsWhatTheReaderTypes) {
    const Utf8Search c = GetParam();
    publish(kBom + "-\r\n" + c.line + "\r\n-\r\n");
    dev.type({ch('S')});
    dev.type_text(c.typed + "\r");
    for (int k = 0; k < 8; ++k) dev.type({ENTER});
    run();
    int prompts = 0;
    for (const Screen& s : dev.waits) prompts += row_text(s, 25, 9, 64).find("to continue search") != std::string::npos;
    EXPECT_EQ(prompts, c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8SearchRules,
    ::testing::Values(Utf8Search{"Accent", "Les caf\xC3\xA9s", "caf\x82", 1},
                      Utf8Search{"AsciiLettersFold", "CAF\xC3\xA9 caf\xC3\xA9", "Caf\x82", 2},
                      Utf8Search{"AccentsDoNotFold", "CAF\xC3\x89", "caf\x82", 0},
                      Utf8Search{"ComposedFromAMark", "cafe\xCC\x81 noir", "caf\x82 n", 1},
                      Utf8Search{"BoxLine", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xCD\xBB", 1},
                      Utf8Search{"AfterATab", "x\tneedle", "x       need", 1},
                      Utf8Search{"PastEightyBytes", repeat("\xC3\xA9", 60) + " needle", "needle", 1},
                      Utf8Search{"PastEightyCells", repeat("\xC3\xA9", 76) + " needle", "needle", 0},
                      Utf8Search{"SubstituteIsACell", "5 \xE2\x82\xAC", "5 \xFE", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Utf8Chapter, PrintingSendsUtf8CutAtSeventyCharacters) {
    publish(kBom + repeat("\xC3\xA9", 75) + "\r\n" + "caf\xC3\xA9 \xE2\x82\xAC \xFF\r\n" + "a\tb\r\n" +
            repeat("x", 69) +
            "e\xCC\x81"
            "z\r\n");
    dev.type({ch('P')});
    dev.type({ch('y')});
    run();
    ASSERT_EQ(dev.print.jobs.size(), 1u);
    // No byte-order mark; a bad byte as the substitute; the tab as blanks; a mark with its letter.
    EXPECT_EQ(dev.print.jobs[0], repeat("\xC3\xA9", 70) + "\r\n" + "caf\xC3\xA9 \xE2\x82\xAC \xE2\x96\xA0\r\n" +
                                     "a       b\r\n" + repeat("x", 69) + "e\xCC\x81\r\n");
}

TEST(Utf8Index, CrLfIndexWithAByteOrderMark) {
    TestDevice dev;
    const std::string long_name = repeat("\xC3\xA9", 40);
    std::string index =
        kBom + "Caf\xC3\xA9 Guide\r\n\xE2\x95\x90\xE2\x95\x90 \xC2\xBD \xE2\x95\x90\xE2\x95\x90\r\n\r\n\r\n\r\n";
    index += "no sound\r\ncenter\r\n";
    index +=
        "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
        "e\r\n" +
        long_name + "\r\n";
    for (int k = 3; k <= 20; ++k) index += "\r\n";
    index += "caf\xC3\xA9.txt\r\nchap2.txt\r\n";
    dev.add_file("zorp.loc", index);
    dev.add_file("caf\xC3\xA9.txt", "Bonjour\r\n");
    dev.type({ENTER});
    ASSERT_EQ(run_program(dev), -1);
    EXPECT_EQ(MAIN.TITLESTR[1].str(), "Caf\x82 Guide");
    EXPECT_EQ(MAIN.TITLESTR[2].str(), " \xCD\xCD \xAB \xCD\xCD  ");
    EXPECT_FALSE(music::MUSIC.MUSICON);
    EXPECT_TRUE(MAIN.CENTER);
    // The 35-character cut counts characters.
    EXPECT_EQ(MAIN.MAXLENGTH, 35);
    EXPECT_EQ(MENUMAKE.MENUSTR[1].str(), std::string(12, ' ') +
                                             "Cr\x8Ame br\x96l\x82"
                                             "e" +
                                             std::string(13, ' '));
    EXPECT_EQ(MENUMAKE.MENUSTR[2].str(), " " + repeat("\x82", 35) + " ");
    // File names are the bytes of their lines, and open the file of that name.
    EXPECT_EQ(MAIN.FILENAME[1].str(), "caf\xC3\xA9.txt");
    EXPECT_EQ(row_text(dev.waits.back(), 1).substr(0, 7), "Bonjour");
}

}  // namespace
