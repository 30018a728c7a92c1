// The main program's record: the publication data, the line window's lines and counters,
// and the search state. Data only, below every module that reads it (the line window, the
// commands, the viewer, the shell), so that none of them reads up.
#pragma once

#include <cstdint>

#include "platform/short_string.h"
#include "text/textfile.h"
#include "text/unicode_search.h"

namespace viewer {

// A chapter line in the window: its first 80 cells, in bytes enough for 80 characters of
// any script in UTF-8 (a line of graphemes of several code points may be cut sooner).
constexpr int kLineCells = 80;
constexpr int kLineBytes = 4 * kLineCells;

// Each field: what it holds and, in brackets, who writes it. A test resets it with MAIN = {}.
struct MainState {
    bool CENTER;  // the index's switch: menu entries centred (GETCFG)
    // The chapter's first load, which shows its first lines early (set by the outer loop and
    // CHECKFILE, cleared by FIRSTDISPLAY).
    bool FIRSTTIME;
    bool LESS;               // the window can slide back: it does not start at line 1 (line window)
    bool MORE;               // lines may follow slot 400 in the file (line window)
    bool FOUND;              // the last comparison of SUBSEARCH matched
    uint8_t PLACE;           // the pick-list's top row (MAINMENU)
    uint8_t TITLELENGTH;     // the title box's width (GETCFG)
    uint8_t MAXLENGTH;       // the longest menu entry, "QUIT" included (GETCFG)
    uint8_t TOTAL;           // menu entries, "QUIT" included (GETCFG, ADDCFG)
    uint8_t CAPITALELEMENT;  // the upper-cased line character compared (the search)
    // Line counters are 64-bit so that chapters of any length keep the window right.
    int64_t FILECOUNT;                    // the chapter line in slot 400, or the last one read (line window)
    int64_t DC;                           // the current slot, on the bottom row (viewer, search, line window)
    int64_t LIMIT;                        // the last valid slot, or 30000 while more lines may follow (line window)
    int64_t REDUCE;                       // lines the last backward slide moved the window by (GETLESS)
    int64_t START;                        // the first line the match screen shows (the search)
    int64_t STOP;                         // lines the match screen shows below the match (the search)
    int16_t HOLD;                         // the column of the match being shown (CHECKFORMATCH)
    int16_t D;                            // the position in the search text being compared (SUBSEARCH)
    int16_t AMOUNT;                       // the autoscroll's wait in ms, ten of them a step (AUTOMATIC)
    int16_t CC;                           // the chosen chapter's entry number (MAINMENU)
    platform::ShortString<70> SEARCHSTR;  // the search text in CP437, upper-cased (SEARCH)
    std::string search_text;              // the search text as typed, in UTF-8, up to 70 characters (SEARCH)
    bool search_not_cp437;                // it holds a character CP437 has not (SEARCH)
    text::Utf8Needle needle;              // the search text as a UTF-8 chapter is searched for it (CHECKFORMATCH)
    platform::ShortString<70> TEMPSTR;    // the index line just read (GETCFG)
    // The line window: slots 1 to 400, a CP437 chapter's lines as their cells, a UTF-8
    // chapter's as their shown text (line window).
    platform::ShortString<kLineBytes> THING[401];
    // The five title lines, 1 to 5, their first 34 cells, padded: a CP437 index's as their
    // cells, a UTF-8 index's as their shown text (GETCFG).
    platform::ShortString<4 * 34> TITLESTR[6];
    platform::ShortString<12> FILENAME[21];  // the chapters' file names, 1 to 20 (GETCFG)
    text::TextFile INFILE;                   // the index, then the open chapter (bound and opened by CHECKFILE)
    bool index_utf8;                         // the index is UTF-8: its titles are text (GETCFG)
};
extern MainState MAIN;

}  // namespace viewer
