// The screen writer and characters of any script, against libvterm's own screen, which
// keeps wide characters in two cells and marks in their letter's: whatever sequence of
// screens of wide characters, graphemes of several code points and halves overwritten it
// is given, the bytes it writes leave the emulator showing exactly the last screen.
#include <gtest/gtest.h>
#include <vterm.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <random>

#include "platform/cp437.h"
#include "platform/terminal/screen_writer.h"
#include "platform/unicode.h"
#include "tests/devices/emulated_terminal.h"

using namespace platform;

namespace {

// What a wide character's right half shows: no character of its own.
const std::u32string kContinuation = U"\uFFFF";

class EmulatedScripts : public ::testing::Test {
protected:
    VTerm* vt = nullptr;
    VTermScreen* vs = nullptr;
    ScreenWriter writer;
    Pen pens[256];
    wchar_t glyphs[256];

    int rows = kScreenH, cols = kScreenW;  // the emulated terminal's size

    void SetUp() override { start(kScreenH, kScreenW, testing_platform::xterm_caps()); }
    void TearDown() override { vterm_free(vt); }

    void start(int r, int c, const TerminalCaps& caps) {
        if (vt) vterm_free(vt);
        rows = r;
        cols = c;
        vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, 1);
        vs = vterm_obtain_screen(vt);
        vterm_screen_reset(vs, 1);
        for (int a = 0; a < 256; ++a) {
            pens[a].fg = static_cast<short>(testing_platform::kDosToAnsi[a & 7] + (a & 8));
            pens[a].bg = testing_platform::kDosToAnsi[(a >> 4) & 7];
            pens[a].blink = (a & 0x80) != 0;
            glyphs[a] = static_cast<wchar_t>(cp437_to_unicode(static_cast<uint8_t>(a)));
        }
        writer = ScreenWriter();
        writer.set_up(caps, pens, glyphs, RowBand{0, kScreenH - 1});
    }

    size_t show(const Screen& s) {
        std::string bytes(writer.update(s, cols, rows));
        vterm_input_write(vt, bytes.data(), bytes.size());
        return bytes.size();
    }

    // Right of column 80 and below row 25 the terminal stays as the program found it.
    void expect_blank_outside(const std::string& when) {
        for (int y = 0; y < rows; ++y)
            for (int x = y < kScreenH ? kScreenW : 0; x < cols; ++x) {
                VTermScreenCell c;
                vterm_screen_get_cell(vs, VTermPos{y, x}, &c);
                ASSERT_EQ(c.chars[0], 0u) << when << " at " << x + 1 << "," << y + 1;
                ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) << when << " at " << x + 1 << "," << y + 1;
            }
    }

    // One random change of the screen: rows scrolled, cells, the status row, a new screen,
    // or what the terminal shows forgotten.
    void change(Screen& s, std::mt19937& rng);

    // Every cell as the emulator shows it: its glyph (an erased cell is a blank), its
    // background, and its text colour and blink where it is not blank.
    void expect_shows(const Screen& s, const std::string& when) {
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x) {
                VTermScreenCell c;
                vterm_screen_get_cell(vs, VTermPos{y, x}, &c);
                const Cell& want = s.cells[y][x];
                const std::u32string chars = shown_chars(s.cells[y], x);
                if (chars == kContinuation) {
                    // The right half of the wide character before it: the emulator's
                    // continuation of that character.
                    ASSERT_TRUE(c.chars[0] == 0 || c.chars[0] == 0xFFFFFFFFu)
                        << when << " at " << x + 1 << "," << y + 1;
                    continue;
                }
                const uint32_t got = c.chars[0] ? c.chars[0] : U' ';
                const bool blank = chars == U" " || (want.ch == 0);
                ASSERT_EQ(got, blank ? U' ' : chars[0]) << when << " at " << x + 1 << "," << y + 1;
                for (size_t i = 1; i < chars.size(); ++i)
                    ASSERT_EQ(c.chars[i], chars[i]) << when << " mark " << i << " at " << x + 1 << "," << y + 1;
                if (chars.size() < VTERM_MAX_CHARS_PER_CELL && !blank) {
                    ASSERT_EQ(c.chars[chars.size()], 0u) << when << " at " << x + 1 << "," << y + 1;
                }
                ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.bg)) << when;
                ASSERT_EQ(c.bg.indexed.idx, pens[want.attr].bg) << when << " at " << x + 1 << "," << y + 1;
                if (!blank) {
                    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg)) << when;
                    ASSERT_EQ(c.fg.indexed.idx, pens[want.attr].fg) << when << " at " << x + 1 << "," << y + 1;
                    ASSERT_EQ(c.attrs.blink != 0, pens[want.attr].blink) << when;
                }
            }
        VTermPos cursor;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
        EXPECT_EQ(cursor.row, s.cursor_y) << when;
        EXPECT_EQ(cursor.col, s.cursor_x) << when;
    }

    // The code points cell x of a row should show: its code page 437 glyph, its character
    // or grapheme; kContinuation for the right half of a wide character; a blank for a half whose
    // other half was overwritten.
    static std::u32string shown_chars(const Cell* row, int x) {
        const uint32_t code = row[x].ch;
        auto pair_at = [&](int k) {
            return k + 1 < kScreenW && row[k].ch >= 0x100 && row[k + 1].ch == kCellRightHalf &&
                   two_cells(shown_chars_of(row[k].ch));
        };
        if (code < 0x100) return std::u32string(1, cp437_to_unicode(static_cast<uint8_t>(code)));
        if (code == kCellRightHalf) return x > 0 && pair_at(x - 1) ? kContinuation : U" ";
        const std::u32string chars = shown_chars_of(code);
        if (two_cells(chars) && !pair_at(x)) return U" ";
        return chars;
    }
    static std::u32string shown_chars_of(uint32_t code) {
        if (code & kCellUnicode) return std::u32string(1, code & kCellPayload);
        std::u32string out;
        const std::string_view t = cluster_text(code);
        for (size_t i = 0; i < t.size();) {
            char32_t u = 0;
            const int n = decode_utf8(reinterpret_cast<const uint8_t*>(t.data()) + i, t.size() - i, u);
            out.push_back(u);
            i += static_cast<size_t>(n > 0 ? n : 1);
        }
        return out;
    }
    // Whether a character takes two cells, by the C library's table in a UTF-8 locale.
    static bool two_cells(const std::u32string& chars) { return wcwidth(static_cast<wchar_t>(chars[0])) == 2; }
};

