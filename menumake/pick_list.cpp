// The pick-list: a shadowed box of entries with a highlight bar moved by Up and Down.
#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "text/textfile.h"

namespace menumake {

using namespace platform;
using namespace text;

void MENU(int x, int y, int w, int n) {
    MENUMAKE.U = key::NONE;
    WHOLEBOX(x, y, w, n);
    MENULIST(n);
    while (MENUMAKE.U != key::ENTER) {
        MENUMAKE.U = upcase(READKEY());
        if (MENUMAKE.U == key::ESC) {
            // Esc chooses the last entry, which the repaint below still shows highlighted.
            MENUMAKE.U = key::ENTER;
            MENUMAKE.MC = static_cast<int16_t>(n);
        }
        if (MENUMAKE.U == key::EXTENDED) {
            // Alt+F1 and Alt+F9 have the codes of h and p, which upper-case to Up and Down.
            static_assert(scan::ALT_F1 == 'h' && scan::UP == 'H' && scan::ALT_F9 == 'p' && scan::DOWN == 'P');
            MENUMAKE.U = upcase(READKEY());
            if (MENUMAKE.U == scan::UP) --MENUMAKE.MC;
            if (MENUMAKE.U == scan::DOWN) ++MENUMAKE.MC;
            if (MENUMAKE.MC > n) MENUMAKE.MC = 1;
            if (MENUMAKE.MC < 1) MENUMAKE.MC = static_cast<int16_t>(n);
        }
        music::PINK();
        MENULIST(n);
    }
    WINDOW(1, 1, 80, 25);
    TEXTCOLOR(MENUMAKE.MAINTEXT);
    TEXTBACKGROUND(MENUMAKE.MAINBACK);
}

void MENULIST(int n) {
    FIX();
    for (MENUMAKE.TEMP = 1; MENUMAKE.TEMP <= n; ++MENUMAKE.TEMP) {
        if (MENUMAKE.TEMP == MENUMAKE.MC) REVERSE();
        GOTOXY(1, MENUMAKE.TEMP);
        write_entry(MENUMAKE.MENUSTR[MENUMAKE.TEMP].view(), MENUMAKE.entries_utf8);
        FIX();
    }
    // A code-0 cell in the bar's own colour keeps the bar unbroken under the cursor.
    TEXTCOLOR(MENUMAKE.WINTEXT);
    TEXTBACKGROUND(MENUMAKE.WINTEXT);
    GOTOXY(1, MENUMAKE.MC);
    write_text(uint8_t{0});
    GOTOXY(1, MENUMAKE.MC);
}

}  // namespace menumake
