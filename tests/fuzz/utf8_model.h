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

// Whether a file whose first block is block (up to 64 KB) is read as UTF-8: it starts with
// the byte-order mark, or its bytes before the first Ctrl-Z are well-formed and hold a
// character of more than one byte. A sequence cut by the block's end counts as one; one
// cut by the Ctrl-Z that ends the file does not.
inline bool reads_as_utf8(const std::string& block) {
    if (block.compare(0, 3, "\xef\xbb\xbf") == 0) return true;
    const size_t sub = block.find('\x1a');
    const std::string text = block.substr(0, sub);
    bool multi = false;
    for (const Utf8Piece& p : utf8_pieces(text, sub == std::string::npos)) {
        if (p.kind == Utf8Piece::kBad) return false;
        multi |= p.kind == Utf8Piece::kChar;
    }
    return multi;
}

// Characters that surely take one cell of their own: letters, signs and pictures of blocks
// that hold no combining marks, joiners or selectors. A line holding any other character
// is checked loosely, as its cells may depend on its neighbours.
inline bool takes_one_cell(char32_t u) {
    struct Range {
        char32_t from, to;
    };
    static constexpr Range kPlain[] = {
        {0x0080, 0x00ac},   {0x00ae, 0x024f},  // C1 controls, Latin-1, Latin Extended; no soft hyphen
        {0x0370, 0x0377},   {0x037a, 0x03ff},  // Greek
        {0x0400, 0x0482},   {0x048a, 0x04ff},  // Cyrillic
        {0x2010, 0x2027},   {0x2030, 0x205e},  // punctuation
        {0x20a0, 0x20c0},   {0x2100, 0x23ff},  // currency, letterlike, arrows, mathematics
        {0x2500, 0x26ff},                      // box drawing, blocks, shapes, symbols
        {0x3041, 0x3096},   {0x30a1, 0x30fa},  // kana
        {0x4e00, 0x9fff},   {0xac00, 0xd7a3},  // CJK ideographs, Hangul syllables
        {0x1f600, 0x1f64f},                    // faces
    };
    for (const Range& r : kPlain)
        if (u >= r.from && u <= r.to) return true;
    return false;
}

}  // namespace fuzz
