// The PC character set (code page 437) on a terminal: the Unicode glyph of every code,
// the code of a typed Unicode character, and plain ASCII stand-ins for terminals whose
// locale cannot show the glyphs.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

// The Unicode code point shown for a code; 0 shows as a blank, 1-31 and 127 as their
// glyphs (smiley, hearts, arrows, house).
char32_t cp437_to_unicode(uint8_t code);

// The code whose glyph is u, or -1 when the character set has none. ASCII maps to itself;
// a few look-alike code points (Greek beta for the sharp s, micro sign for mu) map too.
int unicode_to_cp437(char32_t u);

// A printable ASCII character that stands for a code: itself for 32-126, box lines as
// + - |, blocks and shades as #, accented letters as their base letter.
char cp437_to_ascii(uint8_t code);

// The look-alike code points unicode_to_cp437 takes besides the glyphs themselves.
struct Cp437Alias {
    char32_t u;
    uint8_t code;
};
std::span<const Cp437Alias> cp437_aliases();

}  // namespace platform
