// The screen kit: the colour scheme, shadowed boxes, text windows, centred lines and the
// pick-list menu, with the last key, the shared counter and the menu texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/short_string.h"

namespace menumake {

// Each field: what it holds and, in brackets, who writes it. The start values are set by
// the main program; a test resets the record with MENUMAKE = {}.
struct MenumakeState {
    uint8_t U;         // the last key; key::NONE means no key is pending (every key read)
    int16_t TEMP;      // the loop counter every module shares; no value survives a call (all)
    int16_t MC;        // the highlighted menu entry, from 1; kept from one menu to the next (MENU)
    int16_t MAINTEXT;  // the viewing area's text colour (the viewer's colour keys)
    int16_t MAINBACK;  // the viewing area's background (the viewer's colour keys)
    int16_t WINTEXT;   // boxes' and the status line's text colour (the viewer's colour keys)
    int16_t WINBACK;   // boxes' and the status line's background (the viewer's colour keys)
    int16_t BORDER;    // the boxes' frame colour (start value only)
    // The menu entries, from 1: a CP437 index's as their cells, a UTF-8 index's as their
    // shown text, in bytes enough for any script (GETCFG, ADDCFG).
    platform::ShortString<160> MENUSTR[41];
    bool entries_utf8;  // the entries are UTF-8 text (GETCFG)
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
// A menu text: its cells as shown, and its first `cells` cells, never cutting a character.
int text_width(std::string_view s, bool utf8);
std::string_view cut_to_width(std::string_view s, int cells, bool utf8);
// Writes a menu text at the cursor.
void write_entry(std::string_view s, bool utf8);

}  // namespace menumake
