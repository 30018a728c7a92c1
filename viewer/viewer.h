// The chapter viewer: the line window, the repaint and key loop, the autoscroll and the
// status line.
#pragma once

namespace viewer {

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
