// The check every way out of the program ends with: the terminal is as it was found.
#pragma once

#include <gtest/gtest.h>

#include "pty_terminal.h"

namespace e2e {

inline void expect_terminal_given_back(const PtyTerminal& t) {
    EXPECT_TRUE(same_modes(t.modes(), t.initial_modes())) << "terminal modes not restored";
    EXPECT_FALSE(t.alt_screen()) << "still on the alternate screen";
    EXPECT_TRUE(t.cursor_visible()) << "cursor left hidden";
    EXPECT_FALSE(t.alternate_scroll()) << "the wheel left sending arrow keys";
    EXPECT_FALSE(t.bracketed_paste()) << "bracketed paste left on";
    EXPECT_FALSE(t.mouse_reports_asked()) << "mouse reports were asked for";
}

}  // namespace e2e
