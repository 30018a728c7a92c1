// The search: the prompt box, the scan of the whole chapter through the line window, the
// match screen with its continue prompt, and the end message.
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "commands/commands.h"
#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/unicode.h"
#include "viewer/window/main_state.h"
#include "viewer/window/window.h"

namespace commands {

using namespace platform;
using namespace text;
using menumake::MENUMAKE;
using viewer::MAIN;

namespace {

// A chapter line upper-cased as the comparison sees it (a to z only). All 80 cells are
// folded in one loop of fixed length without branches, which the compiler turns into
// vector instructions; cells past the line's end hold stale text and are never looked at.
void fold_line(const viewer::Slot& line, uint8_t (&out)[viewer::kLineBytes]) {
    const int n = line.length();
    for (int i = 0; i < n; ++i) {
        const uint8_t c = static_cast<uint8_t>(line.s[i]);
        out[i] = platform::upcase(c);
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

// The first 70 characters of the typed text; for a CP437 chapter also their codes,
// upper-cased (a to z only).
void take_search_text(const std::string& typed) {
    MAIN.search_text.clear();
    MAIN.SEARCHSTR.len = 0;
    MAIN.search_not_cp437 = false;
    for (size_t i = 0, n = 0; i < typed.size() && n < 70; ++n) {
        size_t len;
        const char32_t u = utf8_char_at(typed, i, len);
        MAIN.search_text.append(typed, i, len);
        i += len;
        const int code = unicode_to_cp437(u);
        if (code < 0) MAIN.search_not_cp437 = true;
        MAIN.SEARCHSTR.s[MAIN.SEARCHSTR.len++] = static_cast<char>(upcase(static_cast<uint8_t>(code < 0 ? 0 : code)));
    }
}

void write_parts(std::initializer_list<std::pair<std::string_view, bool>> parts) {
    for (auto [text, blinking] : parts) {
        TEXTCOLOR(MENUMAKE.WINTEXT + (blinking ? 128 : 0));
        write_text(text);
    }
}

}  // namespace

// Shows the match at line DC, column HOLD and reads the answer. True when the reader
// wants the search to go on.
bool match_screen() {
    music::TWINKLE();
    MAIN.START = MAIN.DC - 10;
    if (MAIN.START < 1) MAIN.START = 1;
    menumake::WHOLEWINDOW();
    CLRSCR();
    // Lines that fill their row get no line end of their own, as in the viewer, so every
    // line takes one row.
    for (; MAIN.START <= MAIN.DC - 1; ++MAIN.START) viewer::put_slot(MAIN.START);
    TEXTCOLOR(MENUMAKE.MAINBACK);
    TEXTBACKGROUND(MENUMAKE.MAINTEXT);
    viewer::put_slot_plain(MAIN.DC);
    TEXTCOLOR(MENUMAKE.MAINTEXT);
    TEXTBACKGROUND(MENUMAKE.MAINBACK);
    // The room runs from the cursor's row down to row 24, above the status line.
    int64_t room = WINDMAX().y + 1 - WHEREY();
    MAIN.STOP = room < MAIN.LIMIT - MAIN.DC ? room : MAIN.LIMIT - MAIN.DC;
    if (MAIN.STOP < 0) MAIN.STOP = 0;
    // The last of them has no line end; even a full one only takes the cursor to row 25.
    for (int64_t k = 1; k < MAIN.STOP; ++k) viewer::put_slot(MAIN.DC + k);
    if (MAIN.STOP > 0) viewer::put_slot_alone(MAIN.DC + MAIN.STOP);

    TEXTCOLOR(MENUMAKE.WINTEXT);
    TEXTBACKGROUND(MENUMAKE.WINBACK);
    WINDOW(1, 25, 80, 25);
    CLRSCR();
    GOTOXY(9, 1);
    write_parts({{"Press [", false},
                 {"Enter", true},
                 {"] to continue search. Press ", false},
                 {"any other key", true},
                 {" to cancel.", false}});
    TEXTCOLOR(MENUMAKE.MAINTEXT);
    TEXTBACKGROUND(MENUMAKE.MAINBACK);
    WINDOW(1, 1, 80, 24);

    while (KEYPRESSED()) MENUMAKE.U = READKEY();
    MENUMAKE.U = READKEY();
    if (MENUMAKE.U == key::ENTER) return true;
    // The viewer's repaint then ends with the last line the match screen showed.
    MAIN.DC += MAIN.STOP;
    viewer::MENUBAR();
    return false;
}

void end_message() {
    CLRSCR();
    WINDOW(1, 25, 80, 25);
    TEXTCOLOR(MENUMAKE.WINTEXT);
    TEXTBACKGROUND(MENUMAKE.WINBACK);
    CLRSCR();
    write_text("     Nothing found.                               Press any key to continue.");
    music::SOUNDDOWN();
    WINDOW(1, 1, 80, 24);
    TEXTCOLOR(MENUMAKE.MAINTEXT);
    TEXTBACKGROUND(MENUMAKE.MAINBACK);
    MENUMAKE.U = READKEY();
    music::SOUNDDOWN();
    music::SOUNDUP();
    viewer::MENUBAR();
}

void SEARCH() {
    viewer::GETFIRST();
    MAIN.DC = 1;
    MAIN.FOUND = false;
    CLRSCR();
    menumake::WHOLEBOX(10, 5, 60, 2);
    menumake::TEXTWINDOW(10, 5, 60, 2);
    menumake::CENTERTEXT(1, "What are you looking for? ");
    GOTOXY(1, 2);
    take_search_text(read_typed_line());
    menumake::WHOLEWINDOW();
    CLRSCR();
    viewer::WAIT();
    CHECKFORMATCH();
    while (KEYPRESSED()) MENUMAKE.U = READKEY();
    MENUMAKE.U = key::NONE;
}

namespace {

// Whether the search text stands in one of the window's slots from..to.
bool match_in_slots(int64_t from, int64_t to, const uint8_t* text, int len, bool utf8) {
    uint8_t folded[viewer::kLineBytes];
    for (int64_t k = from; k <= to; ++k) {
        if (utf8) {
            if (!utf8_match_columns(MAIN.THING[k]).empty()) return true;
            continue;
        }
        const int last = MAIN.THING[k].length() - len + 1;
        if (last < 1) continue;
        fold_line(MAIN.THING[k], folded);
        if (next_match(folded, 1, last, text, len) > 0) return true;
    }
    return false;
}

// On to the next slot, sliding the window past kSlideForwardAfter: the slots past it are
// searched after the slide, and when none holds the text, the windows after them are
// walked.
void next_line(bool walk, const TextFilter& filter, const uint8_t* text, int len, bool utf8) {
    ++MAIN.DC;
    if (MAIN.DC > viewer::kSlideForwardAfter) {
        if (walk && MAIN.MORE && !match_in_slots(viewer::kSlideForwardAfter + 1, viewer::kSlots, text, len, utf8))
            viewer::walk_to_text(filter);
        else
            viewer::GETMORE();
    }
}

}  // namespace

std::vector<int> utf8_match_columns(const viewer::Slot& line) {
    // A UTF-8 chapter's slot holds the text its line shows: a match's column is the cells
    // of the text before it, plus one.
    std::vector<int> out;
    for (size_t at : find_all(MAIN.needle, line.view()))
        out.push_back(platform::text_cells(line.view().substr(0, at)) + 1);
    return out;
}

void CHECKFORMATCH() {
    const int len = MAIN.SEARCHSTR.length();
    const uint8_t* text = reinterpret_cast<const uint8_t*>(MAIN.SEARCHSTR.s);
    uint8_t folded[viewer::kLineBytes];
    // Windows whose lines cannot hold the text are only counted on the way, not read line
    // by line. In a CP437 chapter the filter looks for the text in the file's bytes, which
    // are its cells; in a UTF-8 chapter for the bytes of the forms the text may take.
    const bool utf8 = encoding_of(MAIN.INFILE) == Encoding::kUtf8;
    TextFilter filter;
    bool walk;
    if (utf8) {
        walk = make_needle(MAIN.needle, MAIN.search_text) && make_filter(filter, MAIN.needle);
    } else {
        walk = len > 0 && make_filter(filter, text, len, encoding_of(MAIN.INFILE));
    }
    MAIN.DC = 1;
    if (!utf8 && MAIN.search_not_cp437) {
        // A character CP437 has not stands in no line of a CP437 chapter: the chapter is
        // passed to its end as a search that finds nothing passes it.
        viewer::walk_to_end();
        MAIN.DC = MAIN.LIMIT + 1;
    }
    while (MAIN.DC <= MAIN.LIMIT) {
        const auto& line = MAIN.THING[MAIN.DC];
        if (utf8) {
            for (int col : utf8_match_columns(line)) {
                MAIN.HOLD = static_cast<int16_t>(col);
                MAIN.FOUND = true;
                if (!match_screen()) return;
            }
            next_line(walk, filter, text, len, true);
            continue;
        }
        // A match must fit in the line, so no column past n - len + 1 can hold one; an
        // empty search text matches nothing.
        const int last = len > 0 ? line.length() - len + 1 : 0;
        if (last >= 1) {
            fold_line(line, folded);
            // Only columns where the whole text stands reach SUBSEARCH, in column order,
            // and the next try starts at HOLD + 1, so overlapping matches are all shown.
            // SUBSEARCH therefore always finds the match; it leaves FOUND, D and TEMP as
            // the comparison does.
            for (MAIN.HOLD = static_cast<int16_t>(next_match(folded, 1, last, text, len)); MAIN.HOLD > 0;
                 MAIN.HOLD = static_cast<int16_t>(next_match(folded, MAIN.HOLD + 1, last, text, len))) {
                MAIN.CAPITALELEMENT = folded[MAIN.HOLD - 1];
                SUBSEARCH();
                if (!match_screen()) return;
            }
        }
        next_line(walk, filter, text, len, false);
    }
    end_message();
}

void SUBSEARCH() {
    const auto& line = MAIN.THING[MAIN.DC];
    const int len = MAIN.SEARCHSTR.length();
    MAIN.FOUND = true;
    MAIN.D = 1;
    MENUMAKE.TEMP = MAIN.HOLD;
    while (MAIN.D < len) {
        ++MAIN.D;
        ++MENUMAKE.TEMP;
        if (MENUMAKE.TEMP > line.length()) {
            MAIN.FOUND = false;
            return;
        }
        MAIN.CAPITALELEMENT = upcase(static_cast<uint8_t>(line.at(MENUMAKE.TEMP)));
        if (MAIN.CAPITALELEMENT != static_cast<uint8_t>(MAIN.SEARCHSTR.at(MAIN.D))) {
            MAIN.FOUND = false;
            return;
        }
    }
}

}  // namespace commands
