// Helpers shared by the viewer's files: writing chapter lines into the viewing area and
// discarding the keys that wait at the end of a slide.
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

}  // namespace viewer
