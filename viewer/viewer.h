// The chapter viewer: the line window, the repaint and key loop, the autoscroll and the
// status line.
#pragma once

#include <cstdint>

namespace viewer {

// The line window's size and slide: slots 1 to kSlots of THING, moved kStep lines at a time.
constexpr int64_t kSlots = 400;
constexpr int64_t kStep = 300;
// Where the callers slide: forward once DC is past kSlideForwardAfter (the current line
// lies in the last 25 slots), back once DC is below kSlideBackBelow.
constexpr int64_t kSlideForwardAfter = 375;
constexpr int64_t kSlideBackBelow = 25;

// Line window
void GETFIRST();
void FIRSTDISPLAY();
void GETMORE();
void GETLESS();
// Repaint and key loop
void DOSOMETHING();
void DISPLAY();
// Autoscroll
void AUTOMATIC();
void AUTO2();
// Status line
void MENUBAR();
void WAIT();

}  // namespace viewer
