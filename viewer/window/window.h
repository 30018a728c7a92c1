// The open chapter as the viewer and its commands see it: the line window over the chapter
// file, the picture of the window in the viewing area, and the status line beneath it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/short_string.h"
#include "text/ansi_art.h"
#include "text/text_find.h"
#include "viewer/window/line_positions.h"
#include "viewer/window/main_state.h"

namespace viewer {

// The line window's size and slide: slots 1 to kSlots of THING, moved kStep lines at a time.
constexpr int64_t kSlots = 400;
constexpr int64_t kStep = 300;
// Where the callers slide: forward once DC is past kSlideForwardAfter (the current line
// lies in the last 25 slots), back once DC is below kSlideBackBelow.
constexpr int64_t kSlideForwardAfter = 375;
constexpr int64_t kSlideBackBelow = 25;

// The line window's own state, beside the chapter's lines in MAIN.THING.
struct LineWindowState {
    LinePositions positions;  // where known lines begin in the chapter file (line window)
    // The open chapter's picture when it is ANSI art, whose rows are then its lines (read by
    // INFILE from the picture's text); null for a text chapter (CHECKFILE).
    std::shared_ptr<const text::ArtCanvas> art;
    bool ansi_as_text;  // ANSI art is shown as text, its codes as glyphs: --ansi never (the command line)
};
extern LineWindowState line_window;

// Line window
void GETFIRST();
void FIRSTDISPLAY();
// A large ANSI-art chapter's first screen, from the rows of the picture drawn so far, with
// the loading message beneath while the rest of it is drawn; the line window is loaded
// once the picture is whole.
void show_first_picture(std::shared_ptr<const text::ArtCanvas> so_far);
void GETMORE();
void GETLESS();
// The End key's walk: DC moves to the chapter's last line, the window sliding forward
// each time DC passes kSlideForwardAfter, with the window, counters and key left in U of
// ordinary slides. Only the last slide, the one that meets the end, fills the window.
void walk_to_end();
// The search's slide at DC kSlideForwardAfter + 1 when the slots after kSlideForwardAfter
// hold no match: slides on as GETMORE would, line after line, but only counts the lines of
// the windows whose unsearched lines hold no place where the filter's text stands, and
// fills the first window that may hold one. DC is left at the slot of that line, or at 76
// in the chapter's last window. The window, the counters, the recorded starts and the keys
// discarded are those of the ordinary slides.
void walk_to_text(const text::TextFilter& filter);

// The chapter line (from 1) that slot k of the window holds.
int64_t line_of_slot(int64_t k);

// Picture: the viewing area repainted from the window, and the chapter lines written in it.
void DOSOMETHING();
// Writes slot k's line as put_line and put_last_line do; an ANSI-art chapter's line is its
// row of the picture, each cell in its own colours, across the whole row.
void put_slot(int64_t k);
void put_last_slot(int64_t k);
// Writes slot k's line and nothing after it, wherever that leaves the cursor: the match
// screen's last line, whose row the prompt below may take.
void put_slot_alone(int64_t k);
// Writes slot k's characters in the current colours, with more lines below it: the
// search's match.
void put_slot_plain(int64_t k);
// Writes a line that has more lines below it. A line that filled its row has already
// moved the cursor to the next row, so it gets no line end of its own.
// A slot of the line window.
using Slot = platform::ShortString<viewer::kLineBytes>;
// Whether the slots hold UTF-8 text (a UTF-8 chapter's), not cells.
bool slots_hold_utf8();
void put_line(const Slot& line);
// Writes the bottom line of the picture; it never scrolls the viewing area, even when it
// fills the bottom row.
void put_last_line(const Slot& line);

// Status line
void MENUBAR();
void WAIT();

}  // namespace viewer
