// The main program's record: the publication data, the line window and the search state.
// Data only, so that every module that reads it sees none of the shell's procedures.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/short_string.h"
#include "platform/textfile.h"

namespace shell {

struct MainState {
    bool CENTER, FIRSTTIME, LESS, MORE, FOUND;
    uint8_t PLACE, TITLELENGTH, MAXLENGTH, TOTAL;
    uint8_t CAPITALELEMENT;
    // Line counters are 64-bit so that chapters of any length keep the window right.
    int64_t FILECOUNT, DC, LIMIT, REDUCE, START, STOP;
    int16_t HOLD, D, AMOUNT, CC;
    platform::ShortString<70> SEARCHSTR, TEMPSTR;
    platform::ShortString<80> THING[401];  // slots 1 to 400
    platform::ShortString<34> TITLESTR[6];  // 1 to 5
    platform::ShortString<12> FILENAME[21];  // 1 to 20
    platform::TextFile INFILE;

    // Byte offset in INFILE of each window start line 1 + 300*j, recorded as the window
    // slides forward, so a backward slide can seek instead of re-reading the chapter.
    // A deque grows without copying, so a long chapter's offsets never stand twice in memory.
    std::deque<uint64_t> window_offsets;
};
extern MainState MAIN;

}  // namespace shell
