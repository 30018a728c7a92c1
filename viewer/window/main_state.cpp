// The one instance of the main program's record.
#include "viewer/window/main_state.h"

namespace viewer {

MainState MAIN;

}  // namespace viewer
