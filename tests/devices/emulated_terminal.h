// A terminal emulated cell by cell: libvterm parses the bytes and keeps the cursor, the pen
// and the modes, and the cells are kept here, so that the terminal can be one that erases in
// the default colours (no background-colour erase) or that does not know ANSI's cursor
// move, which libvterm's own screen never is; and a character written in the last cell
// while automatic margins are on, which scrolls a terminal without the newline glitch
// (libvterm has it), is taken for a fault.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/screen_writer.h"

namespace testing_platform {

// The ANSI colour number of each of the eight DOS colours.
constexpr int kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The capabilities of an xterm, as the writer takes them from terminfo.
platform::TerminalCaps xterm_caps();

class EmulatedTerminal {
public:
    // What one cell shows: its character (0 where erased) and the pen it was drawn or
    // erased in.
    struct Shown {
        uint32_t ch = 0;
        VTermColor fg{}, bg{};
        bool bold = false, blink = false, reverse = false;
    };
    struct Kind {
        bool bce = true;      // erasing fills with the current background, else the default
        bool csi_cup = true;  // it moves the cursor by ESC [ row ; column H (else that is a fault)
    };

    EmulatedTerminal(int rows, int cols, Kind kind);
    ~EmulatedTerminal();
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

    void write(std::string_view bytes);
    const Shown& at(int row, int col) const { return cells_[static_cast<size_t>(row * cols_ + col)]; }
    VTermPos cursor() const;
    // The first thing written that this terminal would have got wrong; empty if none.
    const std::string& fault() const { return fault_; }

private:
    int rows_, cols_;
    Kind kind_;
    VTerm* vt_;
    VTermState* state_;
    std::vector<Shown> cells_;
    std::string fault_;
    bool margins_ = true;  // automatic margins are on

    Shown& cell(int row, int col) { return cells_[static_cast<size_t>(row * cols_ + col)]; }
    Shown pen() const;
    void check_sequences(std::string_view bytes);
    static int put_glyph(VTermGlyphInfo* info, VTermPos pos, void* user);
    static int move_rect(VTermRect dest, VTermRect src, void* user);
    static int erase(VTermRect rect, int selective, void* user);
};

// Moves the viewing area (the screen's first 24 rows) up or down by k rows, as a scroll of
// the random screens the writer's tests draw; each row it uncovers is made by fill(y).
template <class Fill>
void shift_viewing_area(platform::Screen& s, int k, bool up, Fill&& fill) {
    const size_t moved = sizeof s.cells[0] * static_cast<size_t>(24 - k);
    if (up) {
        std::memmove(s.cells[0], s.cells[k], moved);
        for (int y = 24 - k; y < 24; ++y) fill(y);
    } else {
        std::memmove(s.cells[k], s.cells[0], moved);
        for (int y = 0; y < k; ++y) fill(y);
    }
}

}  // namespace testing_platform
