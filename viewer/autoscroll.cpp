// The autoscroll: the chapter moves up one line per step at one of nine speeds until a
// key other than a speed digit is pressed.
#include "chapter/chapter.h"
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

// The length of one of the 10 waits between steps, for the digits 1 to 9.
constexpr int16_t kWaitMs[9] = {500, 250, 120, 60, 30, 15, 8, 4, 2};

bool is_speed(uint8_t u) { return u >= '1' && u <= '9'; }

}  // namespace

void AUTOMATIC() {
    auto& K = MENUMAKE;
    // A key that arrives during a wait leaves the current digit in U, so the same speed is
    // set again and AUTO2 reads the key before its first step.
    while (is_speed(K.U)) {
        MAIN.AMOUNT = kWaitMs[K.U - '1'];
        AUTO2();
    }
    K.U = key::NONE;
}

void AUTO2() {
    auto& M = MAIN;
    auto& K = MENUMAKE;
    while (!KEYPRESSED()) {
        // No test against LIMIT: the repaint holds DC at the chapter's last line.
        ++M.DC;
        if (M.DC > chapter::kSlideForwardAfter) {
            chapter::WAIT();
            chapter::GETMORE();
            chapter::MENUBAR();
        }
        music::PINK();
        chapter::DOSOMETHING();
        for (K.TEMP = 1; K.TEMP <= 10; ++K.TEMP) {
            DELAY(static_cast<unsigned>(M.AMOUNT));
            if (KEYPRESSED()) return;
        }
    }
    K.U = upcase(READKEY());
    if (K.U == key::EXTENDED) K.U = upcase(READKEY());
}

}  // namespace viewer
