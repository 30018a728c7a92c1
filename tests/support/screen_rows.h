// Reading the headless screen for assertions: a row's text (code page 437 bytes as chars),
// one cell and its colours, the viewing area as chapter lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/device.h"

namespace testing_platform {

// 1-based row, trailing blanks kept; or len cells from column col. A cell that holds no
// code page 437 code reads as 0xFF.
std::string row_text(const platform::Screen& s, int row);
std::string row_text(const platform::Screen& s, int row, int col, int len);
// The same row as the UTF-8 a terminal shows: code page 437 codes by their glyphs (ASCII
// as itself), other characters as themselves, a wide one's right half left out.
std::string row_utf8(const platform::Screen& s, int row, int col = 1, int len = platform::kScreenW);
// Rows 1 to 24 as the terminal shows them, in UTF-8, without their trailing blanks.
std::vector<std::string> viewing_rows_utf8(const platform::Screen& s);
platform::Cell cell(const platform::Screen& s, int col, int row);
inline int fg(platform::Cell c) { return c.attr & 0x0f; }
inline int bg(platform::Cell c) { return (c.attr >> 4) & 0x07; }
inline bool blinks(platform::Cell c) { return (c.attr & 0x80) != 0; }

// Rows 1 to 24 read as chapter lines: each row's text without its trailing blanks.
std::vector<std::string> rows(const platform::Screen& s);
// What rows() reads when the viewing area holds lines first to last of the chapter from
// row 1 and nothing below (each cut to the screen's width).
std::vector<std::string> showing(const std::vector<std::string>& chapter, int first, int last);
// s padded with blanks to the screen's width.
std::string padded(std::string s);

}  // namespace testing_platform
