// One pass over a text file that measures its lines the way the line reader splits them,
// for the publication checker: long lines, tabs, control codes and an early Ctrl-Z; and
// what the start of a file says of it: text, UTF-16 text or no text at all.
#pragma once

#include <cstdint>

#include "text/textfile.h"

namespace text {

// Lines holding one kind of finding: how many, the first (from 1) and, for control codes,
// the first code met.
struct LineFinding {
    int64_t lines;
    int64_t first_line;
    uint8_t first_code;
    int64_t last_line;  // the line last counted, so a line counts once
};

struct LineScan {
    int64_t lines;           // as skip_lines counts them: a last line without its end counts
    LineFinding long_lines;  // more cells than the width
    LineFinding crowded;     // in UTF-8, cut before the width: their shown bytes overfill the room
    LineFinding tabs;
    LineFinding controls;    // codes below 32 other than CR, LF, tab and Ctrl-Z
    LineFinding unshown;     // in UTF-8 cells: characters no glyph is drawn for (unshown_kind)
    char32_t first_unshown;  // the first of them
    int64_t ctrl_z_line;     // the line holding the first Ctrl-Z, 0 if none
    uint64_t bytes_after_z;  // the bytes after that Ctrl-Z, which no read ever gives
    // The first byte of 128 or above before the text's end: its line (0 if none), its file
    // offset, and the bytes from it, up to four and not past its block, to tell UTF-8 by.
    int64_t first_high_line;
    uint64_t first_high_offset;
    char first_high[4];
    int first_high_len;
};

// Why no terminal draws a glyph for the character u, by what Unicode says of it:
// "unassigned", "private use" or "control"; null when it has one.
const char* unshown_kind(char32_t u);

// Reads f, open anywhere, once to its physical end. Lines end at CR, LF or CR LF; the
// first Ctrl-Z ends the text, and what follows it is only counted. A line's cells are as
// the line reader shows it in the encoding: in CP437 its bytes; in Unix text its bytes, a
// tab reaching the next multiple of 8; in UTF-8 its graphemes' cells (Utf8Line's measure
// of it, cut at width cells or line_bytes bytes of its shown text), tabs the same, and
// each of its characters is looked at, as unshown_kind tells.
void scan_lines(TextFile& f, int64_t width, int64_t line_bytes, Encoding encoding, LineScan& out);

// What the first bytes of a file are: text the reader shows (UTF-8 or CP437), UTF-16
// text (by its byte-order mark, or one byte of every two a NUL), or no text: a NUL byte,
// or more control codes than a quarter of the bytes (codes below 32 other than the tab,
// the line ends, form feed, Esc and Ctrl-Z).
enum class StartKind : uint8_t { kText, kUtf16, kNulBytes, kControlBytes };
StartKind kind_of_start(const char* p, size_t n);

}  // namespace text
