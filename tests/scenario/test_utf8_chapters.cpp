// UTF-8 chapters and index files as the reader sees them: every script in its cells (wide
// characters in two, graphemes in one), the line rules in cells, CP437 files left as they
// were, search, printing and the menu. Widths are checked against the C library's.
#include <clocale>
#include <cwchar>

#include "music/music.h"
#include "platform/unicode.h"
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

// The cells a UTF-8 text of printable characters takes by the C library's widths.
int c_library_cells(const std::string& utf8) {
    int n = 0;
    for (size_t i = 0; i < utf8.size();) {
        char32_t u = 0;
        const int k = platform::decode_utf8(reinterpret_cast<const uint8_t*>(utf8.data()) + i, utf8.size() - i, u);
        n += wcwidth(static_cast<wchar_t>(u));
        i += static_cast<size_t>(k > 0 ? k : 1);
    }
    return n;
}

class Utf8Chapter : public ChapterTest {
protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }

    // The screen of the first match of a search for typed (UTF-8), left by Esc; null when
    // none showed.
    const Screen* match_screen_of(const std::string& typed) {
        dev.type({ch('S')});
        dev.type_utf8(typed + "\r");
        dev.type({ESC});
        run();
        for (const Screen& s : dev.waits)
            if (row_text(s, 25).find("to continue search") != std::string::npos) return &s;
        return nullptr;
    }
};

TEST_F(Utf8Chapter, EveryScriptShowsAsWrittenInTheCellsItTakes) {
    // Each line as written, in as many cells as the C library gives its characters.
    const std::vector<std::string> lines = {
        "Les caf\xC3\xA9s de Paris \xC2\xBD \xC2\xA3 \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D",
        "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91 \xD1\x8D\xD1\x82\xD0\xB8\xD1\x85",  // Cyrillic
        "\xCE\x9E\xCE\xB5\xCF\x83\xCE\xBA\xCE\xB5\xCF\x80\xCE\xAC\xCE\xB6\xCF\x89 \xCF\x84\xCE\xB7\xCE\xBD \xCF\x88\xCF\x85\xCF\x87\xCE\xAE",  // Greek
        "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84",      // Polish
        "\xE2\x94\x8F\xE2\x94\x81\xE2\x94\x81\xE2\x94\xB3\xE2\x94\x81\xE2\x94\x81\xE2\x94\x93",  // heavy box lines
        "\xE2\x94\x83"
        "ab\xE2\x94\x83"
        "cd\xE2\x94\x83",
        "\xE2\x94\x97\xE2\x94\x81\xE2\x94\x81\xE2\x94\xBB\xE2\x94\x81\xE2\x94\x81\xE2\x94\x9B",
        "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97|\xED\x95\x9C\xEA\xB5\xAD|\xF0\x9F\x98\x80\xF0\x9F\x8E\x89|",  // CJK, Hangul, emoji
    };
    publish(kBom + join_lines(lines));
    run();
    EXPECT_EQ(viewing_rows_utf8(at(0)), screen_of(lines));
    for (size_t k = 0; k < lines.size(); ++k) {
        // The row's cells after the line are blank: the line took exactly its width.
        const int cells = c_library_cells(lines[k]);
        EXPECT_EQ(row_utf8(at(0), static_cast<int>(k) + 1, cells + 1, 80 - cells), std::string(80 - cells, ' ')) << k;
        EXPECT_NE(row_utf8(at(0), static_cast<int>(k) + 1, cells, 1), " ") << k;
    }
    // A wide character's right half is a cell of its own.
    EXPECT_EQ(cell(at(0), 2, 8).ch, platform::kCellRightHalf);
}

