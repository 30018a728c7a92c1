// Boxes, windows, centred text and colour pairs drawn on the console.
#include "menumake/menumake.h"

#include "platform/console.h"

namespace menumake {

using namespace platform;

MenumakeState MENUMAKE;

void WHOLEWINDOW() {
    TEXTCOLOR(MENUMAKE.MAINTEXT);
    TEXTBACKGROUND(MENUMAKE.MAINBACK);
    WINDOW(1, 1, 80, 25);
}

void WHOLEBOX(int x, int y, int w, int h) {
    auto& M = MENUMAKE;
    TEXTCOLOR(M.BORDER);
    TEXTBACKGROUND(M.WINBACK);
    WINDOW(x, y, x + w + 2, y + h + 1);
    CLRSCR();
    WINDOW(1, 1, 80, 25);
    GOTOXY(x, y);
    write_text(uint8_t{201});
    for (M.TEMP = 1; M.TEMP <= w + 2; ++M.TEMP) write_text(uint8_t{205});
    write_text(uint8_t{187});
    for (M.TEMP = static_cast<int16_t>(y + 1); M.TEMP <= y + h; ++M.TEMP) {
        GOTOXY(x, M.TEMP);
        write_text(uint8_t{186});
        GOTOXY(x + w + 3, M.TEMP);
        write_text(uint8_t{186});
    }
    GOTOXY(x, y + h + 1);
    write_text(uint8_t{200});
    for (M.TEMP = 1; M.TEMP <= w + 2; ++M.TEMP) write_text(uint8_t{205});
    write_text(uint8_t{188});
    // The shadow is black full blocks one column left of the frame and one row below it.
    TEXTCOLOR(0);
    for (M.TEMP = static_cast<int16_t>(y + 1); M.TEMP <= y + h + 2; ++M.TEMP) {
        GOTOXY(x - 1, M.TEMP);
        write_text(uint8_t{219});
    }
    GOTOXY(x - 1, y + h + 2);
    for (M.TEMP = 1; M.TEMP <= w + 4; ++M.TEMP) write_text(uint8_t{219});
    WINDOW(x + 1, y + 1, x + w + 3, y + h);
    TEXTCOLOR(M.WINTEXT);
}

void TEXTWINDOW(int x, int y, int w, int h) { WINDOW(x + 2, y + 1, x + w + 1, y + h); }

void CENTERTEXT(int row, std::string text) {
    auto& M = MENUMAKE;
    if (text.size() > 255) text.resize(255);
    M.TEMP = static_cast<int16_t>(WINDMAX().x - WINDMIN().x);
    // An odd blank goes behind the text.
    while (static_cast<int>(text.size()) < M.TEMP) {
        text.push_back(' ');
        if (static_cast<int>(text.size()) < M.TEMP) text.insert(text.begin(), ' ');
    }
    GOTOXY(1, row);
    write_text(text);
}

void REVERSE() {
    TEXTCOLOR(MENUMAKE.WINBACK);
    TEXTBACKGROUND(MENUMAKE.WINTEXT);
}

void FIX() {
    TEXTCOLOR(MENUMAKE.WINTEXT);
    TEXTBACKGROUND(MENUMAKE.WINBACK);
}

}  // namespace menumake
