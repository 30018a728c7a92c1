// Helpers shared by the viewer's files: writing chapter lines into the viewing area,
// discarding the keys that wait at the end of a slide, and marking the End walk.
#pragma once

#include "platform/short_string.h"

namespace viewer {

// Writes a line that has more lines below it. A line that filled its row has already
// moved the cursor to the next row, so it gets no line end of its own.
void put_line(const platform::ShortString<80>& line);
// Writes the bottom line of the picture; it never scrolls the viewing area, even when it
// fills the bottom row.
void put_last_line(const platform::ShortString<80>& line);

// Reads every waiting key into U, so U is left holding the last one.
void discard_waiting_keys();

// While one lives, the forward slides belong to the End walk: only its last slide, the
// one that meets the end of the chapter, fills the window.
struct EndWalk {
    EndWalk();
    ~EndWalk();
    EndWalk(const EndWalk&) = delete;
    EndWalk& operator=(const EndWalk&) = delete;
};

}  // namespace viewer