TEST_F(Utf8Chapter, BadBytesMarksTabsFormatCharactersAndControls) {
    const std::vector<std::string> lines = {
        "caf\xC3\xA9 \xFF\xC3 ok",                    // two bad bytes
        "Cafe\xCC\x81 o\xCC\x8B a\xCC\x88\xCC\xA3.",  // marks in their letter's cell
        "a\tb\tc",                                    // tabs to multiples of 8 cells
        "\xE4\xB8\xAD\tx",                            // a tab counts the wide character's cells
        "abc\xE2\x80\xAE"
        "def\xE2\x80\xAC ghi",                            // a bidi override is never shown
        "\xE2\x81\xA7x\xE2\x81\xA9 y\xE2\x80\x8F",        // nor isolates and marks
        "\xE2\x86\x92\xE2\x98\xBA\xC2\x85\xEE\x80\x80|",  // arrow and smiley; a C1 control, private use
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB|\xE2\x9D\xA4\xEF\xB8\x8F|",  // joined emoji, a selector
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
    EXPECT_EQ(viewing_rows_utf8(at(0)),
              screen_of({"caf\xC3\xA9 \xE2\x96\xA0\xE2\x96\xA0 ok", "Cafe\xCC\x81 o\xCC\x8B a\xCC\x88\xCC\xA3.",
                         "a       b       c", "\xE4\xB8\xAD      x", "abcdef ghi", "x y",
                         "\xE2\x86\x92\xE2\x98\xBA\xE2\x96\xA0\xE2\x96\xA0|",
                         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB|\xE2\x9D\xA4\xEF\xB8\x8F|",
                         "\xC3\xA9\xE2\x98\xBA\xE2\x8C\x82x", "\xC3\xA9"}));
    // Marks share their letter's cell: the line's period stands in cell 9.
    EXPECT_EQ(row_utf8(at(0), 2, 9, 1), ".");
    // The joined picture is one wide character, then its right half, then the bar.
    EXPECT_EQ(cell(at(0), 2, 8).ch, platform::kCellRightHalf);
    EXPECT_EQ(row_utf8(at(0), 8, 3, 1), "|");
    EXPECT_EQ(MAIN.LIMIT, 10);
}

TEST_F(Utf8Chapter, LinesAreCutAtEightyCellsNeverInsideACharacter) {
    const std::string eighty = repeat("\xC3\xA9", 79) + "\xE2\x95\x90";  // 80 characters, 161 bytes
    const std::string wide = repeat("\xE4\xB8\xAD", 41);                 // 82 cells
    const std::string straddling = "x" + repeat("\xE6\x96\x87", 40);     // the 40th would take columns 80 and 81
    publish(eighty + "\r\n" + repeat("\xE2\x94\x80", 85) + "e\xCC\x81\r\n" + repeat("x", 79) + "e\xCC\x81z\r\n" + wide +
            "\r\n" + straddling + "\r\nend\r\n");
    run();
    // Each fills its row; the next line starts on the next row.
    EXPECT_EQ(viewing_rows_utf8(at(0)),
              screen_of({eighty, repeat("\xE2\x94\x80", 80), repeat("x", 79) + "e\xCC\x81", repeat("\xE4\xB8\xAD", 40),
                         "x" + repeat("\xE6\x96\x87", 39), "end"}));
    // The wide character that would straddle column 80 is left out: column 80 stays blank.
    EXPECT_EQ(cell(at(0), 80, 5).ch, static_cast<uint32_t>(' '));
    EXPECT_EQ(cell(at(0), 80, 4).ch, platform::kCellRightHalf);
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
        for (int r = 1; r <= 25; ++r) rows.push_back(row_utf8(dev.waits[w], r));
        out.push_back(rows);
    }
    return out;
}

TEST(Utf8Window, EndPagesAndSlidesShowWhatTheSameCp437ChapterShows) {
    // 1000 lines of 110 characters, 210 bytes in UTF-8 (with a byte-order mark before
    // them), against the same text in CP437 bytes: every screen through End, paging back
    // across window slides and Home shows the same.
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
    EXPECT_EQ(seen.at(1).at(23), numbered_line(1000) + " " + repeat("\xC3\xA9", 70));
}

