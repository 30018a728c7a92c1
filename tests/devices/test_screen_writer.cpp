// The screen writer against a terminal emulator: whatever sequence of screens it is given,
// the bytes it writes leave the emulator showing exactly the last screen, on every kind of
// terminal the writer knows how to draw on, while an update of one scrolled row costs a
// few bytes more than the row itself.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/screen_writer.h"
#include "platform/terminal/terminal_output.h"
#include "tests/devices/emulated_terminal.h"
#include "tests/devices/terminfo_entry.h"

using namespace platform;
using testing_platform::EmulatedTerminal;

namespace {

// What a terminal does, as the emulator plays it and the check expects it.
struct Behaviour {
    bool bce = true;      // erasing takes the current background
    bool margins = true;  // automatic margins can be turned off, or a character inserted: the last cell can be written
    bool csi_cup = true;  // it knows ANSI's cursor move
    bool bold = true, blink = true, rev = true;
};

// A kind of terminal: its strings and the colours it has, or the terminfo entry they are
// read from as the program reads them, and what it does.
struct TerminalKind {
    std::string name;
    TerminalCaps caps;
    Colours colours = Colours::kSixteen;
    std::string terminfo;  // when set, caps and colours come from this entry
    Behaviour does;
};

// What a terminal with these strings does; only a cup that is ANSI's is sure to be known.
Behaviour behaviour_of(const TerminalCaps& c) {
    return {c.bce,
            (!c.rmam.empty() && !c.smam.empty()) || !c.ich.empty() || !c.ich1.empty(),
            c.cup == testing_platform::xterm_caps().cup,
            !c.bold.empty(),
            !c.blink.empty(),
            !c.rev.empty()};
}

// Each takes one thing away from a terminal that has everything, and the last ones several.
std::vector<TerminalKind> terminal_kinds() {
    std::vector<TerminalKind> kinds;
    auto add = [&](std::string name, auto&& edit, Colours colours = Colours::kSixteen) {
        TerminalKind k{std::move(name), testing_platform::xterm_caps(), colours};
        edit(k.caps);
        k.does = behaviour_of(k.caps);
        kinds.push_back(k);
    };
    auto no_margins = [](TerminalCaps& c) { c.rmam.clear(), c.smam.clear(); };
    auto no_bce = [](TerminalCaps& c) { c.bce = false; };
    // The row, then the column: a terminal that moves the cursor so may know no other way.
    auto other_cup = [](TerminalCaps& c) { c.cup = "\x1b[%i%p1%dd\x1b[%p2%dG"; };
    auto no_lines = [](TerminalCaps& c) { c.dl.clear(), c.il.clear(), c.dl1.clear(), c.il1.clear(); };
    auto one_line_at_a_time = [](TerminalCaps& c) { c.dl.clear(), c.il.clear(); };
    auto no_ech = [](TerminalCaps& c) { c.ech.clear(); };
    auto eight = [](TerminalCaps& c) { c.setaf = "\x1b[3%p1%dm", c.setab = "\x1b[4%p1%dm"; };
    auto mono = [](TerminalCaps& c) { c.setaf.clear(), c.setab.clear(), c.op.clear(); };
    add("Everything", [](TerminalCaps&) {});
    add("NoRmamSmam", no_margins);
    add("NoBce", no_bce);
    add("CupNotAnsi", other_cup);
    add("NoIlDl", no_lines);
    add("OnlyIl1Dl1", one_line_at_a_time);
    add("NoEch", no_ech);
    add("EightColours", eight, Colours::kEight);
    add("Monochrome", mono, Colours::kNone);
    add(
        "EightColoursNoBceNoEch", [&](TerminalCaps& c) { eight(c), no_bce(c), no_ech(c); }, Colours::kEight);
    add(
        "MonochromeWithNothingElse",
        [&](TerminalCaps& c) { mono(c), no_bce(c), no_margins(c), other_cup(c), no_lines(c), no_ech(c); },
        Colours::kNone);
    // As screen's terminfo has it: no bce, ech or margins, but inserting a character.
    add(
        "EightColoursLikeScreen",
        [&](TerminalCaps& c) { eight(c), no_bce(c), no_ech(c), no_margins(c), c.ich = "\x1b[%p1%d@"; },
        Colours::kEight);
    // Direct colour: 0-7 by number, any other value as its red, green and blue.
    add(
        "DirectColour",
        [](TerminalCaps& c) {
            c.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m";
            c.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m";
        },
        Colours::kDirect);
    // Real terminals: no il/dl or ech and no colours (vt100), no colours (vt220, xterm-mono),
    // eight colours with bce (linux, rxvt), without it or rmam/smam (screen, ansi), 256.
    for (const char* entry : {"vt100", "vt220", "xterm-mono", "linux", "rxvt", "screen", "ansi", "tmux-256color"}) {
        TerminalKind k;
        k.terminfo = entry;
        k.name = "Terminfo_" + k.terminfo;
        for (char& c : k.name)
            if (c == '-') c = '_';
        kinds.push_back(k);
    }
    return kinds;
}

// The strings of a kind read from its terminfo entry as the program reads them, and what
// the terminal does read from the entry apart; false when the system has no such entry.
bool read_entry(TerminalKind& k) {
    using namespace testing_platform;
    if (k.terminfo.empty()) return true;
    if (!set_up_terminfo(k.terminfo)) return false;
    k.caps = caps_of_terminal();
    const int colours = terminfo_colours();
    k.colours = colours >= 16 ? Colours::kSixteen : colours >= 8 ? Colours::kEight : Colours::kNone;
    const std::string cup = terminfo_string("cup");
    k.does = {terminfo_flag("bce"),
              (!terminfo_string("rmam").empty() && !terminfo_string("smam").empty()) ||
                  !terminfo_string("ich").empty() || !terminfo_string("ich1").empty(),
              cup.rfind("\x1b[%i%p1%d;%p2%dH", 0) == 0,
              !terminfo_string("bold").empty(),
              !terminfo_string("blink").empty(),
              !terminfo_string("rev").empty()};
    return true;
}

void PrintTo(const TerminalKind& k, std::ostream* os) { *os << k.name; }

// Whether the emulator's colour is the pen's colour number, or the default where that is -1.
// On a direct-colour terminal (direct) a colour from 8 up is red, green and blue.
bool same_colour(const VTermColor& got, int want, bool fg, bool direct = false) {
    if (want < 0) return fg ? VTERM_COLOR_IS_DEFAULT_FG(&got) : VTERM_COLOR_IS_DEFAULT_BG(&got);
    if (direct && want >= 8)
        return VTERM_COLOR_IS_RGB(&got) && (got.rgb.red << 16 | got.rgb.green << 8 | got.rgb.blue) == want;
    return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == want;
}

// DOS colour order (blue, green, cyan, red, ...) to the terminal's (red, green, yellow, blue, ...).
// The PC's palette, as its display showed the sixteen colours.
constexpr int kPcRgb[16] = {0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
                            0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff};

// Whether the emulator shows DOS colour dos as a terminal of the class must: never in its
// default colours; by number, bright text on eight colours as bold of the dark one; on
// direct colour every one, black too, by red, green and blue, each within a step of the
// palette's (no colour left to the terminal's palette, which a theme may change). bold:
// whether the cell is bold, for text on a terminal that has bold; -1 otherwise.
::testing::AssertionResult shows_dos_colour(Colours colours, const VTermColor& got, int bold, int dos) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&got) || VTERM_COLOR_IS_DEFAULT_BG(&got))
        return ::testing::AssertionFailure() << "DOS colour " << dos << " in the terminal's default colour";
    if (colours == Colours::kDirect) {
        const int want = kPcRgb[dos];
        const int channels[3][2] = {
            {got.rgb.red, want >> 16}, {got.rgb.green, want >> 8 & 0xff}, {got.rgb.blue, want & 0xff}};
        bool near = VTERM_COLOR_IS_RGB(&got);
        for (const auto& c : channels) near = near && c[0] - c[1] <= 1 && c[1] - c[0] <= 1;
        if (near) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "DOS colour " << dos << " not shown as " << std::hex << want;
    }
    int want = testing_platform::kDosToAnsi[dos & 7] + (dos & 8);
    if (colours == Colours::kEight) {
        if (bold >= 0 && (bold != 0) != ((dos & 8) != 0))
            return ::testing::AssertionFailure() << "bold wrong for DOS colour " << dos;
        want = testing_platform::kDosToAnsi[dos & 7];
    }
    if (same_colour(got, want, true)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "DOS colour " << dos << " not shown as " << want;
}

