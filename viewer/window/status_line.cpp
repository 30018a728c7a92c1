// The status line on row 25: the help text while the reader reads, the blinking loading
// message while the line window loads or slides.
#include <string_view>

#include "menumake/menumake.h"
#include "platform/console.h"
#include "viewer/window/window.h"

namespace viewer {

using namespace platform;
using namespace text;
using menumake::MENUMAKE;

namespace {

constexpr std::string_view kHelpText = "     Use arrows & Page keys. Press <F1> for Help & Options. <Esc> to Quit. ";
constexpr std::string_view kLoadingText = "                      Loading file, please wait one moment";
// Neither text reaches column 80, so writing it never scrolls the screen.
static_assert(kHelpText.size() == 75 && kLoadingText.size() == 58);

void back_to_viewing_area() {
    WINDOW(1, 1, 80, 24);
    TEXTCOLOR(MENUMAKE.MAINTEXT);
    TEXTBACKGROUND(MENUMAKE.MAINBACK);
}

}  // namespace

void MENUBAR() {
    // The viewer's colour keys step these without wrapping them; this is where they wrap.
    if (MENUMAKE.WINBACK > 15) MENUMAKE.WINBACK = 0;
    if (MENUMAKE.WINBACK < 0) MENUMAKE.WINBACK = 15;
    if (MENUMAKE.WINTEXT > 15) MENUMAKE.WINTEXT = 0;
    if (MENUMAKE.WINTEXT < 0) MENUMAKE.WINTEXT = 15;
    WINDOW(1, 25, 80, 25);
    TEXTCOLOR(MENUMAKE.WINTEXT);
    TEXTBACKGROUND(MENUMAKE.WINBACK);
    CLRSCR();
    write_text(kHelpText);
    back_to_viewing_area();
}

void WAIT() {
    WINDOW(1, 25, 80, 25);
    TEXTCOLOR(MENUMAKE.WINTEXT + 128);
    TEXTBACKGROUND(MENUMAKE.WINBACK);
    CLRSCR();
    write_text(kLoadingText);
    back_to_viewing_area();
}

}  // namespace viewer