// Characters of other scripts for the screens below: narrow ones, wide ones (CJK, Hangul,
// emoji) and graphemes of several code points (marks, a variation selector); widths on
// which the C library and the Unicode data agree. (Joined emoji are left out: the test
// terminal, like many, shows their parts side by side.)
const char* const kOtherScripts[] = {
    "Ж", "Ω", "ł", "━", "€", "é", "中", "文", "한", "😀", "e\u0301", "a\u0308\u0323", "\u2764\uFE0F", "\u0915\u094D"};

// A cell of another script, with its right half when wide and there is room, at x.
int put_other(Cell* row, int x, std::mt19937& rng, uint8_t attr) {
    std::uniform_int_distribution<size_t> pick(0, std::size(kOtherScripts) - 1);
    for (;;) {
        const std::string g = kOtherScripts[pick(rng)];
        char32_t first = 0;
        const int n = decode_utf8(reinterpret_cast<const uint8_t*>(g.data()), g.size(), first);
        const uint32_t code = cell_code(g.data(), g.size(), first, static_cast<size_t>(n) == g.size());
        const bool wide = wcwidth(static_cast<wchar_t>(first)) == 2;
        if (wide && x + 1 >= kScreenW) continue;
        row[x] = Cell{code, attr};
        if (!wide) return 1;
        row[x + 1] = Cell{kCellRightHalf, attr};
        return 2;
    }
}

void fill_row(Screen& s, int y, std::mt19937& rng, uint8_t attr) {
    std::uniform_int_distribution<int> len(0, 80), ch(0, 255), other(0, 3);
    int n = len(rng);
    for (int x = 0; x < kScreenW;) {
        if (x < n && other(rng) == 0) {
            x += put_other(s.cells[y], x, rng, attr);
            continue;
        }
        s.cells[y][x] = Cell{static_cast<uint8_t>(x < n ? ch(rng) : ' '), attr};
        ++x;
    }
}

void EmulatedScripts::change(Screen& s, std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, 5), row(0, 23), col(0, 79), any(0, 255), shift(1, 12);
    switch (pick(rng)) {
        case 0: {  // the viewing area moves up or down by some rows
            const int k = shift(rng);
            const bool up = any(rng) & 1;
            testing_platform::shift_viewing_area(s, k, up, [&](int y) { fill_row(s, y, rng, 0x70); });
            break;
        }
        case 1:  // a few cells anywhere, the bottom-right one included; one of another script
                 // may overwrite half of a wide character
            for (int i = 0; i < 5; ++i) {
                const int y = i == 0 ? 24 : row(rng), x = i == 0 ? 79 : col(rng);
                if (i == 1)
                    put_other(s.cells[y], std::min(x, 78), rng, static_cast<uint8_t>(any(rng)));
                else
                    s.cells[y][x] = Cell{static_cast<uint8_t>(any(rng)), static_cast<uint8_t>(any(rng))};
            }
            break;
        case 2:  // the status row in other colours
            fill_row(s, 24, rng, static_cast<uint8_t>(any(rng)));
            break;
        case 3:  // a whole new screen in one colour
            for (int y = 0; y < kScreenH; ++y) fill_row(s, y, rng, static_cast<uint8_t>(any(rng) & 0x7f));
            break;
        case 4: writer.forget(); break;
        default: break;
    }
    s.cursor_x = col(rng);
    s.cursor_y = row(rng);
}

// The same with characters of any script: wide ones in two cells, graphemes of several
// code points in one, halves of wide characters overwritten; on a terminal of the
// screen's size, and on a larger one.
TEST_F(EmulatedScripts, ScreensOfAnyScriptEndShowingTheLast) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);  // for the C library's widths
    for (const int c : {kScreenW, 100}) {
        start(kScreenH + (c > kScreenW ? 5 : 0), c, testing_platform::xterm_caps());
        std::mt19937 rng(static_cast<unsigned>(c));
        Screen s{};
        for (int y = 0; y < kScreenH; ++y) fill_row(s, y, rng, 0x70);
        for (int step = 0; step < 400; ++step) {
            change(s, rng);
            show(s);
            expect_shows(s, std::to_string(c) + " columns, step " + std::to_string(step));
            if (HasFatalFailure()) break;
        }
    }
}

}  // namespace
