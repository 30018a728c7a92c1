// Terminal output: the terminal's strings, a pen for each attribute byte and a glyph for
// each code, and the screen model drawn through the screen writer, or a notice when the
// window is too small for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/device.h"
#include "platform/terminal/screen_writer.h"

namespace platform {

// The colours a terminal has, as its pens use them.
// kEight: bright text as bold of its dark colour; kSixteen: sixteen or 256, by number;
// kDirect: direct colour, the PC palette's own red, green and blue (none left to the
// terminal's palette). Never the terminal's
// default colours: light grey on black must look so on a light theme too.
enum class Colours : uint8_t { kNone, kEight, kSixteen, kDirect };
// The class of a terminal with `colors` colours (terminfo's colors, 0 for none) that
// takes colours as red, green and blue values (terminfo's RGB flag) or not.
Colours colours_of(int colors, bool rgb);
// The PC palette: DOS colour 0 to 15 as 0xRRGGBB.
extern const int32_t kDosRgb[16];
// How each attribute byte is drawn on a terminal with those colours.
void make_pens(Colours colours, Pen pens[256]);
// The pens of the same attributes on a screen whose bit 7 is a bright background.
void make_bright_background_pens(Colours colours, const Pen pens[256], Pen bright[256]);
// The strings of the terminal whose terminfo entry ncurses has set up, padding left out.
TerminalCaps caps_of_terminal();

class TerminalOutput {
public:
    // scrolling: the rows the program moves as one, which the writer may scroll.
    explicit TerminalOutput(RowBand scrolling) : scrolling_(scrolling) {}
    // Once ncurses has the terminal. utf8: the terminal shows UTF-8.
    void set_up(bool utf8);

    // The screen to show from now on, which draw() shows; it is read in place until
    // let_go(), so it must stay as it is until then.
    void keep(const Screen& screen);
    void let_go();
    bool has_screen() const { return have_model_; }
    // The too-small notice stands where the screen should be.
    bool notice_shown() const { return notice_shown_; }
    void draw();
    // What the terminal shows is unknown from now on (a resize, a stop).
    void forget();

private:
    // What a presentation reads comes first, the tables read only at setup last.
    bool have_model_ = false;         // a screen has been asked for
    bool bell_pending_ = false;       // it rings the bell, which no redraw rings again
    bool model_is_newer_ = false;     // model_ holds a screen newer than what the writer drew
    bool notice_shown_ = false;       // the too-small notice is what the terminal shows
    const Screen* latest_ = nullptr;  // the screen being presented, between keep() and let_go()
    // The terminal's size as ncurses last measured it, taken at setup and at each forget()
    // (every resize ends in one): ncurses's own variables lie on a page a key need not touch.
    int cols_ = 0, lines_ = 0;
    std::string bell_;  // the terminal's bell, empty when it has none
    RowBand scrolling_;
    ScreenWriter writer_;
    // What a redraw draws: the last screen presented, when a notice stood in its place
    // (model_is_newer_), else a copy of what the writer drew last, taken for the redraw.
    Screen model_{};
    wchar_t glyph_[256];    // what each code shows as
    Pen pens_[256];         // how each attribute byte is drawn
    Pen bright_pens_[256];  // the same when bit 7 is a bright background

    // Off the road of a key: [[gnu::cold]] keeps them out of the code every key runs.
    [[gnu::cold]] void draw_notice(bool bell);
    [[gnu::cold]] void write_with_bell(std::string_view drawn);
    void set_up_pens();
    void set_up_glyphs(bool utf8);
};

}  // namespace platform
