// The console writing text of any script: a character or grapheme in one cell or, wide, in
// two; wrapping by cells; what is dropped and what shows as the substitute; a wide
// character's halves kept together. Widths are checked against the C library's.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

#include "platform/console.h"
#include "platform/unicode.h"
#include "tests/support/screen_rows.h"
#include "tests/support/test_device.h"

using namespace platform;
using namespace testing_platform;

namespace {

class ConsoleScripts : public ::testing::Test {
protected:
    TestDevice dev;
    void SetUp() override {
        reset_system(dev);
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
    const Screen& screen() { return CRT.screen; }
};

// The cells a text takes by the C library's widths, for texts of printable characters.
int wcwidth_cells(const std::u32string& s) {
    int n = 0;
    for (char32_t u : s) n += wcwidth(static_cast<wchar_t>(u));
    return n;
}

std::string utf8(const std::u32string& s) {
    std::string out;
    for (char32_t u : s) append_utf8(out, u);
    return out;
}

TEST_F(ConsoleScripts, EachGraphemeTakesTheCellsTheCLibraryGivesIt) {
    struct Case {
        const char* name;
        std::u32string text;
        std::u32string shown;  // what the row reads (empty: the text itself)
    };
    const Case cases[] = {
        {"Cyrillic", U"Съешь же ещё этих мягких булок", {}},
        {"Greek", U"Ξεσκεπάζω την ψυχοφθόρα βδελυγμία", {}},
        {"Polish", U"Zażółć gęślą jaźń", {}},
        {"heavy box lines", U"┏━━┳━━┓ ┃ab┃cd┃ ┗━━┻━━┛", {}},
        {"CJK", U"中文字幕，日本語の文章、한국어", {}},
        {"emoji", U"ok 😀 🎉 done", {}},
        {"combining marks", U"e\u0301 a\u0308\u0323 n\u0303", {}},
        {"bidi override takes no cell", U"abc\u202Edef\u202C ghi", U"abcdef ghi"},
        {"isolates and marks take none", U"\u2067x\u2069\u200Fy", U"xy"},
        {"private use and unassigned show the substitute", U"a\uE000b\u0378", U"a■b■"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLRSCR();
        write_utf8(utf8(c.text));
        const std::u32string& shown = c.shown.empty() ? c.text : c.shown;
        // Marks join their base: the cursor moved by the C library's widths of what shows.
        const int cells = wcwidth_cells(shown);
        EXPECT_EQ(where_x(), 1 + cells);
        std::string row = row_utf8(screen(), 1, 1, cells);
        EXPECT_EQ(row, utf8(shown));
    }
}

TEST_F(ConsoleScripts, BadBytesAndC1ControlsShowOneSubstituteEach) {
    CLRSCR();
    write_utf8(
        "a\xFF\xC3z\xC2\x85"
        "b");
    EXPECT_EQ(row_utf8(screen(), 1, 1, 6), "a■■z■b");
    EXPECT_EQ(where_x(), 7);
}

TEST_F(ConsoleScripts, AWideCharacterThatFindsOneCellLeftBlanksItAndWraps) {
    WINDOW(1, 1, 5, 3);
    CLRSCR();
    write_utf8("ab中文字");  // 2 + 2 cells, then no room for the third in column 5
    EXPECT_EQ(row_utf8(screen(), 1, 1, 5), "ab中 ");
    EXPECT_EQ(cell(screen(), 4, 1).ch, kCellRightHalf);
    EXPECT_EQ(row_utf8(screen(), 2, 1, 5), "文字 ");
    EXPECT_EQ(where_x(), 5);
    EXPECT_EQ(WHEREY(), 2);
}

TEST_F(ConsoleScripts, OverwritingHalfOfAWideCharacterBlanksTheOtherHalf) {
    CLRSCR();
    write_utf8("中文字");
    GOTOXY(2, 1);
    write_text("x");  // the right half of 中
    GOTOXY(5, 1);
    write_text("y");  // the left half of 字
    EXPECT_EQ(row_utf8(screen(), 1, 1, 7), " x文y  ");
    for (int x : {1, 6}) EXPECT_EQ(cell(screen(), x, 1).ch, ' ') << x;
    // A window's clearing cuts a wide character at its edge: the half outside goes too.
    WINDOW(1, 1, 80, 25);
    CLRSCR();
    write_utf8("中文字");
    WINDOW(4, 1, 10, 1);
    CLRSCR();
    WINDOW(1, 1, 80, 25);
    EXPECT_EQ(row_utf8(screen(), 1, 1, 6), "中    ");
}

TEST_F(ConsoleScripts, ControlCodesActAsInWriteText) {
    CLRSCR();
    write_utf8("Жa\rb\nc");
    EXPECT_EQ(row_utf8(screen(), 1, 1, 2), "ba");
    EXPECT_EQ(row_utf8(screen(), 2, 1, 3), " c ");
}

}  // namespace
