// The viewer's key loop: moves through the chapter, changes colours and the sound switch,
// and calls the commands.
#include "chapter/chapter.h"
#include "commands/commands.h"
#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "shell/main_state.h"
#include "viewer/viewer.h"

namespace viewer {

using namespace platform;
using menumake::MENUMAKE;
using shell::MAIN;

namespace {

void wrap_colour(int16_t& c) {
    if (c > 15) c = 0;
    if (c < 0) c = 15;
}

}  // namespace

void DISPLAY() {
    auto& M = MAIN;
    auto& K = MENUMAKE;
    if (M.LIMIT < 24) {
        music::TWINKLE();
        chapter::DOSOMETHING();
    }
    if (M.LIMIT > 23) {
        M.DC = 24;
        music::TWINKLE();
        chapter::DOSOMETHING();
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
                chapter::MENUBAR();
            }
            if (K.U == scan::F8) {
                ++K.WINBACK;
                chapter::MENUBAR();
            }
            if (K.U == scan::F9) {
                --K.WINTEXT;
                chapter::MENUBAR();
            }
            if (K.U == scan::F10) {
                ++K.WINTEXT;
                chapter::MENUBAR();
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
            chapter::GETFIRST();
            M.DC = 24;
        }
        if (K.U == scan::END) {
            // The walk's slides discard keys typed meanwhile and leave the last one in U.
            chapter::WAIT();
            chapter::walk_to_end();
            chapter::MENUBAR();
        }
        if (K.U >= '1' && K.U <= '9') AUTOMATIC();
        if (K.U == 'J') commands::HELP();

        chapter::DOSOMETHING();
        if (M.DC > chapter::kSlideForwardAfter) {
            chapter::WAIT();
            chapter::GETMORE();
            chapter::MENUBAR();
        }
        if (M.DC < chapter::kSlideBackBelow) {
            chapter::WAIT();
            chapter::GETLESS();
            chapter::MENUBAR();
        }
    }
}

}  // namespace viewer
