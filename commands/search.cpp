// The search: the prompt box, the scan of the whole chapter through the line window, the
// match screen with its continue prompt, and the end message.
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "chapter/chapter.h"
#include "commands/commands.h"
#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "shell/main_state.h"

namespace commands {

using namespace platform;
using menumake::MENUMAKE;
using shell::MAIN;

namespace {

// A chapter line upper-cased as the comparison sees it (a to z only). All 80 cells are
// folded in one loop of fixed length without branches, which the compiler turns into
// vector instructions; cells past the line's end hold stale text and are never looked at.
void fold_line(const char (&s)[80], uint8_t (&out)[80]) {
    for (int i = 0; i < 80; ++i) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        out[i] = static_cast<uint8_t>(c - (static_cast<uint8_t>(c - 'a') < 26 ? 32 : 0));
    }
}

// The first column from `from` to `last` (1-based) at which the whole search text stands
// in the folded line, or 0. Candidates are found with memchr on the first character.
int next_match(const uint8_t* folded, int from, int last, const uint8_t* text, int len) {
    while (from <= last) {
        const void* hit = std::memchr(folded + from - 1, text[0], static_cast<size_t>(last - from + 1));
        if (!hit) return 0;
        const int col = static_cast<int>(static_cast<const uint8_t*>(hit) - folded) + 1;
        if (std::memcmp(folded + col, text + 1, static_cast<size_t>(len - 1)) == 0) return col;
        from = col + 1;
    }
    return 0;
}

void write_parts(std::initializer_list<std::pair<std::string_view, bool>> parts) {
    for (auto [text, blinking] : parts) {
        TEXTCOLOR(MENUMAKE.WINTEXT + (blinking ? 128 : 0));
        write_text(text);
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
    for (; M.START <= M.DC - 1; ++M.START) chapter::put_line(M.THING[M.START]);
    TEXTCOLOR(K.MAINBACK);
    TEXTBACKGROUND(K.MAINTEXT);
    chapter::put_line(M.THING[M.DC]);
    TEXTCOLOR(K.MAINTEXT);
    TEXTBACKGROUND(K.MAINBACK);
    // The room runs from the cursor's row down to row 24, above the status line.
    int64_t room = WINDMAX().y + 1 - WHEREY();
    M.STOP = room < M.LIMIT - M.DC ? room : M.LIMIT - M.DC;
    if (M.STOP < 0) M.STOP = 0;
    // The last of them has no line end; even a full one only takes the cursor to row 25.
    for (int64_t k = 1; k < M.STOP; ++k) chapter::put_line(M.THING[M.DC + k]);
    if (M.STOP > 0) write_text(M.THING[M.DC + M.STOP].view());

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
    if (K.U == key::ENTER) return true;
    // The viewer's repaint then ends with the last line the match screen showed.
    M.DC += M.STOP;
    chapter::MENUBAR();
    return false;
}

void end_message() {
    auto& K = MENUMAKE;
    CLRSCR();
    WINDOW(1, 25, 80, 25);
    TEXTCOLOR(K.WINTEXT);
    TEXTBACKGROUND(K.WINBACK);
    CLRSCR();
    write_text("     Nothing found.                               Press any key to continue.");
    music::SOUNDDOWN();
    WINDOW(1, 1, 80, 24);
    TEXTCOLOR(K.MAINTEXT);
    TEXTBACKGROUND(K.MAINBACK);
    K.U = READKEY();
    music::SOUNDDOWN();
    music::SOUNDUP();
    chapter::MENUBAR();
}

}  // namespace

void SEARCH() {
    auto& M = MAIN;
    auto& K = MENUMAKE;
    chapter::GETFIRST();
    M.DC = 1;
    M.FOUND = false;
    CLRSCR();
    menumake::WHOLEBOX(10, 5, 60, 2);
    menumake::TEXTWINDOW(10, 5, 60, 2);
    menumake::CENTERTEXT(1, "What are you looking for? ");
    GOTOXY(1, 2);
    M.SEARCHSTR = read_typed_line();
    for (K.TEMP = 1; K.TEMP <= M.SEARCHSTR.length(); ++K.TEMP)
        M.SEARCHSTR.set(K.TEMP, static_cast<char>(upcase(static_cast<uint8_t>(M.SEARCHSTR.at(K.TEMP)))));
    menumake::WHOLEWINDOW();
    CLRSCR();
    chapter::WAIT();
    CHECKFORMATCH();
    while (KEYPRESSED()) K.U = READKEY();
    K.U = key::NONE;
}

void CHECKFORMATCH() {
    auto& M = MAIN;
    const int len = M.SEARCHSTR.length();
    const uint8_t* text = reinterpret_cast<const uint8_t*>(M.SEARCHSTR.s);
    uint8_t folded[80];
    M.DC = 1;
    while (M.DC <= M.LIMIT) {
        const auto& line = M.THING[M.DC];
        // A match must fit in the line, so no column past n - len + 1 can hold one; an
        // empty search text matches nothing.
        const int last = len > 0 ? line.length() - len + 1 : 0;
        if (last >= 1) {
            fold_line(line.s, folded);
            // Only columns where the whole text stands reach SUBSEARCH, in column order,
            // and the next try starts at HOLD + 1, so overlapping matches are all shown.
            for (M.HOLD = static_cast<int16_t>(next_match(folded, 1, last, text, len)); M.HOLD > 0;
                 M.HOLD = static_cast<int16_t>(next_match(folded, M.HOLD + 1, last, text, len))) {
                M.CAPITALELEMENT = folded[M.HOLD - 1];
                SUBSEARCH();
                if (!M.FOUND) continue;
                if (!match_screen()) return;
            }
        }
        ++M.DC;
        if (M.DC > chapter::kSlideForwardAfter) chapter::GETMORE();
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
