// The autoscroll: the chapter moves up one line per step at one of nine speeds until a
// key other than a speed digit is pressed.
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

// The length of one of the 10 waits between steps, for the digits 1 to 9.
constexpr int16_t kWaitMs[9] = {500, 250, 120, 60, 30, 15, 8, 4, 2};

bool is_speed(uint8_t u) { return u >= '1' && u <= '9'; }

}  // namespace

void AUTOMATIC() {
    // A key that arrives during a wait leaves the current digit in U, so the same speed is
    // set again and AUTO2 reads the key before its first step.
    while (is_speed(MENUMAKE.U)) {
        MAIN.AMOUNT = kWaitMs[MENUMAKE.U - '1'];
        AUTO2();
    }
    MENUMAKE.U = key::NONE;
}

void AUTO2() {
    while (!KEYPRESSED()) {
        // No test against LIMIT: the repaint holds DC at the chapter's last line.
        ++MAIN.DC;
        if (MAIN.DC > viewer::kSlideForwardAfter) {
            viewer::WAIT();
            viewer::GETMORE();
            viewer::MENUBAR();
        }
        music::PINK();
        viewer::DOSOMETHING();
        for (MENUMAKE.TEMP = 1; MENUMAKE.TEMP <= 10; ++MENUMAKE.TEMP) {
            DELAY(static_cast<unsigned>(MAIN.AMOUNT));
            if (KEYPRESSED()) return;
        }
    }
    MENUMAKE.U = upcase(READKEY());
    if (MENUMAKE.U == key::EXTENDED) MENUMAKE.U = upcase(READKEY());
}

}  // namespace viewer