class EmulatedBase : public ::testing::Test {
protected:
    std::unique_ptr<EmulatedTerminal> term;
    ScreenWriter writer;
    Pen pens[256];
    Pen bright_pens[256];  // of a screen whose attribute bit 7 is a bright background
    wchar_t glyphs[256];
    Behaviour does;  // what the emulated terminal does
    Colours colours = Colours::kSixteen;

    int rows = kScreenH, cols = kScreenW;  // the emulated terminal's size

    void SetUp() override { start(kScreenH, kScreenW, TerminalKind{"Everything", testing_platform::xterm_caps()}); }

    void start(int r, int c, const TerminalKind& kind) {
        rows = r;
        cols = c;
        does = kind.does;
        colours = kind.colours;
        term = std::make_unique<EmulatedTerminal>(rows, cols, EmulatedTerminal::Kind{does.bce, does.csi_cup});
        make_pens(kind.colours, pens);
        for (int a = 0; a < 256; ++a) glyphs[a] = static_cast<wchar_t>(cp437_to_unicode(static_cast<uint8_t>(a)));
        writer = ScreenWriter();
        writer.set_up(kind.caps, pens, glyphs, RowBand{0, kScreenH - 1});
        make_bright_background_pens(kind.colours, pens, bright_pens);
        writer.set_bright_background_pens(bright_pens);
    }

