// Terminal output: colours and glyphs chosen from what the terminal can show, the screen
// model sent as the screen writer's one buffer per update.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncurses.h>

#include "platform/terminal/terminal_output.h"

#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/cp437.h"
#include "platform/terminal/terminal_bytes.h"

namespace platform {

namespace {

// DOS colour order (blue, green, cyan, red, ...) to the terminal's (red, green, yellow, blue, ...).
constexpr short kDosToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

const char kNotice[] = "Please make the terminal at least 80x25";

std::string named_cap(const char* name) {
    std::string v;
    append_named_cap(v, name);
    return v;
}

}  // namespace

TerminalCaps caps_of_terminal() {
    TerminalCaps caps;
    caps.cup = named_cap("cup");
    caps.home = named_cap("home");
    caps.cr = named_cap("cr");
    caps.clear = named_cap("clear");
    caps.el = named_cap("el");
    caps.sgr0 = named_cap("sgr0");
    caps.op = named_cap("op");
    caps.bold = named_cap("bold");
    caps.blink = named_cap("blink");
    caps.rev = named_cap("rev");
    caps.setaf = named_cap("setaf");
    caps.setab = named_cap("setab");
    caps.dl = named_cap("dl");
    caps.il = named_cap("il");
    caps.dl1 = named_cap("dl1");
    caps.il1 = named_cap("il1");
    caps.ech = named_cap("ech");
    caps.rmam = named_cap("rmam");
    caps.smam = named_cap("smam");
    caps.ich1 = named_cap("ich1");
    caps.ich = named_cap("ich");
    caps.bce = tigetflag("bce") > 0;
    return caps;
}

void TerminalOutput::set_up(bool utf8) {
    cols_ = COLS;
    lines_ = LINES;
    set_up_pens();
    set_up_glyphs(utf8);
    bell_ = named_cap("bel");
    writer_.set_up(caps_of_terminal(), pens_, glyph_, scrolling_, utf8);
    writer_.set_bright_background_pens(bright_pens_);
}

void TerminalOutput::set_up_pens() {
    const bool has = has_colors() && start_color() == OK;
    const Colours colours = colours_of(has ? COLORS : 0, tigetflag("RGB") > 0);
    make_pens(colours, pens_);
    make_bright_background_pens(colours, pens_, bright_pens_);
}

// Brown is dark yellow with its green halved, as the PC's display showed it.
const int32_t kDosRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                             0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace {

// The value a direct-colour terminal takes for the PC's colour rgb. Direct entries leave
// the lowest values to the palette (xterm's the first 8, 16 or 256), so black and blue
// would show as the theme's colours 0 and 170: below 256 a colour is sent with one step
// of green more, which no eye tells apart.
int32_t direct_value(int32_t rgb) { return rgb < 256 ? rgb | 0x100 : rgb; }

}  // namespace

Colours colours_of(int colors, bool rgb) {
    if (colors < 8) return Colours::kNone;
    if (rgb && colors > 256) return Colours::kDirect;
    return colors >= 16 ? Colours::kSixteen : Colours::kEight;
}

// The DOS colours explicitly where the terminal has colours, eight with bold for the
// bright ones; with none, reverse video for a coloured background.
void make_pens(Colours colours, Pen pens[256]) {
    for (int a = 0; a < 256; ++a) {
        const int fg = a & 15, bg = (a >> 4) & 7;
        Pen& p = pens[a];
        p = Pen{};
        p.blink = (a & 0x80) != 0;
        if (colours == Colours::kDirect) {
            p.fg = direct_value(kDosRgb[fg]);
            p.bg = direct_value(kDosRgb[bg]);
        } else if (colours == Colours::kSixteen) {
            p.fg = kDosToAnsi[fg & 7] + (fg & 8);
            p.bg = kDosToAnsi[bg];
        } else if (colours == Colours::kEight) {
            p.fg = kDosToAnsi[fg & 7];
            p.bg = kDosToAnsi[bg];
            p.bold = (fg & 8) != 0;
        } else {
            p.rev = bg != 0;
            p.bold = (fg & 8) != 0;
        }
    }
}

// With bit 7 a bright background: one of the bright colours where the terminal has
// sixteen, the dark one where it has eight, reverse video where it has none.
void make_bright_background_pens(Colours colours, const Pen pens[256], Pen bright[256]) {
    for (int a = 0; a < 256; ++a) {
        bright[a] = pens[a];
        bright[a].blink = false;
        if ((a & 0x80) == 0) continue;
        if (colours == Colours::kSixteen) bright[a].bg = kDosToAnsi[(a >> 4) & 7] + 8;
        if (colours == Colours::kDirect) bright[a].bg = direct_value(kDosRgb[((a >> 4) & 7) + 8]);
        if (colours == Colours::kNone) bright[a].rev = true;
    }
}

void TerminalOutput::set_up_glyphs(bool utf8) {
    for (int c = 0; c < 256; ++c) {
        char32_t u = cp437_to_unicode(static_cast<uint8_t>(c));
        // A glyph the terminal cannot show in one cell would shift the rest of the row.
        if (utf8 && wcwidth(static_cast<wchar_t>(u)) == 1)
            glyph_[c] = static_cast<wchar_t>(u);
        else
            glyph_[c] = static_cast<wchar_t>(cp437_to_ascii(static_cast<uint8_t>(c)));
    }
}

[[gnu::hot]] void TerminalOutput::keep(const Screen& screen) {
    latest_ = &screen;
    bell_pending_ = screen.bell;
    have_model_ = true;
}

[[gnu::hot]] void TerminalOutput::let_go() {
    if (latest_ && notice_shown_) {
        model_ = *latest_;  // not drawn: kept for when the window is big enough again
        model_is_newer_ = true;
    }
    latest_ = nullptr;
}

[[gnu::hot]] void TerminalOutput::draw() {
    // The screen being presented, or, for a redraw, the last one presented: the one the
    // writer drew last unless a notice stood in its place.
    const Screen* screen = latest_;
    if (!screen) {
        if (!model_is_newer_) model_ = writer_.shown();
        screen = &model_;
    }
    // The bell rings with the screen it came with, and only once: a redraw after a resize
    // does not ring it again.
    const bool bell = bell_pending_ && !bell_.empty();
    bell_pending_ = false;
    if (lines_ < kScreenH || cols_ < kScreenW) {
        draw_notice(bell);
        return;
    }
    notice_shown_ = false;
    model_is_newer_ = false;
    // One write for the whole update: the terminal (and whoever reads it) is woken once.
    const std::string_view drawn = writer_.update(*screen, cols_, lines_);
    if (!bell) {
        write_all(STDOUT_FILENO, drawn.data(), drawn.size());  // the usual update: no copy
        return;
    }
    write_with_bell(drawn);
}

// The too-small notice, in place of the screen; once shown, only a bell is written.
void TerminalOutput::draw_notice(bool bell) {
    std::string notice = bell ? bell_ : std::string();
    if (notice_shown_) {
        write_all(STDOUT_FILENO, notice.data(), notice.size());
        return;
    }
    append_named_cap(notice, "sgr0");
    append_named_cap(notice, "op");
    append_named_cap(notice, "clear");
    notice.append(kNotice, std::min<size_t>(sizeof kNotice - 1, static_cast<size_t>(cols_)));
    write_all(STDOUT_FILENO, notice.data(), notice.size());
    notice_shown_ = true;
    writer_.forget();
    writer_.attributes_reset();
}

void TerminalOutput::write_with_bell(std::string_view drawn) {
    std::string bytes(drawn);
    bytes += bell_;
    write_all(STDOUT_FILENO, bytes.data(), bytes.size());
}

void TerminalOutput::forget() {
    // What was shown may be clipped or moved: everything is sent again.
    cols_ = COLS;
    lines_ = LINES;
    writer_.forget();
    writer_.attributes_reset();
    notice_shown_ = false;
}

}  // namespace platform
