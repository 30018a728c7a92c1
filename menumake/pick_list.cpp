// The pick-list: a shadowed box of entries with a highlight bar moved by Up and Down.
#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "platform/textfile.h"

namespace menumake {

using namespace platform;

void MENU(int x, int y, int w, int n) {
    auto& M = MENUMAKE;
    M.U = key::NONE;
    WHOLEBOX(x, y, w, n);
    MENULIST(n);
    while (M.U != key::ENTER) {
        M.U = upcase(READKEY());
        if (M.U == key::ESC) {
            // Esc chooses the last entry, which the repaint below still shows highlighted.
            M.U = key::ENTER;
            M.MC = static_cast<int16_t>(n);
        }
        if (M.U == key::EXTENDED) {
            // Alt+F1 and Alt+F9 have the codes of h and p, which upper-case to Up and Down.
            static_assert(scan::ALT_F1 == 'h' && scan::UP == 'H' && scan::ALT_F9 == 'p' && scan::DOWN == 'P');
            M.U = upcase(READKEY());
            if (M.U == scan::UP) --M.MC;
            if (M.U == scan::DOWN) ++M.MC;
            if (M.MC > n) M.MC = 1;
            if (M.MC < 1) M.MC = static_cast<int16_t>(n);
        }
        music::PINK();
        MENULIST(n);
    }
    WINDOW(1, 1, 80, 25);
    TEXTCOLOR(M.MAINTEXT);
    TEXTBACKGROUND(M.MAINBACK);
}

void MENULIST(int n) {
    auto& M = MENUMAKE;
    FIX();
    for (M.TEMP = 1; M.TEMP <= n; ++M.TEMP) {
        if (M.TEMP == M.MC) REVERSE();
        GOTOXY(1, M.TEMP);
        write_text(M.MENUSTR[M.TEMP].view());
        FIX();
    }
    // A code-0 cell in the bar's own colour keeps the bar unbroken under the cursor.
    TEXTCOLOR(M.WINTEXT);
    TEXTBACKGROUND(M.WINTEXT);
    GOTOXY(1, M.MC);
    write_text(uint8_t{0});
    GOTOXY(1, M.MC);
}

}  // namespace menumake
