// Start-up, the outer loop that shows the chapter menu again and again, and EXITPROC.
#include "shell/main_program.h"

#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "shell/shell_internal.h"
#include "viewer/window/main_state.h"

namespace shell {

using namespace platform;
using namespace text;
using menumake::MENUMAKE;
using music::MUSIC;
using viewer::MAIN;

ShellState shell_state;

namespace {

void set_start_values() {
    MENUMAKE.MAINTEXT = 0;
    MENUMAKE.MAINBACK = 15;
    MENUMAKE.WINTEXT = 15;
    MENUMAKE.WINBACK = 1;
    MENUMAKE.BORDER = 10;
    MUSIC.MUSICON = true;
    MENUMAKE.MC = 1;
    MENUMAKE.U = key::NONE;
}

}  // namespace

// Closing rule: re-opening closes the file if it is open; a failed re-opening is dropped.
void close_infile() {
    open_for_reading(MAIN.INFILE);
    if (result_code() == 0) close(MAIN.INFILE);
}

void EXITPROC() {
    close_infile();
    music::SOUNDDOWN();
    WINDOW(1, 1, 80, 25);
    TEXTCOLOR(15);
    TEXTBACKGROUND(0);
    CLRSCR();
    // The cleared screen reaches the terminal before it is given back.
    show_screen();
    end_program(shell_state.exit_code);
}

void main_program() {
    console_start();
    set_start_values();
    GETCFG();
    ADDCFG();
    music::SOUNDUP();
    for (;;) {
        MAIN.FIRSTTIME = true;
        MAINMENU();
        // Keys typed while a chapter was being left must not move the next menu.
        while (KEYPRESSED()) MENUMAKE.U = READKEY();
        MENUMAKE.U = key::NONE;
    }
}

}  // namespace shell
