// ANSI-art chapters in the viewer: small pieces of art, each showing one part of how a
// console with an ANSI driver draws (colours, cursor moves, wrapping, SAUCE's width and iCE
// colours, the end at Ctrl-Z and at the record), the picture's rows through the slides and
// End, the search and the print on them, and the files that stay text.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "menumake/menumake.h"
#include "platform/keys.h"
#include "shell/main_program.h"
#include "tests/support/publication.h"
#include "tests/support/screen_rows.h"
#include "tests/support/test_device.h"
#include "viewer/window/main_state.h"
#include "viewer/window/window.h"

using namespace testing_platform;
using platform::Key;
using platform::Screen;
namespace scan = platform::scan;

namespace {

const std::string E = "\x1b[";

// A SAUCE record as the format lays it out: "SAUCE00", title, author, group, date, the
// file's size, data and file type, four numbers, the comment count, the flags, a font name.
std::string sauce(uint8_t data_type, uint8_t file_type, uint16_t width, uint16_t height, uint8_t flags = 0,
                  uint8_t comments = 0) {
    std::string r = "SAUCE00";
    r += std::string("A title") + std::string(35 - 7, ' ');
    r += std::string(20, ' ') + std::string(20, ' ') + "20240101";
    r += std::string(4, '\0');
    r += static_cast<char>(data_type);
    r += static_cast<char>(file_type);
    r += static_cast<char>(width & 0xff), r += static_cast<char>(width >> 8);
    r += static_cast<char>(height & 0xff), r += static_cast<char>(height >> 8);
    r += std::string(4, '\0');
    r += static_cast<char>(comments);
    r += static_cast<char>(flags);
    r += std::string(22, '\0');
    EXPECT_EQ(r.size(), 128u);
    return r;
}
std::string ansi_sauce(uint16_t width, uint8_t flags = 0) { return sauce(1, 1, width, 25, flags); }

// DOS attributes: text colour, background, blink bit.
constexpr uint8_t attr(int fg, int bg, bool blink = false) {
    return static_cast<uint8_t>(fg | bg << 4 | (blink ? 0x80 : 0));
}
constexpr uint8_t kGrey = attr(7, 0);

struct Expect {
    int col, row;
    char ch;
    uint8_t attr;
};

// A publication whose one chapter is the file `name`, opened from the menu; then each
// batch of keys at a wait of its own. screens[0] is the chapter's first screen, screens[i]
// the one after batch i.
struct Shown {
    std::vector<Screen> screens;
    std::vector<std::string> jobs;  // what the printer was sent
};
// Keys typed when the virtual clock reaches a time, as a reader types them during an autoscroll.
using Timed = std::vector<std::pair<uint64_t, std::vector<Key>>>;
Shown show(const std::string& name, const std::string& bytes, const std::vector<std::vector<Key>>& batches = {},
           bool ansi_as_text = false, const Timed& timed = {}, const FileFaults& faults = {}) {
    TestDevice dev;
    dev.disk.faults = faults;
    for (const auto& [at, keys] : timed) dev.type_at(at, keys);
    dev.add_file("zorp.loc", publication::index_text({{"Art"}, "no sound", "", {"Picture"}, {name}}));
    dev.add_file(name, bytes);
    dev.type({ENTER});
    for (const auto& b : batches) dev.type(b);
    reset_system(dev);
    viewer::line_window.ansi_as_text = ansi_as_text;
    try {
        shell::main_program();
    } catch (const ScriptEnd&) {
    }
    Shown out;
    out.screens.assign(dev.waits.begin() + 1, dev.waits.end());
    out.jobs = dev.print.jobs;
    return out;
}

void expect_cells(const Screen& s, const std::vector<Expect>& cells, const std::string& what) {
    for (const Expect& e : cells) {
        const platform::Cell c = cell(s, e.col, e.row);
        EXPECT_EQ(c.ch, static_cast<uint8_t>(e.ch)) << what << " at " << e.col << "," << e.row;
        EXPECT_EQ(c.attr, e.attr) << what << " at " << e.col << "," << e.row << std::hex << " attr 0x" << int(c.attr);
    }
}

struct Piece {
    const char* what;
    std::string bytes;              // of a file named art.ans
    std::vector<std::string> rows;  // rows 1.. of the viewing area, trailing blanks dropped
    std::vector<Expect> cells;
};

TEST(AnsiArt, EachCodeDrawsAsTheConsoleDoes) {
    const std::vector<Piece> pieces = {
        {"colours: ANSI's order to the PC's, bold bright, blink, reverse, each off again",
         E + "31mR" + E + "1;32mG" + E + "0;44mB" + E + "5;33mY" + E + "7mV" + E + "27;25;22;39;49mD" + E + "mN",
         {"RGBYVDN"},
         {{1, 1, 'R', attr(4, 0)},
          {2, 1, 'G', attr(10, 0)},
          {3, 1, 'B', attr(7, 1)},
          {4, 1, 'Y', attr(6, 1, true)},
          {5, 1, 'V', attr(1, 6, true)},
          {6, 1, 'D', kGrey},
          {7, 1, 'N', kGrey},
          {8, 1, ' ', kGrey},
          {80, 1, ' ', kGrey}}},
        {"bold stays over a colour change, reset drops it",
         E + "1m" + E + "34mA" + E + "0;34mB",
         {"AB"},
         {{1, 1, 'A', attr(9, 0)}, {2, 1, 'B', attr(1, 0)}}},
        {"cursor left, right, down, up",
         "ABC" + E + "2Dx" + E + "3Cy" + E + "2Bz" + E + "Aw" + E + "0Cv",
         {"AxC  y", "       w v", "      z"},
         {{8, 2, 'w', kGrey}, {10, 2, 'v', kGrey}}},
        {"position (H and f, from 1; none is 1), save and restore",
         E + "3;5HP" + E + "f" + "Q" + E + "2;10fR" + E + "sST" + E + "uU" + E + ";3HV",
         {"Q V", "         RUT", "    P"},
         {}},
        {"erase in the row: to its end, to its start, all of it, in the current colours",
         "ABCDEF" + E + "3D" + E + "K\r\n" + "ABCDEF" + E + "3D" + E + "44m" + E + "1K\r\n" + "ABCDEF" + E + "2K" + "x",
         {"ABC", "    EF", "      x"},
         {{1, 2, ' ', attr(7, 1)}, {4, 2, ' ', attr(7, 1)}, {5, 2, 'E', kGrey}, {80, 3, ' ', attr(7, 1)}}},
        {"erase the screen: 2J clears every row and takes the cursor home; 0J from the cursor on",
         "row one\r\nrow two\r\nrow three" + E + "2JN\r\n\r\nlast" + E + "1;3H" + E + "J",
         {"N", "", ""},
         {}},
        {"CR, LF and bare LF: a new row, from its start", "one\r\ntwo\nthree\rT", {"one", "two", "Three"}, {}},
        {"wrapping at 80, at once when the last column is written",
         std::string(85, 'x') + "\r\n" + std::string(80, 'y') + "\r\nz",
         {std::string(80, 'x'), "xxxxx", std::string(80, 'y'), "", "z"},
         {}},
        {"huge counts are bounded: the cursor stops at the right edge",
         E + "99999999999999999999C" + "X" + E + "99999999D" + E + "999999999AY",
         {"Y" + std::string(78, ' ') + "X"},
         {{80, 1, 'X', kGrey}}},
        {"unknown, private and malformed sequences are skipped whole; their bytes are not drawn",
         "A" + E + "12;?mB" + E + "?7hC" + E + "38;5;196mD" + E + "6nE" + E + "1:2mF" + "\x1b(BG" + E + " qH" + E +
             "1\r\nI",
         {"ABCDEFGH", "I"},
         {{4, 1, 'D', kGrey}, {6, 1, 'F', kGrey}}},
        {"control bytes other than CR, LF, ESC and Ctrl-Z are characters",
         "a\tb\x07"
         "c\x08"
         "d\x01",
         {"a\tb\x07"
          "c\x08"
          "d\x01"},
         {{2, 1, '\t', kGrey}, {4, 1, '\x07', kGrey}}},
        {"Ctrl-Z ends the art; the SAUCE record after it is never drawn",
         E + "32mAB\x1a" + "CD\r\nEF" + ansi_sauce(80),
         {"AB", ""},
         {{1, 1, 'A', attr(2, 0)}}},
        {"a record with no Ctrl-Z before it, and its comment block, are not drawn either",
         "AB\r\nCD" + std::string("COMNT") + std::string(64, 'c') + sauce(1, 1, 80, 2, 0, 1),
         {"AB", "CD", ""},
         {}},
    };
    for (const Piece& p : pieces) {
        SCOPED_TRACE(p.what);
        const Screen s = show("art.ans", p.bytes).screens.at(0);
        for (size_t r = 0; r < p.rows.size(); ++r)
            EXPECT_EQ(row_text(s, static_cast<int>(r) + 1), padded(p.rows[r])) << "row " << r + 1;
        expect_cells(s, p.cells, p.what);
    }
}

TEST(AnsiArt, SauceWidthWrapsTheArtAndWiderArtIsCutAt80) {
    struct Case {
        uint16_t width;
        int chars;
        std::vector<std::string> rows;
    };
    std::string digits;
    for (int i = 0; i < 20; ++i) digits += "0123456789";
    const std::vector<Case> cases = {
        {40, 50, {digits.substr(0, 40), digits.substr(40, 10)}},
        {0, 85, {digits.substr(0, 80), digits.substr(80, 5)}},  // no width given: 80
        {160, 170, {digits.substr(0, 80), digits.substr(160, 10)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // A .txt name: the record alone makes it art.
        const Screen s = show("wide.txt", digits.substr(0, static_cast<size_t>(c.chars)) + "\x1a" + ansi_sauce(c.width))
                             .screens.at(0);
        for (size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(row_text(s, static_cast<int>(r) + 1), padded(c.rows[r])) << "row " << r + 1;
        EXPECT_EQ(row_text(s, static_cast<int>(c.rows.size()) + 1), padded(""));
    }
}

TEST(AnsiArt, IceColoursGiveBrightBackgroundsWhileTheArtIsShown) {
    const Shown ice = show("ice.ans", E + "5;41mB" + E + "25mD\x1a" + ansi_sauce(80, 1), {{ESC}});
    const Screen& art = ice.screens.at(0);
    EXPECT_TRUE(art.bright_backgrounds);
    // The attribute is the console's: bit 7 with the background, which the screen reads as bright.
    expect_cells(art, {{1, 1, 'B', attr(7, 4, true)}, {2, 1, 'D', attr(7, 4)}}, "ice");
    EXPECT_FALSE(ice.screens.at(1).bright_backgrounds) << "the menu blinks again";
    EXPECT_NE(row_text(ice.screens.at(1), 22).find("arrow keys"), std::string::npos) << "the menu";

    // Without the flag the same bytes blink.
    const Screen blink = show("blink.ans", E + "5;41mB\x1a" + ansi_sauce(80, 0)).screens.at(0);
    EXPECT_FALSE(blink.bright_backgrounds);
    expect_cells(blink, {{1, 1, 'B', attr(7, 4, true)}}, "blink");
}

// Files that are not ANSI art show their codes as glyphs, as always: the escape byte is
// the arrow of CP437 27.
TEST(AnsiArt, TextChaptersAndArtShownAsTextKeepTheirCodesAsGlyphs) {
    struct Case {
        const char* what;
        std::string name, bytes;
        bool as_text_option;
    };
    const std::string coloured = E + "31mRed" + E + "0m";
    const std::vector<Case> cases = {
        {"a .txt chapter holding ESC [", "notes.txt", coloured, false},
        {"a record of another kind (character art, ASCII)", "plain.txt", coloured + "\x1a" + sauce(1, 0, 80, 1), false},
        {"a record of another data type (bitmap)", "pic.txt", coloured + "\x1a" + sauce(2, 1, 80, 1), false},
        {"--ansi never", "art.ans", coloured, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Screen s = show(c.name, c.bytes, {}, c.as_text_option).screens.at(0);
        EXPECT_EQ(row_text(s, 1, 1, 10), "\x1b[31mRed\x1b[");
        EXPECT_EQ(s.cells[0][0].attr, s.cells[0][1].attr) << "all in the chapter's colours";
        EXPECT_NE(s.cells[0][0].attr, kGrey);
    }
}

TEST(AnsiArt, AnArtNameInAnyLetterCaseIsArt) {
    for (const char* name : {"LOGO.ANS", "logo.Ans"}) {
        SCOPED_TRACE(name);
        expect_cells(show(name, E + "33mgold").screens.at(0), {{1, 1, 'g', attr(6, 0)}}, name);
    }
}

// Rows "Row N" in a colour of their own, so that every screen tells which rows it shows.
std::string coloured_rows(int count) {
    std::string art;
    for (int n = 1; n <= count; ++n)
        art += E + std::to_string(30 + n % 8) + ";" + std::to_string(40 + (n / 8) % 8) + "mRow " + std::to_string(n) +
               E + "0m\r\n";
    return art;
}
uint8_t row_attr(int n) {
    constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return attr(kPc[n % 8], kPc[(n / 8) % 8]);
}
TEST(AnsiArt, RowsPageSlideAndEndAsLinesInTheirOwnColours) {
    // 1000 rows: the window slides forward and back through the picture. The same rows as
    // a text chapter are the oracle for which rows each screen shows.
    std::vector<std::vector<Key>> keys = {{ext(scan::END)}};
    for (int i = 0; i < 30; ++i) keys.push_back({ext(scan::PGUP)});
    keys.push_back({ext(scan::HOME)});
    for (int i = 0; i < 50; ++i) keys.push_back({ext(i % 5 == 4 ? scan::UP : scan::PGDN)});
    std::string text;
    for (int n = 1; n <= 1000; ++n) text += "Row " + std::to_string(n) + "\r\n";
    const Shown art = show("tall.ans", coloured_rows(1000), keys);
    const Shown plain = show("tall.txt", text, keys);
    ASSERT_EQ(art.screens.size(), keys.size() + 1);
    ASSERT_EQ(plain.screens.size(), art.screens.size());
    for (size_t i = 0; i < art.screens.size(); ++i) {
        SCOPED_TRACE("screen " + std::to_string(i));
        for (int r = 1; r <= 24; ++r) {
            const std::string want = row_text(plain.screens[i], r);
            ASSERT_EQ(row_text(art.screens[i], r), want) << "row " << r;
            const int n = std::stoi(want.substr(4));
            EXPECT_EQ(cell(art.screens[i], 1, r).attr, row_attr(n)) << "row " << r;
            EXPECT_EQ(cell(art.screens[i], 40, r).attr, kGrey) << "row " << r;
        }
    }
    EXPECT_EQ(row_text(art.screens[1], 24), padded("Row 1000"));
}

TEST(AnsiArt, AutoscrollRunsThroughTheRowsAsThroughLines) {
    // At speed 9 a step every 43 ms: 20 s take the window through its forward slides.
    const std::vector<std::vector<Key>> keys = {{ch('9')}};
    const Timed stop = {{20000, {ch('x')}}};
    std::string text;
    for (int n = 1; n <= 1000; ++n) text += "Row " + std::to_string(n) + "\r\n";
    const Shown art = show("tall.ans", coloured_rows(1000), keys, false, stop);
    const Shown plain = show("tall.txt", text, keys, false, stop);
    ASSERT_EQ(art.screens.size(), plain.screens.size());
    const Screen& a = art.screens.back();
    const Screen& t = plain.screens.back();
    const int bottom = std::stoi(row_text(t, 24).substr(4));
    EXPECT_GT(bottom, 400) << "the autoscroll passed a slide";
    for (int r = 1; r <= 24; ++r) {
        ASSERT_EQ(row_text(a, r), row_text(t, r)) << "row " << r;
        EXPECT_EQ(cell(a, 1, r).attr, row_attr(std::stoi(row_text(t, r).substr(4)))) << "row " << r;
    }
}

// The art is read whole at open: short reads change nothing, a read that fails keeps the
// rows read before it, and the chapter's end at the file's cut is the picture's end.
TEST(AnsiArt, ReadFaultsGiveThePictureOfWhatWasRead) {
    const std::string art = coloured_rows(60);
    const Screen whole = show("faults.ans", art).screens.at(0);
    FileFaults shorter;
    shorter.only = "faults.ans";
    shorter.short_reads = 7;
    const Screen short_reads = show("faults.ans", art, {}, false, {}, shorter).screens.at(0);
    for (int r = 1; r <= 24; ++r) {
        EXPECT_EQ(row_text(short_reads, r), row_text(whole, r)) << "row " << r;
        EXPECT_EQ(cell(short_reads, 1, r).attr, cell(whole, 1, r).attr) << "row " << r;
    }
    // Reading stops at the start of row 11: the picture holds rows 1 to 10.
    FileFaults cut;
    cut.only = "faults.ans";
    cut.error_at_byte = static_cast<int64_t>(art.find("Row 11") - 8);
    const Shown failed = show("faults.ans", art, {{ext(scan::END)}}, false, {}, cut);
    EXPECT_EQ(row_text(failed.screens.at(0), 10), padded("Row 10"));
    EXPECT_EQ(cell(failed.screens.at(0), 1, 10).attr, row_attr(10));
    EXPECT_EQ(row_text(failed.screens.at(0), 11), padded(""));
    EXPECT_EQ(row_text(failed.screens.at(1), 10), padded("Row 10")) << "End stays at the last row read";
}

TEST(AnsiArt, ColourKeysChangeTheChapterColoursButNotTheArts) {
    const Shown shown = show("short.ans", E + "36mcyan" + E + "m\r\nplain", {{ext(scan::F5)}});
    const Screen& s = shown.screens.at(1);
    expect_cells(s, {{1, 1, 'c', attr(3, 0)}, {1, 2, 'p', kGrey}, {10, 2, ' ', kGrey}}, "art");
    // Below the art the viewing area is in the chapter's colours, which the key changed.
    EXPECT_EQ(cell(s, 1, 5).attr & 0x0f, menumake::MENUMAKE.MAINTEXT);
    EXPECT_EQ(bg(cell(s, 1, 5)), menumake::MENUMAKE.MAINBACK & 7);
    EXPECT_NE(cell(shown.screens.at(0), 1, 5).attr, cell(s, 1, 5).attr);
}

TEST(AnsiArt, SearchFindsTheArtsCharactersAndShowsTheMatchReversed) {
    std::string art = coloured_rows(40);
    art += E + "1;31mThe " + E + "33mDragon" + E + "0m lair\r\n" + coloured_rows(5);
    std::vector<Key> typed;
    for (char c : std::string("dragon")) typed.push_back(ch(c));
    const Shown shown = show("lair.ans", art, {{ch('S')}, typed, {ENTER}, {ch('x')}});
    // The match screen: ten rows before the match in their colours, the match reversed in
    // the chapter's colours, the rows after it.
    const Screen* match = nullptr;
    for (const Screen& s : shown.screens)
        if (row_text(s, 25).find("continue search") != std::string::npos) match = &s;
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(row_text(*match, 10), padded("Row 40"));
    EXPECT_EQ(cell(*match, 1, 10).attr, row_attr(40));
    EXPECT_EQ(row_text(*match, 11), padded("The Dragon lair"));
    const uint8_t reversed =
        static_cast<uint8_t>((menumake::MENUMAKE.MAINBACK & 15) | (menumake::MENUMAKE.MAINTEXT & 7) << 4);
    for (int col = 1; col <= 15; ++col) EXPECT_EQ(cell(*match, col, 11).attr, reversed) << col;
    EXPECT_EQ(row_text(*match, 12), padded("Row 1"));
    EXPECT_EQ(cell(*match, 1, 12).attr, row_attr(1));
}

TEST(AnsiArt, PrintSendsTheRowsCharactersCutAt70) {
    const Shown shown = show("print.ans",
                             E + "1;31m" + std::string(80, '#') + "short" + E + "0m\r\n" + E + "5Cin" + E +
                                 "44m blue\r\n\r\nend\x1a" + ansi_sauce(80),
                             {{ch('P')}, {ch('Y')}});
    ASSERT_EQ(shown.jobs.size(), 1u);
    EXPECT_EQ(shown.jobs[0], std::string(70, '#') + "\r\nshort\r\n     in blue\r\n\r\nend\r\n");
}

TEST(AnsiArt, EndShowsTheLastRowOfALongPicture) {
    // Cursor moves far down leave blank rows; the last row drawn is the chapter's last line.
    const Shown shown = show("deep.ans", "top" + E + "5000Bbottom", {{ext(scan::END)}});
    EXPECT_EQ(row_text(shown.screens.at(1), 24), padded("   bottom"));
    EXPECT_EQ(row_text(shown.screens.at(1), 23), padded(""));
    EXPECT_EQ(viewer::MAIN.DC, 5001 - viewer::MAIN.FILECOUNT + 400);
}

// A large piece (drawn while it is shown) opened from the menu, its first screen caught
// as it is presented: the first presentation whose row 1 reads `first_row`.
struct LargeOpening {
    std::vector<Screen> waits;  // the screens at the waits after the chapter's opening
    Screen first{};             // the first screen of the picture
    bool first_seen = false;
    uint64_t read_at_first = 0;  // the piece's bytes read when it was shown
    uint64_t read = 0;           // and in all
};
LargeOpening open_large(const std::string& bytes, const std::string& first_row, const std::vector<Key>& typed_at_first,
                        const std::vector<std::vector<Key>>& batches = {}, FileFaults faults = {}) {
    TestDevice dev;
    faults.only = "large.ans";
    dev.disk.faults = faults;
    dev.add_file("zorp.loc", publication::index_text({{"Art"}, "no sound", "", {"Picture"}, {"large.ans"}}));
    dev.add_file("large.ans", bytes);
    LargeOpening out;
    dev.on_present = [&](TestDevice& d, const Screen& s) {
        if (out.first_seen || row_text(s, 1) != padded(first_row)) return;
        out.first_seen = true;
        out.first = s;
        out.read_at_first = d.disk.log().bytes;
        // A key typed while the rest is drawn.
        if (!typed_at_first.empty()) d.type_at(d.clock_ms, typed_at_first);
    };
    dev.type({ENTER});
    for (const auto& b : batches) dev.type(b);
    reset_system(dev);
    try {
        shell::main_program();
    } catch (const ScriptEnd&) {
    }
    out.waits.assign(dev.waits.begin() + 1, dev.waits.end());
    out.read = dev.disk.log().bytes;
    return out;
}

void expect_rows(const Screen& s, int first_row, int from_n, const std::string& what) {
    for (int r = first_row; r <= 24; ++r) {
        const int n = from_n + r - first_row;
        EXPECT_EQ(row_text(s, r), padded("Row " + std::to_string(n))) << what << ", row " << r;
        EXPECT_EQ(cell(s, 1, r).attr, row_attr(n)) << what << ", row " << r;
    }
}

TEST(AnsiArt, ALargePieceShowsItsFirstScreenFromItsFirstPieceAndIsWholeBeforeAKeyActs) {
    // 15,000 rows, about 350 KB: larger than a piece drawn whole before it is shown. Its
    // last codes go home and draw over row 1, as an animation's later frame does.
    const std::string rows = coloured_rows(15000);
    ASSERT_GT(rows.size(), 256u * 1024);
    const std::string art = rows + E + "H" + E + "1;33mTOP";
    const uint8_t kTop = attr(14, 0);

    const LargeOpening plain = open_large(art, "Row 1", {}, {{ext(scan::END)}});
    ASSERT_TRUE(plain.first_seen);
    // The first screen: the rows of the file's first piece, under the loading message.
    expect_rows(plain.first, 1, 1, "first screen");
    EXPECT_EQ(row_text(plain.first, 25), padded(publication::kLoadingText));
    // Read so far: the last 128 bytes, looked at for a record, and the first piece.
    EXPECT_EQ(plain.read_at_first, 128u + 16 * 1024) << "shown before the rest was read";
    EXPECT_EQ(plain.read, 128u + art.size());
    // With no key, the first wait shows the whole picture: row 1 as the last codes left it.
    ASSERT_EQ(plain.waits.size(), 2u);
    EXPECT_EQ(row_text(plain.waits[0], 1), padded("TOP 1"));
    expect_cells(plain.waits[0], {{1, 1, 'T', kTop}, {3, 1, 'P', kTop}, {4, 1, ' ', row_attr(1)}}, "repainted");
    expect_rows(plain.waits[0], 2, 2, "whole picture");
    EXPECT_EQ(row_text(plain.waits[0], 25).find("Loading"), std::string::npos);
    expect_rows(plain.waits[1], 1, 15000 - 23, "after End");

    // End typed while the rest is drawn acts on the whole picture: its last rows.
    const LargeOpening typed = open_large(art, "Row 1", {ext(scan::END)});
    ASSERT_TRUE(typed.first_seen);
    EXPECT_EQ(typed.read, 128u + art.size());
    ASSERT_EQ(typed.waits.size(), 1u);
    expect_rows(typed.waits[0], 1, 15000 - 23, "End typed at the first screen");

    // A read that fails in the rest: the picture of what was read, shown at the first wait.
    FileFaults cut;
    cut.error_at_byte = static_cast<int64_t>(rows.find("Row 9000") - 8);
    const LargeOpening failed = open_large(art, "Row 1", {}, {{ext(scan::END)}}, cut);
    ASSERT_TRUE(failed.first_seen);
    ASSERT_EQ(failed.waits.size(), 2u);
    expect_rows(failed.waits[0], 1, 1, "failed read");
    expect_rows(failed.waits[1], 1, 8999 - 23, "End after a failed read");
}

}  // namespace
