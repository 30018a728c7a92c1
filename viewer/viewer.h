// The chapter viewer: the key loop that moves through the chapter, changes colours and
// calls the commands, and the autoscroll.
#pragma once

namespace viewer {

// Key loop
void DISPLAY();
// Autoscroll
void AUTOMATIC();
void AUTO2();

}  // namespace viewer
