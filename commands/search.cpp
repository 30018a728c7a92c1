// The search: the prompt box, the scan of the whole chapter through the line window, the
// match screen with its continue prompt, and the end message.
#include <cstring>

#include "commands/commands.h"
#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "shell/state.h"
#include "viewer/viewer.h"
#include "viewer/viewer_internal.h"

namespace commands {

using namespace platform;
using menumake::MENUMAKE;
using shell::MAIN;

namespace {

// The first column at or after from (1-based) where a line character upper-cases to
// first, or 0. Only the 26 letters fold, so a letter has exactly two forms and any
// other code only itself; memchr finds them far faster than upper-casing every byte.
int next_candidate(const char* s, int from, int last, uint8_t first) {
    if (from > last) return 0;
    const char* base = s + from - 1;
    size_t n = static_cast<size_t>(last - from + 1);
    const void* a = std::memchr(base, first, n);
    if (first >= 'A' && first <= 'Z') {
        // The lower form is searched only up to the upper form's hit.
        size_t upto = a ? static_cast<size_t>(static_cast<const char*>(a) - base) : n;
        const void* b = std::memchr(base, first + 32, upto);
        if (b) a = b;
    }
    return a ? static_cast<int>(static_cast<const char*>(a) - s) + 1 : 0;
}

void write_parts(std::initializer_list<std::pair<std::string_view, bool>> parts) {
    for (auto [text, blinking] : parts) {
        TEXTCOLOR(MENUMAKE.WINTEXT + (blinking ? 128 : 0));
        WRITE(text);
    }
}

// Shows the match at line DC, column HOLD and reads the answer. True when the reader
// wants the search to go on.
bool match_screen() {
    auto& M = MAIN;
    auto& K = MENUMAKE;
    music::TWINKLE();
    M.START = M.DC - 10;
    if (M.START < 1) M.START = 1;
    menumake::WHOLEWINDOW();
    CLRSCR();
    // Lines that fill their row get no line end of their own, as in the viewer, so every
    // line takes one row.
    for (; M.START <= M.DC - 1; ++M.START) viewer::put_line(M.THING[M.START]);
    TEXTCOLOR(K.MAINBACK);
    TEXTBACKGROUND(K.MAINTEXT);
    viewer::put_line(M.THING[M.DC]);
    TEXTCOLOR(K.MAINTEXT);
    TEXTBACKGROUND(K.MAINBACK);
    // The room runs from the cursor's row down to row 24, above the status line.
    int64_t room = WINDMAX().y + 1 - WHEREY();
    M.STOP = room < M.LIMIT - M.DC ? room : M.LIMIT - M.DC;
    if (M.STOP < 0) M.STOP = 0;
    // The last of them has no line end; even a full one only takes the cursor to row 25.
    for (int64_t k = 1; k < M.STOP; ++k) viewer::put_line(M.THING[M.DC + k]);
    if (M.STOP > 0) WRITE(M.THING[M.DC + M.STOP].view());

    TEXTCOLOR(K.WINTEXT);
    TEXTBACKGROUND(K.WINBACK);
    WINDOW(1, 25, 80, 25);
    CLRSCR();
    GOTOXY(9, 1);
    write_parts({{"Press [", false},
                 {"Enter", true},
                 {"] to continue search. Press ", false},
                 {"any other key", true},
                 {" to cancel.", false}});
    TEXTCOLOR(K.MAINTEXT);
    TEXTBACKGROUND(K.MAINBACK);
    WINDOW(1, 1, 80, 24);

    while (KEYPRESSED()) K.U = READKEY();
    K.U = READKEY();
    if (K.U == 13) return true;
    // The viewer's repaint then ends with the last line the match screen showed.
    M.DC += M.STOP;
    viewer::MENUBAR();
    return false;
}

void end_message() {
    auto& K = MENUMAKE;
    CLRSCR();
    WINDOW(1, 25, 80, 25);
    TEXTCOLOR(K.WINTEXT);
    TEXTBACKGROUND(K.WINBACK);
    CLRSCR();
    WRITE("     Nothing found.                               Press any key to continue.");
    music::SOUNDDOWN();
    WINDOW(1, 1, 80, 24);
    TEXTCOLOR(K.MAINTEXT);
    TEXTBACKGROUND(K.MAINBACK);
    K.U = READKEY();
    music::SOUNDDOWN();
    music::SOUNDUP();
    viewer::MENUBAR();
}

}  // namespace

void SEARCH() {
    auto& M = MAIN;
    auto& K = MENUMAKE;
    viewer::GETFIRST();
    M.DC = 1;
    M.FOUND = false;
    CLRSCR();
    menumake::WHOLEBOX(10, 5, 60, 2);
    menumake::TEXTWINDOW(10, 5, 60, 2);
    menumake::CENTERTEXT(1, "What are you looking for? ");
    GOTOXY(1, 2);
    M.SEARCHSTR = READLN();
    for (K.TEMP = 1; K.TEMP <= M.SEARCHSTR.length(); ++K.TEMP)
        M.SEARCHSTR.set(K.TEMP, static_cast<char>(upcase(static_cast<uint8_t>(M.SEARCHSTR.at(K.TEMP)))));
    menumake::WHOLEWINDOW();
    CLRSCR();
    viewer::WAIT();
    CHECKFORMATCH();
    while (KEYPRESSED()) K.U = READKEY();
    K.U = 126;
}

void CHECKFORMATCH() {
    auto& M = MAIN;
    const int len = M.SEARCHSTR.length();
    const uint8_t first = len > 0 ? static_cast<uint8_t>(M.SEARCHSTR.at(1)) : 0;
    M.DC = 1;
    while (M.DC <= M.LIMIT) {
        const auto& line = M.THING[M.DC];
        // A match must fit in the line, so candidates past n - len + 1 cannot succeed;
        // an empty search text matches nothing.
        const int last = len > 0 ? line.length() - len + 1 : 0;
        for (M.HOLD = static_cast<int16_t>(next_candidate(line.s, 1, last, first)); M.HOLD > 0;
             M.HOLD = static_cast<int16_t>(next_candidate(line.s, M.HOLD + 1, last, first))) {
            M.CAPITALELEMENT = upcase(static_cast<uint8_t>(line.at(M.HOLD)));
            SUBSEARCH();
            if (!M.FOUND) continue;
            if (!match_screen()) return;
        }
        ++M.DC;
        if (M.DC > 375) viewer::GETMORE();
    }
    end_message();
}

void SUBSEARCH() {
    auto& M = MAIN;
    auto& K = MENUMAKE;
    const auto& line = M.THING[M.DC];
    const int len = M.SEARCHSTR.length();
    M.FOUND = true;
    M.D = 1;
    K.TEMP = M.HOLD;
    while (M.D < len) {
        ++M.D;
        ++K.TEMP;
        if (K.TEMP > line.length()) {
            M.FOUND = false;
            return;
        }
        M.CAPITALELEMENT = upcase(static_cast<uint8_t>(line.at(K.TEMP)));
        if (M.CAPITALELEMENT != static_cast<uint8_t>(M.SEARCHSTR.at(M.D))) {
            M.FOUND = false;
            return;
        }
    }
}

}  // namespace commands
