// Boxes, windows, centred text and colour pairs drawn on the console.
#include "menumake/menumake.h"

#include "platform/console.h"
#include "platform/unicode.h"

namespace menumake {

using namespace platform;

MenumakeState MENUMAKE;

void WHOLEWINDOW() {
    TEXTCOLOR(MENUMAKE.MAINTEXT);
    TEXTBACKGROUND(MENUMAKE.MAINBACK);
    WINDOW(1, 1, 80, 25);
}

// The frame spans columns x to x + w + 3 and rows y to y + h + 1, so WHOLEBOX(10, 5, 60, 2) frames
// columns 10 to 73, rows 5 to 8. The shadow needs x of at least 2 and a free row below.
void WHOLEBOX(int x, int y, int w, int h) {
    TEXTCOLOR(MENUMAKE.BORDER);
    TEXTBACKGROUND(MENUMAKE.WINBACK);
    WINDOW(x, y, x + w + 2, y + h + 1);
    CLRSCR();
    // Back to the full screen, because GOTOXY counts from the active window's corner and the frame
    // uses screen positions.
    WINDOW(1, 1, 80, 25);
    GOTOXY(x, y);
    write_text(uint8_t{201});
    for (MENUMAKE.TEMP = 1; MENUMAKE.TEMP <= w + 2; ++MENUMAKE.TEMP) write_text(uint8_t{205});
    write_text(uint8_t{187});
    for (MENUMAKE.TEMP = static_cast<int16_t>(y + 1); MENUMAKE.TEMP <= y + h; ++MENUMAKE.TEMP) {
        GOTOXY(x, MENUMAKE.TEMP);
        write_text(uint8_t{186});
        GOTOXY(x + w + 3, MENUMAKE.TEMP);
        write_text(uint8_t{186});
    }
    GOTOXY(x, y + h + 1);
    write_text(uint8_t{200});
    for (MENUMAKE.TEMP = 1; MENUMAKE.TEMP <= w + 2; ++MENUMAKE.TEMP) write_text(uint8_t{205});
    write_text(uint8_t{188});
    // The shadow is black full blocks one column left of the frame and one row below it.
    TEXTCOLOR(0);
    for (MENUMAKE.TEMP = static_cast<int16_t>(y + 1); MENUMAKE.TEMP <= y + h + 2; ++MENUMAKE.TEMP) {
        GOTOXY(x - 1, MENUMAKE.TEMP);
        write_text(uint8_t{219});
    }
    GOTOXY(x - 1, y + h + 2);
    for (MENUMAKE.TEMP = 1; MENUMAKE.TEMP <= w + 4; ++MENUMAKE.TEMP) write_text(uint8_t{219});
    // Later output is relative to this window; the text colour must be set again after the black
    // shadow.
    WINDOW(x + 1, y + 1, x + w + 3, y + h);
    TEXTCOLOR(MENUMAKE.WINTEXT);
}

void TEXTWINDOW(int x, int y, int w, int h) { WINDOW(x + 2, y + 1, x + w + 1, y + h); }

void CENTERTEXT(int row, std::string text) {
    if (text.size() > 255) text.resize(255);
    // One less than the window's width, which keeps the last column free. In 60 columns a
    // 26-character text is padded to 59: 17 blanks behind, 16 in front. Longer text is not cut to
    // fit.
    MENUMAKE.TEMP = static_cast<int16_t>(WINDMAX().x - WINDMIN().x);
    // An odd blank goes behind the text.
    while (static_cast<int>(text.size()) < MENUMAKE.TEMP) {
        text.push_back(' ');
        if (static_cast<int>(text.size()) < MENUMAKE.TEMP) text.insert(text.begin(), ' ');
    }
    GOTOXY(1, row);
    write_text(text);
}

// MENULIST calls this and FIX inside its loop over TEMP, so neither may change TEMP.
void REVERSE() {
    TEXTCOLOR(MENUMAKE.WINBACK);
    TEXTBACKGROUND(MENUMAKE.WINTEXT);
}

void FIX() {
    TEXTCOLOR(MENUMAKE.WINTEXT);
    TEXTBACKGROUND(MENUMAKE.WINBACK);
}

int text_width(std::string_view s, bool utf8) { return utf8 ? platform::text_cells(s) : static_cast<int>(s.size()); }

// The result points into s, whose storage must outlive it; cells must not be negative.
std::string_view cut_to_width(std::string_view s, int cells, bool utf8) {
    return s.substr(0, utf8 ? platform::cut_to_cells(s, cells) : std::min(s.size(), static_cast<size_t>(cells)));
}

void write_entry(std::string_view s, bool utf8) {
    if (utf8)
        platform::write_utf8(s);
    else
        platform::write_text(s);
}

}  // namespace menumake