TEST_F(Utf8Chapter, BadBytesPastTheFirst64KbAreSubstitutes) {
    auto chapter = numbered_lines(1000, 70);
    chapter.front() += " caf\xC3\xA9";  // decides: UTF-8
    chapter.push_back("x\xFFy\xE2\x82");
    publish(chapter);
    dev.type({ext(scan::END)});
    run();
    EXPECT_EQ(viewing_rows_utf8(at(1)).back(), "x\xE2\x96\xA0y\xE2\x96\xA0\xE2\x96\xA0");
}

struct Utf8Search {
    const char* name;
    std::string line;   // in UTF-8
    std::string typed;  // as a terminal in a UTF-8 locale sends it
    int matches;
};
// The case's name stands for it in test names and failure messages.
[[maybe_unused]] void PrintTo(const Utf8Search& c, std::ostream* os) { *os << c.name; }

class Utf8SearchRules : public ChapterTest, public ::testing::WithParamInterface<Utf8Search> {};

TEST_P(Utf8SearchRules, FindsWhatTheReaderTypes) {
    const Utf8Search c = GetParam();
    publish(kBom + "-\r\n" + c.line + "\r\n-\r\n");
    dev.type({ch('S')});
    dev.type_utf8(c.typed + "\r");
    for (int k = 0; k < 8; ++k) dev.type({ENTER});
    run();
    int prompts = 0;
    for (const Screen& s : dev.waits) prompts += row_text(s, 25, 9, 64).find("to continue search") != std::string::npos;
    EXPECT_EQ(prompts, c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8SearchRules,
    ::testing::Values(
        Utf8Search{"Accent", "Les caf\xC3\xA9s", "caf\xC3\xA9", 1},
        Utf8Search{"AsciiLettersFold", "CAF\xC3\xA9 caf\xC3\xA9", "Caf\xC3\xA9", 2},
        Utf8Search{"AccentedCapitalsFold", "CAF\xC3\x89", "caf\xC3\xA9", 1},
        Utf8Search{"AccentsCount", "cafe caf\xC3\xA8", "caf\xC3\xA9", 0},
        Utf8Search{"ComposedFromAMark", "cafe\xCC\x81 noir", "caf\xC3\xA9 n", 1},
        Utf8Search{"TypedWithAMark", "Les caf\xC3\xA9s", "cafe\xCC\x81", 1},
        Utf8Search{"GreekCapitals", "\xCE\xA3\xCE\xA6 \xCF\x83\xCF\x86", "\xCF\x83\xCF\x86", 2},
        Utf8Search{"SharpS",
                   "Stra\xC3\x9F"
                   "e",
                   "STRASSE", 1},
        Utf8Search{"BoxLine", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xE2\x95\x90\xE2\x95\x97", 1},
        Utf8Search{"AfterATab", "x\tneedle", "x       need", 1},
        Utf8Search{"PastEightyBytes", repeat("\xC3\xA9", 60) + " needle", "needle", 1},
        Utf8Search{"PastEightyCells", repeat("\xC3\xA9", 76) + " needle", "needle", 0},
        Utf8Search{"CyrillicEitherCase", "\xD0\x9E\xD0\xBD: \xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2!",
                   "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 1},
        Utf8Search{"PolishEitherCase", "\xC5\xB9\x44\xC5\xB9\x42\xC5\x81O", "\xC5\xBA\x64\xC5\xBA\x62\xC5\x82o", 1},
        Utf8Search{"GreekFinalSigma", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3",
                   "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82", 1},
        Utf8Search{"ChineseBesideWideCharacters", "\xE5\xAD\xA6\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87",
                   1},
        Utf8Search{"SubstituteIsACell", "5 \xFF!", "5 \xE2\x96\xA0!", 1},
        Utf8Search{"EuroIsItself", "5 \xE2\x82\xAC", "5 \xE2\x96\xA0", 0},
        Utf8Search{"EuroTyped", "5 \xE2\x82\xAC", "5 \xE2\x82\xAC", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Text typed in Cyrillic and Chinese, with a letter and a combining mark, reaches the
// search as UTF-8 and is echoed as itself, a Chinese character in two cells; Backspace
// takes off a whole grapheme, the letter with its mark, and both cells of a wide one.
TEST_F(Utf8Chapter, TypedTextOfAnyScriptEchoesAsItselfAndBackspaceErasesWholeGraphemes) {
    const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
    const std::string zhong = "\xE4\xB8\xAD", wen = "\xE6\x96\x87";                 // 中, 文
    const std::string e_mark = "e\xCC\x81";                                         // é written apart
    publish(kBom + "-\r\n");
    dev.type({ch('S')});
    dev.type_utf8(privet + zhong + wen + e_mark);
    dev.type_utf8("\x7F");        // Backspace: e and its mark
    dev.type_utf8("\x7F");        // Backspace: the wide character
    dev.type_utf8("\xCF\x83\r");  // σ, Enter
    dev.type({ch('x')});
    run();
    EXPECT_EQ(MAIN.search_text, privet + zhong + "\xCF\x83");
    // The prompt's row (the box's text begins in column 12) at each wait for a key, in
    // turn: after the typing, after each Backspace. The cursor stands after the echo, its
    // column counted by the C library's widths.
    const std::vector<std::string> states = {privet + zhong + wen + e_mark, privet + zhong + wen, privet + zhong};
    size_t seen = 0;
    for (const Screen& s : dev.waits) {
        if (seen == states.size()) break;
        std::string row = row_utf8(s, 7, 12, 60);
        row.erase(row.find_last_not_of(' ') + 1);
        if (row != states[seen]) continue;
        EXPECT_EQ(s.cursor_x + 1, 12 + c_library_cells(states[seen])) << seen;
        ++seen;
    }
    EXPECT_EQ(seen, states.size()) << "the echo as typed, then less a grapheme each Backspace";
}

// The prompt's box is 60 cells wide and two rows high, its text beginning on the second
// row, so typing wraps and scrolls the box. Whatever the wrap did to the last grapheme (a
// wide one that found one cell left, a letter in the last cell whose mark joins it after
// the wrap, a letter that filled the row), Backspace, or Esc for all, leaves the box as it
// was before: the rows scrolled away come back.
struct WrappedErase {
    const char* name;
    std::string before;
    std::vector<std::string> typed;  // each at a wait of its own
    std::string erase;
};

void PrintTo(const WrappedErase& c, std::ostream* os) { *os << c.name; }

class WrappedBackspace : public Utf8Chapter, public ::testing::WithParamInterface<WrappedErase> {};

TEST_P(WrappedBackspace, LeavesThePromptBoxAsBeforeTheGraphemeWasTyped) {
    const WrappedErase& c = GetParam();
    publish(kBom + "-\r\n");
    dev.type({ch('S')});
    // Typed in batches the key buffer holds whole; the waits of the viewer counted.
    size_t waits = 1;
    const auto type = [&](const std::string& text) {
        for (size_t at = 0; at < text.size();) {
            size_t end = at, chars = 0;
            while (end < text.size() && chars < platform::kKeyBufferKeys) {
                ++end;
                while (end < text.size() && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) ++end;
                ++chars;
            }
            dev.type_utf8(text.substr(at, end - at));
            at = end;
            ++waits;
        }
    };
    const size_t empty_at = waits;
    type(c.before);
    const size_t before_at = c.erase == "\x1B" ? empty_at : waits;  // Esc takes back all
    for (const std::string& t : c.typed) type(t);
    const size_t typed_at = waits;
    type(c.erase);
    const size_t erased_at = waits;
    type("\r");
    dev.type({ch('x')});
    run();
    const Screen &before = at(before_at), &typed = at(typed_at), &erased = at(erased_at);
    EXPECT_NE(row_utf8(before, 6).find("What are you looking for?"), std::string::npos);
    ASSERT_NE(row_utf8(typed, 6, 12, 60), row_utf8(before, 6, 12, 60)) << "the box did not scroll";
    // The prompt's row comes back cell for cell; the typed row as text (an erased cell is a
    // blank in the typing's colours, as it always was).
    for (int col = 12; col <= 71; ++col) EXPECT_EQ(cell(erased, col, 6), cell(before, col, 6)) << "column " << col;
    EXPECT_EQ(row_utf8(erased, 7, 12, 60), row_utf8(before, 7, 12, 60));
    EXPECT_EQ(erased.cursor_x, before.cursor_x);
    EXPECT_EQ(erased.cursor_y, before.cursor_y);
    EXPECT_EQ(MAIN.search_text, c.erase == "\x1B" ? "" : c.before);
}

const std::string kZhong = "\xE4\xB8\xAD", kAcute = "\xCC\x81";  // 中, the combining acute accent

INSTANTIATE_TEST_SUITE_P(
    Cases, WrappedBackspace,
    ::testing::Values(WrappedErase{"WideCharacterInTheRowsLastCell", std::string(59, 'a'), {kZhong}, "\x7F"},
                      WrappedErase{"LetterThereAndItsMark", std::string(59, 'a'), {"e" + kAcute}, "\x7F"},
                      WrappedErase{"MarkJoinedAtTheNextWait", std::string(59, 'a'), {"e", kAcute}, "\x7F"},
                      WrappedErase{"LetterThatFilledTheRow", std::string(59, 'a'), {"a"}, "\x7F"},
                      WrappedErase{
                          "WideCharactersOverThreeRowsAllAtOnce", std::string(20, 'b'), {repeat(kZhong, 50)}, "\x1B"}),
    [](const auto& info) { return std::string(info.param.name); });

// The match screen shows the matched line in the window's colours turned round.
TEST_F(Utf8Chapter, TheMatchScreenHighlightsTheMatchedLine) {
    publish(kBom + "one\r\nLes CAF\xC3\x89S\r\nthree\r\n");
    const Screen* match = match_screen_of("caf\xC3\xA9");
    ASSERT_NE(match, nullptr);
    // The lines around it keep the window's colours; the matched line's cells have them
    // turned round: text and background swapped.
    const uint8_t plain = cell(*match, 1, 1).attr;
    EXPECT_EQ(cell(*match, 1, 3).attr, plain);
    const uint8_t turned = static_cast<uint8_t>((plain >> 4 & 7) | (plain & 7) << 4);
    for (int col = 1; col <= 8; ++col) EXPECT_EQ(cell(*match, col, 2).attr & 0x77, turned) << col;
}

// Every line of the match screen, its last row too, is shown as the viewer shows it.
TEST_F(Utf8Chapter, TheMatchScreenShowsEveryLineInItsOwnScript) {
    std::vector<std::string> lines;
    std::string chapter;
    for (int k = 1; k <= 30; ++k) {
        lines.push_back("\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB0 " + std::to_string(k) +       // строка
                        (k == 3 ? " \xD0\xB4\xD0\xB8\xD1\x81\xD0\xBA" : " \xE4\xB8\xAD\xE6\x96\x87"));  // диск, 中文
        chapter += lines.back() + "\n";
    }
    publish(chapter);
    const Screen* match = match_screen_of("\xD0\x94\xD0\x98\xD0\xA1\xD0\x9A");  // ДИСК
    ASSERT_NE(match, nullptr);
    lines.resize(24);
    EXPECT_EQ(viewing_rows_utf8(*match), lines);
}

TEST_F(Utf8Chapter, PrintingSendsUtf8CutAtSeventyCells) {
    publish(kBom + repeat("\xC3\xA9", 75) + "\r\n" + "caf\xC3\xA9 \xE2\x82\xAC \xFF\r\n" + "a\tb\r\n" +
            repeat("x", 69) +
            "e\xCC\x81"
            "z\r\n" +
            "a" + repeat("\xE4\xB8\xAD", 40) + "\r\n" +
            "abc\xE2\x80\xAE"
            "def\r\n");
    dev.type({ch('P')});
    dev.type({ch('y')});
    run();
    ASSERT_EQ(dev.print.jobs.size(), 1u);
    // No byte-order mark; a bad byte as the substitute; the tab as blanks; a mark with its
    // letter; wide characters two cells each, the one that would straddle the 70th left
    // out; a bidi override never sent.
    EXPECT_EQ(dev.print.jobs[0], repeat("\xC3\xA9", 70) + "\r\n" + "caf\xC3\xA9 \xE2\x82\xAC \xE2\x96\xA0\r\n" +
                                     "a       b\r\n" + repeat("x", 69) + "e\xCC\x81\r\n" + "a" +
                                     repeat("\xE4\xB8\xAD", 34) + "\r\n" + "abcdef\r\n");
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
    // Titles and names are their shown text; widths, cuts and centring count cells.
    EXPECT_EQ(MAIN.TITLESTR[1].str(), "Caf\xC3\xA9 Guide");
    EXPECT_EQ(MAIN.TITLESTR[2].str(), " \xE2\x95\x90\xE2\x95\x90 \xC2\xBD \xE2\x95\x90\xE2\x95\x90  ");
    EXPECT_FALSE(music::MUSIC.MUSICON);
    EXPECT_TRUE(MAIN.CENTER);
    // The 35-character cut counts characters.
    EXPECT_EQ(MAIN.MAXLENGTH, 35);
    EXPECT_EQ(MENUMAKE.MENUSTR[1].str(), std::string(12, ' ') +
                                             "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                             "e" +
                                             std::string(13, ' '));
    EXPECT_EQ(MENUMAKE.MENUSTR[2].str(), " " + repeat("\xC3\xA9", 35) + " ");
    // File names are the bytes of their lines, and open the file of that name.
    EXPECT_EQ(MAIN.FILENAME[1].str(), "caf\xC3\xA9.txt");
    EXPECT_EQ(row_text(dev.waits.back(), 1).substr(0, 7), "Bonjour");
}

TEST(Utf8Index, WideTitlesAreCutAndCentredByCells) {
    TestDevice dev;
    const std::string wide_title = repeat("\xE4\xB8\xAD", 20);       // 40 cells
    const std::string wide_name = "x" + repeat("\xE6\x96\x87", 20);  // 41 cells
    std::string index = wide_title + "\r\n\xE6\x96\x87\xE5\xAD\x97\r\n\r\n\r\n\r\n\r\ncenter\r\n";
    index += wide_name + "\r\n\xD0\x96\r\n";
    for (int k = 3; k <= 20; ++k) index += "\r\n";
    index += "a.txt\r\nb.txt\r\n";
    dev.add_file("zorp.loc", index);
    ASSERT_EQ(run_program(dev), -1);
    // 34 cells are 17 wide characters; the 35 cells of a name take 17 and leave the 35th
    // blank rather than split the 18th.
    EXPECT_EQ(MAIN.TITLESTR[1].str(), repeat("\xE4\xB8\xAD", 17));
    EXPECT_EQ(MAIN.TITLELENGTH, 34);
    EXPECT_EQ(MAIN.TITLESTR[2].str(), std::string(15, ' ') + "\xE6\x96\x87\xE5\xAD\x97" + std::string(15, ' '));
    EXPECT_EQ(MENUMAKE.MENUSTR[1].str(), " x" + repeat("\xE6\x96\x87", 17) + " ");
    EXPECT_EQ(MAIN.MAXLENGTH, 35);
    // The menu shows them by their cells: the title box and the entries line up.
    const Screen& menu = dev.waits.back();
    bool title_seen = false, entry_seen = false;
    for (int r = 1; r <= 25; ++r) {
        const std::string row = row_utf8(menu, r);
        title_seen |= row.find(repeat("\xE4\xB8\xAD", 17)) != std::string::npos;
        entry_seen |= row.find("x" + repeat("\xE6\x96\x87", 17)) != std::string::npos;
    }
    EXPECT_TRUE(title_seen);
    EXPECT_TRUE(entry_seen);
}

}  // namespace
