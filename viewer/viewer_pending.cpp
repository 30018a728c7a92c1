// Stand-ins until the viewer lands: the chapter returns to the menu at once.
#include "viewer/viewer.h"

namespace viewer {
void GETFIRST() {}
void FIRSTDISPLAY() {}
void GETMORE() {}
void GETLESS() {}
void DOSOMETHING() {}
void DISPLAY() {}
void AUTOMATIC() {}
void AUTO2() {}
void MENUBAR() {}
void WAIT() {}
}  // namespace viewer
