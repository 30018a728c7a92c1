// Direct colour: on a terminal whose terminfo says it takes red, green and blue (the RGB
// flag and 2^24 colours), every cell of the menu, a CP437 chapter, its help page and ANSI
// art, iCE colours among them, shows the DOS colour it shows on a terminal of sixteen,
// in the red, green and blue of the PC's palette, each sent as such: none left to the
// terminal's palette, which a theme may have changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ansi_sauce.h"
#include "pty_terminal.h"
#include "tests/support/publication.h"

namespace {

using e2e::PtyTerminal;
using e2e::TempDir;

// The PC's sixteen colours as its display showed them, brown with its green halved.
constexpr uint32_t kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Whether two colours differ by at most one step in each of red, green and blue: none
// that the eye tells apart.
bool near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int x = static_cast<int>(a >> shift & 0xFF), y = static_cast<int>(b >> shift & 0xFF);
        if (x - y > 1 || y - x > 1) return false;
    }
    return true;
}

// A direct-colour xterm as terminfo describes one: colours 0 to 7 by the palette's
// number, any other value its red, green and blue (SGR 38;2 and 48;2).
const char kDirectEntry[] =
    "xterm-rgb|xterm with direct colour,\n"
    "\tuse=xterm-256color, RGB, colors#0x1000000, pairs#0x10000,\n"
    "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m,\n"
    "\tsetab=\\E[%?%p1%{8}%<%t4%p1%d%e48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m,\n";

const std::string E = "\x1b[";

void publish(const TempDir& dir) {
    dir.add("zorp.loc", publication::index_text({{"Colours", "of the PC"},
                                                 "no sound",
                                                 "",
                                                 {"A chapter", "Art", "Ice"},
                                                 {"a.txt", "logo.ans", "ice.txt"},
                                                 "\r\n"}));
    std::string chapter;
    for (int n = 1; n <= 40; ++n) chapter += "Line " + std::to_string(n) + " \xB0\xB1\xB2\xDB \xC9\xCD\xBB\r\n";
    dir.add("a.txt", chapter);
    // Every foreground on black, every background, bold and blink.
    std::string art;
    for (int c = 0; c < 8; ++c) art += E + "0;3" + std::to_string(c) + "mdk" + E + "1;3" + std::to_string(c) + "mbr";
    art += "\r\n";
    for (int c = 0; c < 8; ++c) art += E + "0;37;4" + std::to_string(c) + "mbg" + E + "5mbl";
    art += E + "0m\r\n";
    dir.add("logo.ans", art);
    std::string ice;
    for (int c = 0; c < 8; ++c) ice += E + "0;30;5;4" + std::to_string(c) + "mic";
    dir.add("ice.txt", ice + E + "0m\x1a" + e2e::ansi_sauce(80, true));
}

// A screen's colours: for each cell its DOS colours on a terminal of sixteen, or its red,
// green and blue on a direct-colour one.
struct Colours {
    std::vector<int> fg, bg;
    std::vector<uint32_t> fg_rgb, bg_rgb;
    std::vector<bool> fg_direct, bg_direct, blink;
    std::string text;
};

Colours colours_of(const PtyTerminal& t) {
    Colours c;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            const PtyTerminal::Rgb rgb = t.rgb(col, row);
            c.fg.push_back(t.fg(col, row));
            c.bg.push_back(t.bg(col, row));
            c.fg_rgb.push_back(rgb.fg);
            c.bg_rgb.push_back(rgb.bg);
            c.fg_direct.push_back(rgb.fg_direct);
            c.bg_direct.push_back(rgb.bg_direct);
            c.blink.push_back(t.blink(col, row));
        }
    c.text = t.screen_text();
    return c;
}

// The same walk on a terminal: the menu, the chapter, its help page, the art, the iCE art.
std::vector<Colours> walk(const e2e::RunOptions& o) {
    std::vector<Colours> shots;
    PtyTerminal t(o);
    const auto shot = [&](const std::function<bool()>& shown) {
        EXPECT_TRUE(t.wait_until(shown)) << t.screen_text();
        t.settle();
        shots.push_back(colours_of(t));
    };
    const auto menu = [&] { return t.row(22).find("Use arrow keys") != std::string::npos; };
    shot(menu);
    t.send("\r");
    shot([&] { return t.row(1).find("Line 1 ") == 0 && t.row(25).find("<F1>") != std::string::npos; });
    t.key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
    shot([&] { return t.screen_text().find("HELP SCREEN") != std::string::npos; });
    t.send("x");
    t.key(VTERM_KEY_ESCAPE);
    shot(menu);
    t.key(VTERM_KEY_DOWN);
    t.send("\r");
    shot([&] { return t.row(1).find("dkbr") == 0; });
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(t.wait_until(menu)) << t.screen_text();
    t.key(VTERM_KEY_DOWN);  // the menu's bar stayed on the art
    t.send("\r");
    shot([&] { return t.row(1).find("icic") == 0; });
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(t.wait_until(menu)) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
    return shots;
}

TEST(DirectColour, EveryCellShowsItsDosColourInThePcsRedGreenAndBlue) {
    TempDir dir, terminfo;
    publish(dir);
    terminfo.add("xterm-rgb.src", kDirectEntry);
    const std::string compile = "tic -x -o '" + terminfo.path() + "' '" + terminfo.file("xterm-rgb.src") + "'";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;

    const std::vector<Colours> sixteen = walk(e2e::in_dir(dir, "xterm-256color"));
    e2e::RunOptions direct_run = e2e::in_dir(dir, "xterm-rgb");
    direct_run.env = {"TERMINFO=" + terminfo.path()};
    const std::vector<Colours> direct = walk(direct_run);
    ASSERT_EQ(direct.size(), sixteen.size());
    const char* const kScreens[] = {"the menu",       "the chapter", "the help page",
                                    "the menu again", "the art",     "the iCE art"};
    for (size_t k = 0; k < direct.size(); ++k) {
        SCOPED_TRACE(kScreens[k]);
        const Colours &want = sixteen[k], &got = direct[k];
        ASSERT_EQ(got.text, want.text);
        int faults = 0;
        for (size_t i = 0; i < got.fg.size() && faults < 5; ++i) {
            const std::string at = "column " + std::to_string(i % 80 + 1) + ", row " + std::to_string(i / 80 + 1);
            ASSERT_GE(want.fg[i], 0) << at;
            ASSERT_GE(want.bg[i], 0) << at;
            const bool same = near(got.fg_rgb[i], kPcRgb[want.fg[i]]) && near(got.bg_rgb[i], kPcRgb[want.bg[i]]) &&
                              got.fg_direct[i] && got.bg_direct[i] && got.blink[i] == want.blink[i];
            if (same) continue;
            ++faults;
            ADD_FAILURE() << at << ": DOS " << want.fg[i] << " on " << want.bg[i] << (want.blink[i] ? ", blinking" : "")
                          << ", shown as " << std::hex << got.fg_rgb[i] << (got.fg_direct[i] ? "" : " (palette)")
                          << " on " << got.bg_rgb[i] << (got.bg_direct[i] ? "" : " (palette)")
                          << (got.blink[i] ? ", blinking" : "");
        }
    }
}

}  // namespace
