// UTF-8 written anew for the oracles: the well-formed byte sequences, what a file's
// first block says about its encoding, and the cells a line of plain characters takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace fuzz {

// One piece of UTF-8 text: a byte below 128, a whole character, or a byte that is neither.
struct Utf8Piece {
    enum Kind : uint8_t { kAscii, kChar, kBad } kind;
    char32_t u;      // the byte or the character
    size_t at, len;  // where its bytes stand
};

// The well-formed sequences: lead byte, length, and the range of the second byte.
inline int utf8_length(uint8_t c, uint8_t& lo, uint8_t& hi) {
    lo = 0x80;
    hi = 0xbf;
    if (c == 0xe0) lo = 0xa0;  // no overlong forms
    if (c == 0xed) hi = 0x9f;  // no surrogates
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;  // nothing past U+10FFFF
    if (c >= 0xc2 && c <= 0xdf) return 2;
    if (c >= 0xe0 && c <= 0xef) return 3;
    if (c >= 0xf0 && c <= 0xf4) return 4;
    return 0;
}

// The pieces of s; a sequence cut by the end of s is cut_at_end many bad bytes, or, when
// cut_is_valid, one character of value 0 (a start that the next bytes may complete).
inline std::vector<Utf8Piece> utf8_pieces(const std::string& s, bool cut_is_valid = false) {
    std::vector<Utf8Piece> out;
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        if (c < 0x80) {
            out.push_back({Utf8Piece::kAscii, c, i, 1});
            ++i;
            continue;
        }
        uint8_t lo, hi;
        const int len = utf8_length(c, lo, hi);
        char32_t u = c & (0xff >> (len + 1));
        size_t k = 1;
        for (; len && k < static_cast<size_t>(len) && i + k < s.size(); ++k) {
            const uint8_t cc = static_cast<uint8_t>(s[i + k]);
            if (cc < (k == 1 ? lo : 0x80) || cc > (k == 1 ? hi : 0xbf)) break;
            u = (u << 6) | (cc & 0x3f);
        }
        if (len && k == static_cast<size_t>(len)) {
            out.push_back({Utf8Piece::kChar, u, i, k});
        } else if (len && i + k == s.size() && cut_is_valid) {
            out.push_back({Utf8Piece::kChar, 0, i, k});
        } else {
            // Each byte of a broken start is bad on its own.
            for (size_t b = 0; b < (len ? k : 1); ++b) out.push_back({Utf8Piece::kBad, 0, i + b, 1});
        }
        i += len ? k : 1;
    }
    return out;
}

// Whether a file starting with block (its first bytes, up to the first Ctrl-Z) is read as
// UTF-8: it starts with the byte-order mark, or it is well-formed and holds a character
// of more than one byte; a sequence cut by the block's end counts as well-formed.
inline bool reads_as_utf8(const std::string& block) {
    if (block.compare(0, 3, "\xef\xbb\xbf") == 0) return true;
    bool multi = false;
    for (const Utf8Piece& p : utf8_pieces(block, true)) {
        if (p.kind == Utf8Piece::kBad) return false;
        multi |= p.kind == Utf8Piece::kChar;
    }
    return multi;
}

// Characters whose cell depends on their neighbours (combining marks, joiners, selectors,
// flags, the byte-order mark) or that take no cell; a line holding one is checked loosely.
inline bool has_no_cell_of_its_own(char32_t u) {
    return (u >= 0x0300 && u <= 0x036f) || (u >= 0x0483 && u <= 0x0489) || (u >= 0x0591 && u <= 0x05c7) ||
           (u >= 0x0610 && u <= 0x061a) || (u >= 0x064b && u <= 0x065f) || (u >= 0x0900 && u <= 0x0dff) ||
           (u >= 0x0e31 && u <= 0x0e4e) || (u >= 0x1ab0 && u <= 0x1aff) || (u >= 0x1dc0 && u <= 0x1dff) ||
           (u >= 0x200b && u <= 0x200f) || (u >= 0x2028 && u <= 0x202e) || (u >= 0x2060 && u <= 0x206f) ||
           (u >= 0x20d0 && u <= 0x20ff) || (u >= 0x302a && u <= 0x302f) || (u >= 0x3099 && u <= 0x309a) ||
           (u >= 0xfe00 && u <= 0xfe0f) || (u >= 0xfe20 && u <= 0xfe2f) || u == 0xfeff ||
           (u >= 0xfff9 && u <= 0xfffb) || (u >= 0x1f1e6 && u <= 0x1f1ff) || (u >= 0x1f3fb && u <= 0x1f3ff) ||
           (u >= 0xe0000 && u <= 0xe0fff) || u == 0x00ad || u == 0x034f || u == 0x061c || u == 0x180e ||
           (u >= 0x1160 && u <= 0x11ff) || (u >= 0xd7b0 && u <= 0xd7ff);
}

}  // namespace fuzz
