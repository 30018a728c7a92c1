// The screen kit: the colour scheme, shadowed boxes, text windows, centred lines and the
// pick-list menu, with the last key, the shared counter and the menu texts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/short_string.h"

namespace menumake {

struct MenumakeState {
    uint8_t U;  // the last key; 126 ("~") means no key is pending
    int16_t TEMP;
    int16_t MC;
    int16_t MAINTEXT, MAINBACK, WINTEXT, WINBACK, BORDER;
    platform::ShortString<68> MENUSTR[41];  // entries counted from 1
};
extern MenumakeState MENUMAKE;

void WHOLEWINDOW();
void WHOLEBOX(int x, int y, int w, int h);
void TEXTWINDOW(int x, int y, int w, int h);
void CENTERTEXT(int row, std::string text);
void REVERSE();
void FIX();
void MENU(int x, int y, int w, int n);
void MENULIST(int n);

}  // namespace menumake