    size_t show(const Screen& s) {
        std::string bytes(writer.update(s, cols, rows));
        term->write(bytes);
        return bytes.size();
    }

    // Right of column 80 and below row 25 the terminal stays as the program found it.
    void expect_blank_outside(const std::string& when) {
        for (int y = 0; y < rows; ++y)
            for (int x = y < kScreenH ? kScreenW : 0; x < cols; ++x) {
                const EmulatedTerminal::Shown& c = term->at(y, x);
                ASSERT_EQ(c.ch, 0u) << when << " at " << x + 1 << "," << y + 1;
                ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) << when << " at " << x + 1 << "," << y + 1;
            }
    }

    // One random change of the screen: rows scrolled, cells, the status row, a new screen, bit 7
    // turned from blink to bright backgrounds or back,
    // or what the terminal shows forgotten.
    void change(Screen& s, std::mt19937& rng);

    // Every cell as the emulator shows it: its glyph (an erased cell is a blank), its
    // background and reverse video, its text colour where it shows (not blank, or
    // reversed), and its bold and blink where it is not blank, each as far as the terminal
    // has it. On a terminal that cannot
    // turn its margins off, the last cell is never written and stays blank.
    void expect_shows(const Screen& s, const std::string& when) {
        ASSERT_EQ(term->fault(), "") << when;
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x) {
                const EmulatedTerminal::Shown& c = term->at(y, x);
                const std::string at = when + " at " + std::to_string(x + 1) + "," + std::to_string(y + 1);
                const uint32_t got = c.ch ? c.ch : U' ';
                if (!does.margins && y == rows - 1 && x == cols - 1) {
                    ASSERT_EQ(got, U' ') << at;
                    continue;
                }
                const Cell& want = s.cells[y][x];
                const Pen& pen = (s.bright_backgrounds ? bright_pens : pens)[want.attr];
                const char32_t glyph = cp437_to_unicode(want.ch);
                const bool blank = glyph == U' ' || want.ch == 0;
                ASSERT_EQ(got, blank ? U' ' : glyph) << at;
                const bool rev = pen.rev && does.rev;
                ASSERT_EQ(c.reverse, rev) << at;
                const bool direct = colours == Colours::kDirect;
                ASSERT_TRUE(same_colour(c.bg, pen.bg, false, direct)) << at << ": background";
                if (!blank || rev) {
                    ASSERT_TRUE(same_colour(c.fg, pen.fg, true, direct)) << at << ": text colour";
                }
                if (!blank) {
                    ASSERT_EQ(c.bold, pen.bold && does.bold) << at;
                    ASSERT_EQ(c.blink, pen.blink && does.blink) << at;
                }
                // The pens themselves against the DOS colours, wherever the terminal has colours.
                if (colours != Colours::kNone) {
                    // Bit 7 a bright background: the bright DOS colour where the terminal has it.
                    const bool bright = s.bright_backgrounds && (want.attr & 0x80) != 0;
                    ASSERT_TRUE(shows_dos_colour(colours, c.bg, -1, ((want.attr >> 4) & 7) + (bright ? 8 : 0)))
                        << at << ": background";
                    if (!blank) {
                        ASSERT_TRUE(shows_dos_colour(colours, c.fg, does.bold ? (c.bold ? 1 : 0) : -1, want.attr & 15))
                            << at << ": text";
                    }
                }
            }
        const VTermPos cursor = term->cursor();
        EXPECT_EQ(cursor.row, s.cursor_y) << when;
        EXPECT_EQ(cursor.col, s.cursor_x) << when;
    }
};

