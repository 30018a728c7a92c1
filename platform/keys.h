// The key codes as READKEY gives them: the plain keys the program tests, and the scan
// codes that follow a 0 for an extended key. Each code is named here once.
#pragma once

#include <cstdint>

namespace platform {

// Plain keys: the one code READKEY gives for them.
namespace key {
constexpr uint8_t EXTENDED = 0;  // an extended key: its scan code is the next code
constexpr uint8_t CTRL_A = 1, CTRL_C = 3, CTRL_D = 4, CTRL_E = 5, CTRL_F = 6, BACKSPACE = 8, TAB = 9, CTRL_K = 11,
                  ENTER = 13, CTRL_Q = 17, CTRL_R = 18, CTRL_S = 19, CTRL_X = 24, ESC = 27, DEL = 127;
// "~", stored in U after a command to mean that no key is pending.
constexpr uint8_t NONE = 126;
// What READKEY gives for a character typed that CP437 has no code for: the code of the
// substitute it would show as, which no command takes.
constexpr uint8_t NOT_CP437 = 254;
}  // namespace key

// The extended keys' scan codes.
namespace scan {
constexpr uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67, F10 = 68, HOME = 71,
                  UP = 72, PGUP = 73, LEFT = 75, RIGHT = 77, END = 79, DOWN = 80, PGDN = 81, ALT_F1 = 104, ALT_F9 = 112;
constexpr uint8_t SHIFT_TAB = 15;
// Alt with a letter: the letters' rows on the PC keyboard from Q, each key one code on.
constexpr uint8_t ALT_Q = 16;
// Alt with a digit: 1 to 9, then 0.
constexpr uint8_t ALT_1 = 120, ALT_0 = 129;
}  // namespace scan

}  // namespace platform
