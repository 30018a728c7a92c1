// The help screen: a full-screen framed page of the viewer's keys, shown until a key.
#include <string_view>

#include "commands/commands.h"
#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "viewer/window/window.h"

namespace commands {

using namespace platform;
using namespace text;
using menumake::MENUMAKE;

namespace {

constexpr std::string_view kPage[22] = {
    "              Quorvane - By Pellworth",
    " _______________________________ HELP SCREEN _______________________________",
    " The Following keys do:",
    "",
    " [Pg Up], [Pg Dn], [Home], [End], & arrow keys : Scrolling",
    "",
    " [Esc] : To Exit chapter or Exit to DOS",
    "",
    " [F1] : Help, This screen",
    "",
    " [S] : Search for a particular word or phrase",
    "",
    " [P] : Print file to paper",
    "",
    " [F3] through [F10] or Left & Right Arrows : Change colors",
    "",
    " [1] through [9]  Autoscroll at various speeds. (Try it!) Any key to stop",
    "",
    " [T] : Turn off/on sound",
    "",
    "",
    "                                                Press any key to continue",
};

void horizontal_edge(uint8_t left, uint8_t right) {
    write_text(left);
    for (MENUMAKE.TEMP = 1; MENUMAKE.TEMP <= 78; ++MENUMAKE.TEMP) write_text(uint8_t{205});
    // Column 80: the cursor moves on to the next row, which exists, so nothing scrolls.
    write_text(right);
}

}  // namespace

void PLAINBOX() {
    menumake::WHOLEWINDOW();
    TEXTCOLOR(15);
    TEXTBACKGROUND(1);
    CLRSCR();
    horizontal_edge(201, 187);
    for (MENUMAKE.TEMP = 2; MENUMAKE.TEMP <= 23; ++MENUMAKE.TEMP) {
        GOTOXY(1, MENUMAKE.TEMP);
        write_text(uint8_t{186});
        GOTOXY(80, MENUMAKE.TEMP);
        write_text(uint8_t{186});
    }
    GOTOXY(1, 24);
    horizontal_edge(200, 188);
    WINDOW(1, 25, 80, 25);
    TEXTBACKGROUND(0);
    CLRSCR();
    WINDOW(2, 2, 79, 23);
    TEXTBACKGROUND(1);
}

void HELP() {
    music::SOUNDUP();
    PLAINBOX();
    for (int row = 0; row < 21; ++row) write_line(kPage[row]);
    write_text(kPage[21]);
    while (KEYPRESSED()) MENUMAKE.U = READKEY();
    // The whole key closes the page: an extended key's scan code must not act in the viewer.
    MENUMAKE.U = READKEY();
    if (MENUMAKE.U == key::EXTENDED) MENUMAKE.U = READKEY();
    MENUMAKE.U = key::NONE;
    CLRSCR();
    music::SOUNDUP();
    TEXTCOLOR(MENUMAKE.MAINTEXT);
    TEXTBACKGROUND(MENUMAKE.MAINBACK);
    WINDOW(1, 1, 80, 24);
    viewer::MENUBAR();
    CLRSCR();
}

}  // namespace commands