class Emulated : public EmulatedBase {};

class OnEveryTerminal : public EmulatedBase, public ::testing::WithParamInterface<TerminalKind> {};

void fill_row(Screen& s, int y, std::mt19937& rng, uint8_t attr) {
    std::uniform_int_distribution<int> len(0, 80), ch(0, 255);
    int n = len(rng);
    for (int x = 0; x < kScreenW; ++x) s.cells[y][x] = Cell{static_cast<uint8_t>(x < n ? ch(rng) : ' '), attr};
}

void EmulatedBase::change(Screen& s, std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, 6), row(0, 23), col(0, 79), any(0, 255), shift(1, 12);
    switch (pick(rng)) {
        case 0: {  // the viewing area moves up or down by some rows
            const int k = shift(rng);
            const bool up = any(rng) & 1;
            testing_platform::shift_viewing_area(s, k, up, [&](int y) { fill_row(s, y, rng, 0x70); });
            break;
        }
        case 1:  // a few cells anywhere, the bottom-right one included
            for (int i = 0; i < 5; ++i)
                s.cells[i == 0 ? 24 : row(rng)][i == 0 ? 79 : col(rng)] =
                    Cell{static_cast<uint8_t>(any(rng)), static_cast<uint8_t>(any(rng))};
            break;
        case 2:  // the status row in other colours
            fill_row(s, 24, rng, static_cast<uint8_t>(any(rng)));
            break;
        case 3:  // a whole new screen in one colour
            for (int y = 0; y < kScreenH; ++y) fill_row(s, y, rng, static_cast<uint8_t>(any(rng) & 0x7f));
            break;
        case 4: writer.forget(); break;
        case 5:  // attribute bit 7 turns from blink to bright backgrounds, or back
            s.bright_backgrounds = !s.bright_backgrounds;
            break;
        default: break;
    }
    s.cursor_x = col(rng);
    s.cursor_y = row(rng);
}

TEST_P(OnEveryTerminal, AnySequenceOfScreensEndsShowingTheLast) {
    TerminalKind kind = GetParam();
    if (!read_entry(kind)) GTEST_SKIP() << "no terminfo entry " << kind.terminfo;
    start(kScreenH, kScreenW, kind);
    std::mt19937 rng(20261220);
    Screen s{};
    for (int y = 0; y < kScreenH; ++y) fill_row(s, y, rng, 0x70);
    for (int step = 0; step < 400; ++step) {
        change(s, rng);
        show(s);
        expect_shows(s, "step " + std::to_string(step));
        if (HasFatalFailure()) return;
    }
}

