// The console's rules: windows and their refusals, wrap and scroll, control codes, colours.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "tests/support/test_device.h"

using namespace platform;
using namespace testing_platform;

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    TestDevice dev;
    void SetUp() override { reset_system(dev); }
    const Screen& screen() { return CRT.screen; }
};

TEST_F(ConsoleTest, WindowRefusesBadRectanglesAndKeepsTheOldOne) {
    WINDOW(10, 5, 20, 8);
    struct Case {
        int x1, y1, x2, y2;
    };
    for (Case c : {Case{0, 1, 10, 10}, Case{1, 0, 10, 10}, Case{5, 1, 4, 10}, Case{1, 5, 10, 4}, Case{1, 1, 81, 10},
                   Case{1, 1, 80, 26}}) {
        WINDOW(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(WINDMIN().x, 9) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
        EXPECT_EQ(WINDMIN().y, 4);
        EXPECT_EQ(WINDMAX().x, 19);
        EXPECT_EQ(WINDMAX().y, 7);
    }
    WINDOW(1, 25, 80, 25);  // a one-row window is valid
    EXPECT_EQ(WINDMAX().y, 24);
    EXPECT_EQ(WHEREY(), 1);
}

TEST_F(ConsoleTest, GotoxyOutsideTheWindowDoesNothing) {
    WINDOW(10, 5, 20, 8);
    GOTOXY(3, 2);
    EXPECT_EQ(where_x(), 3);
    EXPECT_EQ(WHEREY(), 2);
    for (auto [x, y] : {std::pair{12, 1}, std::pair{1, 5}, std::pair{0, 1}, std::pair{1, 0}}) {
        GOTOXY(x, y);
        EXPECT_EQ(where_x(), 3);
        EXPECT_EQ(WHEREY(), 2);
    }
}

TEST_F(ConsoleTest, WritingWrapsAtOnceAndScrollsOnTheLastRow) {
    WINDOW(1, 1, 5, 2);
    CLRSCR();
    write_text("abcde");  // the fifth character fills the row: the cursor is already on row 2
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(WHEREY(), 2);
    write_text("fghij");  // filling the bottom-right cell scrolls the window up
    EXPECT_EQ(row_text(screen(), 1, 1, 5), "fghij");
    EXPECT_EQ(row_text(screen(), 2, 1, 5), "     ");
    EXPECT_EQ(WHEREY(), 2);
    EXPECT_EQ(cell(screen(), 6, 1).ch, ' ');  // nothing outside the window changed
}

TEST_F(ConsoleTest, OneRowWindowIsBlankedByItsLastCell) {
    WINDOW(1, 25, 80, 25);
    write_text(std::string(80, 'x'));
    EXPECT_EQ(row_text(screen(), 25), std::string(80, ' '));
}

TEST_F(ConsoleTest, BottomRightCellOfTheScreenScrollsIt) {
    GOTOXY(1, 1);
    write_text("top");
    GOTOXY(80, 25);
    write_text(uint8_t{'z'});
    EXPECT_EQ(row_text(screen(), 24, 80, 1), "z");
    EXPECT_NE(row_text(screen(), 1, 1, 3), "top");
}

TEST_F(ConsoleTest, ControlCodes) {
    WINDOW(11, 3, 20, 6);
    CLRSCR();
    write_text("abc");
    write_text(uint8_t{8});
    write_text(uint8_t{'X'});  // backspace stepped left
    EXPECT_EQ(row_text(screen(), 3, 11, 3), "abX");
    write_text(uint8_t{13});
    EXPECT_EQ(where_x(), 1);
    write_text(uint8_t{8});  // no step left past the window's edge
    EXPECT_EQ(where_x(), 1);
    write_text(uint8_t{10});
    EXPECT_EQ(WHEREY(), 2);
    EXPECT_EQ(where_x(), 1);
    write_text(uint8_t{7});  // the bell takes no cell
    EXPECT_EQ(where_x(), 1);
    write_text(uint8_t{0});  // code 0 is placed like any character
    EXPECT_EQ(cell(screen(), 11, 4).ch, 0);
    EXPECT_EQ(where_x(), 2);
    GOTOXY(1, 4);
    write_line("end");  // a line feed on the last row scrolls
    EXPECT_EQ(WHEREY(), 4);
    EXPECT_EQ(row_text(screen(), 5, 11, 3), "end");
}

TEST_F(ConsoleTest, ColoursBlinkAndBackgroundModulo8) {
    struct Case {
        int text, back;
        int fg, bg;
        bool blink;
    };
    for (Case c : {Case{0, 15, 0, 7, false}, Case{15, 1, 15, 1, false}, Case{143, 1, 15, 1, true},
                   Case{16, 8, 0, 0, true}, Case{31, 9, 15, 1, true}, Case{7, 0, 7, 0, false}}) {
        TEXTCOLOR(c.text);
        TEXTBACKGROUND(c.back);
        CLRSCR();
        Cell k = cell(screen(), 40, 12);
        EXPECT_EQ(fg(k), c.fg) << c.text;
        EXPECT_EQ(bg(k), c.bg) << c.back;
        EXPECT_EQ(blinks(k), c.blink) << c.text;
    }
    TEXTCOLOR(143);
    TEXTBACKGROUND(2);
    TEXTCOLOR(4);  // a colour of 15 or less switches blink off again
    write_text(uint8_t{'q'});
    Cell k = cell(screen(), 1, 1);
    EXPECT_EQ(fg(k), 4);
    EXPECT_EQ(bg(k), 2);
    EXPECT_FALSE(blinks(k));
}

TEST_F(ConsoleTest, ExtendedKeysReadAsZeroThenScanCode) {
    dev.type({ext(scan::PGDN), ch('a')});
    EXPECT_EQ(READKEY(), 0);
    EXPECT_TRUE(KEYPRESSED());  // the kept scan code counts as a waiting key
    EXPECT_EQ(READKEY(), scan::PGDN);
    EXPECT_EQ(READKEY(), 'a');
    EXPECT_FALSE(KEYPRESSED());
}

// The keyboard buffer holds 15 keys, an extended one as one; a key leaves it with its
// first code. Keys that come while it is full are lost; a paste anywhere but in a line
// input is dropped whole and takes no room.
TEST_F(ConsoleTest, TheKeyBufferHoldsFifteenKeysAndDropsTheRest) {
    // What the next wait for a key brings and every key that waits behind it.
    auto read_all = [] {
        std::string got(1, static_cast<char>(READKEY()));
        while (key_waiting()) got += static_cast<char>(READKEY());
        return got;
    };
    const Key X = ext(scan::PGDN);
    const std::string pgdn = std::string(1, '\0') + static_cast<char>(scan::PGDN);
    auto pgdns = [&](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += pgdn;
        return out;
    };
    {
        std::vector<Key> flood(10, X);
        for (char c : std::string("abcdefghij")) flood.push_back(ch(c));
        dev.type(flood);
        EXPECT_EQ(read_all(), pgdns(10) + "abcde");
    }
    {
        // Keys that came in several reads while the program was busy: fifteen of them.
        dev.type_at(dev.clock_ms, std::vector<Key>(10, ch('a')));
        dev.type_at(dev.clock_ms, std::vector<Key>(10, ch('b')));
        EXPECT_EQ(read_all(), "aaaaaaaaaabbbbb");
    }
    {
        // An extended key half read has left the buffer: one more key finds room.
        dev.type(std::vector<Key>(15, X));
        EXPECT_EQ(READKEY(), 0);
        dev.type_at(dev.clock_ms, {ch('y'), ch('z')});
        put_back_keys(take_typed_keys());
        EXPECT_EQ(read_all(), pgdns(15).substr(1) + "y");
        EXPECT_FALSE(key_waiting());
    }
    {
        dev.type({ch('a'), kPasteBegin, ch('q'), ch('\r'), X, kPasteEnd, ch('b')});
        EXPECT_EQ(read_all(), "ab");
    }
}

TEST_F(ConsoleTest, KeysTypedAheadCostNoExtraPresent) {
    dev.type({ch('a'), ch('b'), ch('c')});
    READKEY();
    unsigned after_first = dev.presents;
    READKEY();
    READKEY();
    EXPECT_EQ(dev.presents, after_first);
}

TEST_F(ConsoleTest, DelayAdvancesTheVirtualClockAndShowsTheScreen) {
    write_text("shown");
    DELAY(120);
    EXPECT_EQ(dev.clock_ms, 120u);
    EXPECT_EQ(row_text(dev.shown, 1, 1, 5), "shown");
}

// Work between waits shows nothing, unless it has kept a changed screen from the terminal
// for more than kPresentAfterMs: then the next console call shows it, as it stood.
TEST_F(ConsoleTest, AScreenChangedLongAgoIsShownAtTheNextConsoleCall) {
    struct Case {
        uint64_t work_ms;
        bool shown;
    };
    for (Case c : {Case{0, false}, Case{kPresentAfterMs, false}, Case{kPresentAfterMs + 1, true}, Case{5000, true}}) {
        SCOPED_TRACE(c.work_ms);
        reset_system(dev);
        dev.presents = 0;
        dev.clock_ms = 1000;
        write_text("before");
        dev.clock_ms += c.work_ms;  // reading, with no console call
        GOTOXY(1, 2);
        EXPECT_EQ(dev.presents, c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(row_text(dev.shown, 1, 1, 6), "before");
        }
        write_text("after");  // what was just shown is not shown again
        EXPECT_EQ(dev.presents, c.shown ? 1u : 0u);
    }
    // A screen that has not changed is not shown again however long the work.
    KEYPRESSED();
    const unsigned after_wait = dev.presents;
    dev.clock_ms += 5000;
    GOTOXY(1, 1);
    TEXTCOLOR(4);
    EXPECT_EQ(dev.presents, after_wait);
}

// A stretch of drawing from memory shows an overdue screen once, at its start, and its own
// calls look at no clock; the first call after it looks again.
TEST_F(ConsoleTest, DrawingFromMemoryShowsAnOverdueScreenOnlyAtItsStart) {
    dev.presents = 0;
    dev.clock_ms = 1000;
    write_text("before");
    dev.clock_ms += kPresentAfterMs + 1;
    {
        const DrawingFromMemory repaint;
        EXPECT_EQ(dev.presents, 1u);
        EXPECT_EQ(row_text(dev.shown, 1, 1, 6), "before");
        write_text("during");
        dev.clock_ms += 5000;
        GOTOXY(1, 2);
        write_text("still");
        EXPECT_EQ(dev.presents, 1u);
    }
    GOTOXY(1, 3);
    EXPECT_EQ(dev.presents, 2u);
    EXPECT_EQ(row_text(dev.shown, 2, 1, 5), "still");
}

TEST_F(ConsoleTest, CodeSevenRingsTheBellOncePerPresentation) {
    write_text("a\ab");
    write_text(uint8_t{7});
    write_line("\a\a");
    EXPECT_EQ(row_text(screen(), 1, 1, 3), "ab ");  // the bell takes no cell
    EXPECT_EQ(dev.bells, 0u);                       // it rings with the screen, not before it
    KEYPRESSED();
    EXPECT_EQ(dev.bells, 1u);
    write_text("c");
    KEYPRESSED();
    EXPECT_EQ(dev.presents, 2u);
    EXPECT_EQ(dev.bells, 1u);
    write_text(uint8_t{7});  // a bell alone is reason enough to show the screen
    KEYPRESSED();
    EXPECT_EQ(dev.bells, 2u);
}

TEST_F(ConsoleTest, LineInputEditingKeys) {
    struct Case {
        std::vector<Key> keys;
        std::string expect;
    };
    std::vector<Case> cases = {
        {{ch('a'), ch('b'), ch('c'), ENTER}, "abc"}, {{ch('a'), ch('b'), Key{8, 0}, ch('c'), ENTER}, "ac"},
        {{ch('a'), ch('b'), ctrl('S'), ENTER}, "a"}, {{ch('a'), ch('b'), ESC, ch('z'), ENTER}, "z"},
        {{ch('a'), ch('b'), ctrl('A'), ENTER}, ""},  {{ext(scan::UP), ext(scan::F1), ch('k'), ctrl('B'), ENTER}, "k"},
    };
    for (auto& c : cases) {
        auto keys = c.keys;
        dev.type(keys);
        EXPECT_EQ(read_typed_line(), c.expect);
    }
}

TEST_F(ConsoleTest, LineInputRecallsThePreviousLine) {
    dev.type_text("hello\r");
    EXPECT_EQ(read_typed_line(), "hello");
    dev.type({ctrl('D'), ctrl('D'), ENTER});
    EXPECT_EQ(read_typed_line(), "he");
    // Ctrl-F brings back what follows the typed characters in the line before ("he").
    dev.type({ch('x'), ctrl('F'), ENTER});
    EXPECT_EQ(read_typed_line(), "xe");
}

// A typed line holds 126 characters, and its echo 126 cells: 63 wide characters.
TEST_F(ConsoleTest, LineInputStopsAt126CharactersOr126Cells) {
    struct Case {
        std::string one;  // a character, pasted 200 times
        size_t kept;      // the characters kept
    };
    for (const Case& c : {Case{"q", 126}, Case{"\xE4\xB8\xAD", 63}, Case{"\xD0\x96", 126}}) {
        std::string paste;
        for (int i = 0; i < 200; ++i) paste += c.one;
        dev.type_utf8("\x1B[200~" + paste + "\x1B[201~");
        dev.type({ENTER});
        EXPECT_EQ(read_typed_line().size(), c.kept * c.one.size()) << c.one;
    }
}

// Ctrl-F brings back the rest of the line before while its echo finds room: a line of
// wide characters after narrow ones is longer in cells than the one it recalls.
TEST_F(ConsoleTest, LineInputRecallsTheRestWhileItsCellsFit) {
    const std::string zhong = "\xE4\xB8\xAD";  // two cells
    std::string before = "ab";
    for (int i = 0; i < 62; ++i) before += zhong;  // 126 cells
    dev.type_utf8("\x1B[200~" + before + "\x1B[201~");
    dev.type({ENTER});
    EXPECT_EQ(read_typed_line(), before);
    std::string want;
    for (int i = 0; i < 63; ++i) want += zhong;  // the two typed, 61 brought back: 126 cells
    dev.type_utf8(zhong + zhong);
    dev.type({ctrl('F'), ENTER});
    EXPECT_EQ(read_typed_line(), want);
}

TEST_F(ConsoleTest, LineInputEchoesAndEndsWithALineEnd) {
    WINDOW(12, 6, 71, 7);
    GOTOXY(1, 2);
    dev.type_text("find me\r");
    read_typed_line();
    // The line end on the window's last row scrolls the echoed text up a row.
    EXPECT_EQ(row_text(screen(), 6, 12, 7), "find me");
    EXPECT_EQ(WHEREY(), 2);
}

}  // namespace
