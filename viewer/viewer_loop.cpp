// The viewer's key loop: moves through the chapter, changes colours and the sound switch,
// and calls the commands.
#include "commands/commands.h"
#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "viewer/viewer.h"
#include "viewer/window/main_state.h"
#include "viewer/window/window.h"

namespace viewer {

using namespace platform;
using namespace text;
using menumake::MENUMAKE;
using viewer::MAIN;

namespace {

void wrap_colour(int16_t& c) {
    if (c > 15) c = 0;
    if (c < 0) c = 15;
}

}  // namespace

[[gnu::hot]] void DISPLAY() {
    if (MAIN.LIMIT < 24) {
        music::TWINKLE();
        viewer::DOSOMETHING();
    }
    if (MAIN.LIMIT > 23) {
        MAIN.DC = 24;
        music::TWINKLE();
        viewer::DOSOMETHING();
    }
    while (MENUMAKE.U != key::ESC) {
        MENUMAKE.U = upcase(READKEY());
        // The click comes before the key is handled, so switching the sound off still clicks.
        music::PINK();

        if (MENUMAKE.U == 'P') {
            commands::PRINTIT();
            MENUMAKE.U = key::NONE;
        }
        if (MENUMAKE.U == 'S') commands::SEARCH();
        if (MENUMAKE.U == 'Q') return;
        if (MENUMAKE.U == 'T') music::MUSIC.MUSICON = !music::MUSIC.MUSICON;
        // The WordStar keys become the cursor keys they stand for.
        if (MENUMAKE.U == key::CTRL_E) MENUMAKE.U = scan::UP;
        if (MENUMAKE.U == key::CTRL_X) MENUMAKE.U = scan::DOWN;  // the same code as P, whose test has passed
        if (MENUMAKE.U == key::CTRL_R) MENUMAKE.U = scan::PGUP;
        if (MENUMAKE.U == key::CTRL_K) {
            MENUMAKE.U = upcase(READKEY());
            if (MENUMAKE.U == key::CTRL_X || MENUMAKE.U == 'X') MENUMAKE.U = key::ESC;
        }
        if (MENUMAKE.U == key::CTRL_Q) {
            MENUMAKE.U = upcase(READKEY());
            if (MENUMAKE.U == key::CTRL_R || MENUMAKE.U == 'R') MENUMAKE.U = scan::HOME;
            if (MENUMAKE.U == key::CTRL_C || MENUMAKE.U == 'C') MENUMAKE.U = scan::END;
            if (MENUMAKE.U == key::CTRL_F || MENUMAKE.U == 'F') commands::SEARCH();
        }
        if (MENUMAKE.U == key::EXTENDED) {
            MENUMAKE.U = READKEY();  // scan codes are not upper-cased
            if (MENUMAKE.U == scan::F1) commands::HELP();
            if (MENUMAKE.U == scan::LEFT || MENUMAKE.U == scan::F3) --MENUMAKE.MAINBACK;
            if (MENUMAKE.U == scan::RIGHT || MENUMAKE.U == scan::F4) ++MENUMAKE.MAINBACK;
            if (MENUMAKE.U == scan::F5) --MENUMAKE.MAINTEXT;
            if (MENUMAKE.U == scan::F6) ++MENUMAKE.MAINTEXT;
            if (MENUMAKE.U == scan::F7) {
                --MENUMAKE.WINBACK;
                viewer::MENUBAR();
            }
            if (MENUMAKE.U == scan::F8) {
                ++MENUMAKE.WINBACK;
                viewer::MENUBAR();
            }
            if (MENUMAKE.U == scan::F9) {
                --MENUMAKE.WINTEXT;
                viewer::MENUBAR();
            }
            if (MENUMAKE.U == scan::F10) {
                ++MENUMAKE.WINTEXT;
                viewer::MENUBAR();
            }
        }
        wrap_colour(MENUMAKE.MAINTEXT);
        wrap_colour(MENUMAKE.MAINBACK);
        TEXTCOLOR(MENUMAKE.MAINTEXT);
        TEXTBACKGROUND(MENUMAKE.MAINBACK);

        // Letters whose codes equal scan codes act as those keys: H, I, G, O, J.
        if (MENUMAKE.U == scan::UP && MAIN.DC > 24) --MAIN.DC;
        if (MENUMAKE.U == scan::DOWN && MAIN.DC < MAIN.LIMIT) ++MAIN.DC;
        if (MENUMAKE.U == scan::PGDN) MAIN.DC = MAIN.DC + 23 > MAIN.LIMIT ? MAIN.LIMIT : MAIN.DC + 23;
        if (MENUMAKE.U == scan::PGUP) MAIN.DC = MAIN.DC > 47 ? MAIN.DC - 23 : 24;
        if (MENUMAKE.U == scan::HOME) {
            viewer::GETFIRST();
            MAIN.DC = 24;
        }
        if (MENUMAKE.U == scan::END) {
            // The walk's slides discard keys typed meanwhile and leave the last one in U.
            viewer::WAIT();
            viewer::walk_to_end();
            viewer::MENUBAR();
        }
        if (MENUMAKE.U >= '1' && MENUMAKE.U <= '9') AUTOMATIC();
        if (MENUMAKE.U == 'J') commands::HELP();

        viewer::DOSOMETHING();
        if (MAIN.DC > viewer::kSlideForwardAfter) {
            viewer::WAIT();
            viewer::GETMORE();
            viewer::MENUBAR();
        }
        if (MAIN.DC < viewer::kSlideBackBelow) {
            viewer::WAIT();
            viewer::GETLESS();
            viewer::MENUBAR();
        }
    }
}

}  // namespace viewer
