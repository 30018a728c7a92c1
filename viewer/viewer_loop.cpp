// The chapter viewer proper: the repaint of the viewing area from the line window and the
// key loop that moves through the chapter, changes colours and calls the commands.
#include <algorithm>

#include "commands/commands.h"
#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "shell/state.h"
#include "viewer/viewer.h"
#include "viewer/viewer_internal.h"

namespace viewer {

using namespace platform;
using menumake::MENUMAKE;
using shell::MAIN;

namespace {

// The codes the console acts on instead of placing them in a cell.
bool moves_cursor_only(uint8_t c) { return c == 7 || c == 8 || c == 10 || c == 13; }

void wrap_colour(int16_t& c) {
    if (c > 15) c = 0;
    if (c < 0) c = 15;
}

}  // namespace

void put_line(const ShortString<80>& line) {
    write_text(line.view());
    // A character placed in the last column has already taken the cursor to the next row.
    const bool filled_row = !line.empty() && !moves_cursor_only(static_cast<uint8_t>(line.at(line.length()))) &&
                            where_x() == 1;
    if (!filled_row) write_line();
}

void put_last_line(const ShortString<80>& line) {
    if (line.empty()) return;
    const int n = line.length();
    write_text(line.view().substr(0, static_cast<size_t>(n - 1)));
    const uint8_t last = static_cast<uint8_t>(line.at(n));
    const bool bottom_right = where_x() == WINDMAX().x - WINDMIN().x + 1 && WHEREY() == WINDMAX().y - WINDMIN().y + 1;
    // Writing the bottom-right cell would scroll the picture up and leave row 24 empty.
    if (bottom_right && !moves_cursor_only(last)) {
        write_last_cell(last);
    } else {
        write_text(last);
    }
}

void DOSOMETHING() {
    auto& M = MAIN;
    CLRSCR();
    if (M.DC > M.LIMIT) M.DC = M.LIMIT;
    // The last slot is the last there is, whatever a caller left in DC.
    const int64_t bottom = std::min<int64_t>(M.DC, kSlots);
    if (bottom < 1) return;
    for (int64_t k = std::max<int64_t>(bottom - 23, 1); k < bottom; ++k) put_line(M.THING[k]);
    put_last_line(M.THING[bottom]);
}

void DISPLAY() {
    auto& M = MAIN;
    auto& K = MENUMAKE;
    if (M.LIMIT < 24) {
        music::TWINKLE();
        DOSOMETHING();
    }
    if (M.LIMIT > 23) {
        M.DC = 24;
        music::TWINKLE();
        DOSOMETHING();
    }
    while (K.U != key::ESC) {
        K.U = upcase(READKEY());
        // The click comes before the key is handled, so switching the sound off still clicks.
        music::PINK();

        if (K.U == 'P') {
            commands::PRINTIT();
            K.U = key::NONE;
        }
        if (K.U == 'S') commands::SEARCH();
        if (K.U == 'Q') return;
        if (K.U == 'T') music::MUSIC.MUSICON = !music::MUSIC.MUSICON;
        // The WordStar keys become the cursor keys they stand for.
        if (K.U == key::CTRL_E) K.U = scan::UP;
        if (K.U == key::CTRL_X) K.U = scan::DOWN;  // the same code as P, whose test has passed
        if (K.U == key::CTRL_R) K.U = scan::PGUP;
        if (K.U == key::CTRL_K) {
            K.U = upcase(READKEY());
            if (K.U == key::CTRL_X || K.U == 'X') K.U = key::ESC;
        }
        if (K.U == key::CTRL_Q) {
            K.U = upcase(READKEY());
            if (K.U == key::CTRL_R || K.U == 'R') K.U = scan::HOME;
            if (K.U == key::CTRL_C || K.U == 'C') K.U = scan::END;
            if (K.U == key::CTRL_F || K.U == 'F') commands::SEARCH();
        }
        if (K.U == key::EXTENDED) {
            K.U = READKEY();  // scan codes are not upper-cased
            if (K.U == scan::F1) commands::HELP();
            if (K.U == scan::LEFT || K.U == scan::F3) --K.MAINBACK;
            if (K.U == scan::RIGHT || K.U == scan::F4) ++K.MAINBACK;
            if (K.U == scan::F5) --K.MAINTEXT;
            if (K.U == scan::F6) ++K.MAINTEXT;
            if (K.U == scan::F7) {
                --K.WINBACK;
                MENUBAR();
            }
            if (K.U == scan::F8) {
                ++K.WINBACK;
                MENUBAR();
            }
            if (K.U == scan::F9) {
                --K.WINTEXT;
                MENUBAR();
            }
            if (K.U == scan::F10) {
                ++K.WINTEXT;
                MENUBAR();
            }
        }
        wrap_colour(K.MAINTEXT);
        wrap_colour(K.MAINBACK);
        TEXTCOLOR(K.MAINTEXT);
        TEXTBACKGROUND(K.MAINBACK);

        // Letters whose codes equal scan codes act as those keys: H, I, G, O, J.
        if (K.U == scan::UP && M.DC > 24) --M.DC;
        if (K.U == scan::DOWN && M.DC < M.LIMIT) ++M.DC;
        if (K.U == scan::PGDN) M.DC = M.DC + 23 > M.LIMIT ? M.LIMIT : M.DC + 23;
        if (K.U == scan::PGUP) M.DC = M.DC > 47 ? M.DC - 23 : 24;
        if (K.U == scan::HOME) {
            GETFIRST();
            M.DC = 24;
        }
        if (K.U == scan::END) {
            WAIT();
            {
                // The window slides each time DC passes kSlideForwardAfter; the slides discard
                // keys typed meanwhile and leave the last one in U. Up to there no slot
                // needs a visit of its own, so DC goes to the first slot past it at once.
                EndWalk walk;
                while (M.DC < M.LIMIT) {
                    M.DC = std::min(M.LIMIT, std::max<int64_t>(M.DC + 1, kSlideForwardAfter + 1));
                    if (M.DC > kSlideForwardAfter) GETMORE();
                }
            }
            MENUBAR();
        }
        if (K.U >= '1' && K.U <= '9') AUTOMATIC();
        if (K.U == 'J') commands::HELP();

        DOSOMETHING();
        if (M.DC > kSlideForwardAfter) {
            WAIT();
            GETMORE();
            MENUBAR();
        }
        if (M.DC < kSlideBackBelow) {
            WAIT();
            GETLESS();
            MENUBAR();
        }
    }
}

}  // namespace viewer