// On a terminal larger than 80x25 the same sequences show the screen at the top left and
// leave everything else blank in the terminal's default colours.
TEST_P(OnEveryTerminal, OnALargerTerminalNothingOutsideTheScreenIsPainted) {
    TerminalKind kind = GetParam();
    if (!read_entry(kind)) GTEST_SKIP() << "no terminfo entry " << kind.terminfo;
    struct Size {
        int rows, cols;
    };
    for (const Size z : {Size{43, 132}, Size{60, 200}, Size{25, 81}}) {
        const std::string size = std::to_string(z.cols) + "x" + std::to_string(z.rows);
        start(z.rows, z.cols, kind);
        std::mt19937 rng(7);
        Screen s{};
        for (int y = 0; y < kScreenH; ++y) fill_row(s, y, rng, 0x1e);
        for (int step = 0; step < 300; ++step) {
            change(s, rng);
            show(s);
            const std::string when = size + ", step " + std::to_string(step);
            expect_shows(s, when);
            expect_blank_outside(when);
            if (HasFatalFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OnEveryTerminal, ::testing::ValuesIn(terminal_kinds()),
                         [](const ::testing::TestParamInfo<TerminalKind>& k) { return k.param.name; });

// The band that scrolls is the caller's: below the status row as well as above it.
TEST_F(Emulated, OneLineDownCostsTheNewLineAndAFewBytes) {
    auto text = [](int n) { return "Line " + std::to_string(n) + " of a chapter that scrolls by one line"; };
    for (const int band_top : {0, 1}) {
        SCOPED_TRACE("band from row " + std::to_string(band_top));
        const int status_row = band_top == 0 ? kScreenH - 1 : 0;
        writer.set_up(testing_platform::xterm_caps(), pens, glyphs, RowBand{band_top, kScreenH - 1});
        Screen s{};
        auto paint = [&](int top) {
            for (int y = 0; y < 24; ++y) {
                std::string t = text(top + y);
                for (int x = 0; x < kScreenW; ++x)
                    s.cells[band_top + y][x] = Cell{
                        static_cast<uint8_t>(x < static_cast<int>(t.size()) ? t[static_cast<size_t>(x)] : ' '), 0x70};
            }
            std::string bar = "     Use arrows & Page keys.";
            for (int x = 0; x < kScreenW; ++x)
                s.cells[status_row][x] = Cell{
                    static_cast<uint8_t>(x < static_cast<int>(bar.size()) ? bar[static_cast<size_t>(x)] : ' '), 0x1f};
            s.cursor_x = static_cast<int>(text(top + 23).size());
            s.cursor_y = band_top + 23;
        };
        paint(1);
        show(s);
        for (int top = 2; top < 6; ++top) {
            paint(top);
            const size_t bytes = show(s);
            expect_shows(s, "down to " + std::to_string(top));
            EXPECT_LE(bytes, text(top + 23).size() + 40) << "a one-line scroll must not redraw the screen";
            // Once the pen is the text's, the inserted blank row needs no erasing and no colours.
            if (top > 2) {
                EXPECT_LE(bytes, text(top + 23).size() + 20) << "a one-line scroll costs the line and its moves";
            }
        }
    }
}

}  // namespace

// An update's bytes start in the writer's own small buffer and move to the heap when they
// outgrow it; the heap buffer is then kept for the next large update. Whatever the order
// of small and large updates, each holds exactly the bytes appended to it.
TEST(OutBytesTest, EveryUpdateHoldsItsBytesAcrossTheMoveToTheHeap) {
    OutBytes out;
    const size_t sizes[] = {10, 511, 512, 513, 5000, 7, 600, 20000, 300, 4097};
    int round = 0;
    for (size_t n : sizes) {
        out.clear();
        std::string want;
        // Appended in pieces of every kind: single bytes, strings and room written in place.
        while (want.size() < n) {
            const char c = static_cast<char>('a' + (want.size() + static_cast<size_t>(round)) % 26);
            const size_t left = n - want.size();
            if (left % 3 == 0) {
                out.add(c);
                want += c;
            } else if (left % 3 == 1) {
                const std::string piece(std::min<size_t>(left, 37), c);
                out.add(piece);
                want += piece;
            } else {
                const size_t k = std::min<size_t>(left, 80);
                std::memset(out.room(k), c, k);
                out.used(k);
                want.append(k, c);
            }
        }
        EXPECT_EQ(out.view(), want) << "update of " << n << " bytes";
        ++round;
    }
}
