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

// The script of a letter (Unicode's general category L) that UTF-8 writes in one or two
// bytes, 0 for anything else: 1 Latin (the ASCII letters too), then Greek, Cyrillic,
// Armenian, Hebrew, Arabic, Syriac, Thaana, NKo by their blocks.
inline int letter_script(char32_t u) {
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) return 1;
    struct Letters {
        char32_t from, to;
    };
    static constexpr Letters kLetters[] = {
        {0xaa, 0xaa},   {0xb5, 0xb5},   {0xba, 0xba},   {0xc0, 0xd6},   {0xd8, 0xf6},   {0xf8, 0x2af},  {0x370, 0x374},
        {0x376, 0x377}, {0x37a, 0x37d}, {0x37f, 0x37f}, {0x386, 0x386}, {0x388, 0x38a}, {0x38c, 0x38c}, {0x38e, 0x3a1},
        {0x3a3, 0x3f5}, {0x3f7, 0x481}, {0x48a, 0x52f}, {0x531, 0x556}, {0x559, 0x559}, {0x560, 0x588}, {0x5d0, 0x5ea},
        {0x5ef, 0x5f2}, {0x620, 0x64a}, {0x66e, 0x66f}, {0x671, 0x6d3}, {0x6d5, 0x6d5}, {0x6e5, 0x6e6}, {0x6ee, 0x6ef},
        {0x6fa, 0x6fc}, {0x6ff, 0x6ff}, {0x710, 0x710}, {0x712, 0x72f}, {0x74d, 0x7a5}, {0x7b1, 0x7b1}, {0x7ca, 0x7ea},
        {0x7f4, 0x7f5}, {0x7fa, 0x7fa},
    };
    bool letter = false;
    for (const Letters& l : kLetters) letter |= u >= l.from && u <= l.to;
    if (!letter) return 0;
    struct Block {
        char32_t to;
        int script;
    };
    // Arabic Supplement (U+0750-077F) sits between Syriac and Thaana.
    static constexpr Block kBlocks[] = {{0x2af, 1}, {0x3ff, 2}, {0x52f, 3}, {0x58f, 4}, {0x5ff, 5},
                                        {0x6ff, 6}, {0x74f, 7}, {0x77f, 6}, {0x7bf, 8}, {0x7ff, 9}};
    for (const Block& b : kBlocks)
        if (u <= b.to) return b.script;
    return 0;
}

// How a file whose first block is block (up to 64 KB) is read; file_ends: the file ends
// with the block. UTF-8 when it starts with the byte-order mark, or when its bytes before
// the first Ctrl-Z are well-formed (a sequence cut by the block's end counts as such only
// where the file goes on) and one character of them tells: of three or four bytes, not a
// private-use or non-character, whose bytes after the first are not all B0-BF; of two
// bytes, a letter with a letter of its script beside it (on both sides if its second byte
// is B0-BF, and then not both of them such two-byte letters), a mark from U+0300 to
// U+036F and the others of two bytes that follow a letter, its second byte below B0, or a
// sign from U+00A0 to U+00AF with bytes below 128 on both sides.
// Otherwise Unix text when it is ASCII holding an LF and no CR, else CP437.
enum class FileReading { kCp437, kUtf8, kUnixText };
inline FileReading reading_of(const std::string& block, bool file_ends = false) {
    if (block.compare(0, 3, "\xef\xbb\xbf") == 0) return FileReading::kUtf8;
    const size_t sub = block.find('\x1a');
    const std::string text = block.substr(0, sub);
    const bool ends = file_ends || sub != std::string::npos;
    const std::vector<Utf8Piece> pieces = utf8_pieces(text, !ends);
    bool multi = false;
    for (const Utf8Piece& p : pieces) {
        if (p.kind == Utf8Piece::kBad) return FileReading::kCp437;
        multi |= p.kind == Utf8Piece::kChar;
    }
    if (!multi)
        return text.find('\n') != std::string::npos && text.find('\r') == std::string::npos ? FileReading::kUnixText
                                                                                            : FileReading::kCp437;
    auto second_high = [&](const Utf8Piece& p) {
        return p.len >= 2 && static_cast<uint8_t>(text[p.at + 1]) >= 0xb0 &&
               static_cast<uint8_t>(text[p.at + 1]) <= 0xbf;
    };
    auto is_mark = [](char32_t u) {
        return (u >= 0x300 && u <= 0x36f) || (u >= 0x483 && u <= 0x489) || (u >= 0x591 && u <= 0x5bd) || u == 0x5bf ||
               u == 0x5c1 || u == 0x5c2 || u == 0x5c4 || u == 0x5c5 || u == 0x5c7 || (u >= 0x610 && u <= 0x61a) ||
               (u >= 0x64b && u <= 0x65f) || u == 0x670 || (u >= 0x6d6 && u <= 0x6dc) || (u >= 0x6df && u <= 0x6e4) ||
               u == 0x6e7 || u == 0x6e8 || (u >= 0x6ea && u <= 0x6ed);
    };
    // Each piece's script, a mark taking that of the letter before it.
    std::vector<int> script(pieces.size(), 0);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Utf8Piece& p = pieces[i];
        if (p.kind != Utf8Piece::kChar || p.u == 0) {
            script[i] = p.kind == Utf8Piece::kAscii ? letter_script(p.u) : 0;
            continue;
        }
        script[i] = p.len == 2 && is_mark(p.u) ? (i > 0 ? script[i - 1] : 0) : letter_script(p.u);
    }
    // The byte before the block, when the block is not the file's start, is not known.
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Utf8Piece& p = pieces[i];
        if (p.kind != Utf8Piece::kChar || p.u == 0) continue;
        if (p.len >= 3) {
            bool all_high = true;
            for (size_t k = 1; k < p.len; ++k)
                all_high &=
                    static_cast<uint8_t>(text[p.at + k]) >= 0xb0 && static_cast<uint8_t>(text[p.at + k]) <= 0xbf;
            const bool private_use = (p.u >= 0xe000 && p.u <= 0xf8ff) || p.u >= 0xf0000;
            const bool non_char = (p.u >= 0xfdd0 && p.u <= 0xfdef) || (p.u & 0xfffe) == 0xfffe;
            if (!all_high && !private_use && !non_char) return FileReading::kUtf8;
            continue;
        }
        if (is_mark(p.u)) {
            if (i > 0 && script[i - 1] != 0 && !second_high(p)) return FileReading::kUtf8;
            continue;
        }
        if (script[i] == 0) {
            // U+00A0 to ¯ between characters of one byte (the file's start counts as one).
            const bool plain_left = i == 0 || pieces[i - 1].kind == Utf8Piece::kAscii;
            const bool plain_right = i + 1 < pieces.size() && pieces[i + 1].kind == Utf8Piece::kAscii;
            if (p.u >= 0xa0 && p.u <= 0xaf && plain_left && plain_right) return FileReading::kUtf8;
            continue;
        }
        const bool left = i > 0 && script[i - 1] == script[i];
        const bool right = i + 1 < pieces.size() && script[i + 1] == script[i];
        if (!second_high(p)) {
            if (left || right) return FileReading::kUtf8;
            continue;
        }
        auto pair_letter = [&](size_t k) {
            return pieces[k].kind == Utf8Piece::kChar && pieces[k].len == 2 && second_high(pieces[k]) &&
                   !is_mark(pieces[k].u);
        };
        if (left && right && !(pair_letter(i - 1) && pair_letter(i + 1))) return FileReading::kUtf8;
    }
    return FileReading::kCp437;
}

inline bool reads_as_utf8(const std::string& block, bool file_ends = false) {
    return reading_of(block, file_ends) == FileReading::kUtf8;
}

// Whether the first 64 KB of bytes, of which a fault lets fail_at be read, are all of the
// file: its reading ends at their end.
inline bool block_is_file(const std::string& bytes, uint64_t fail_at, size_t block) {
    return bytes.size() < block && fail_at > bytes.size();
}

// A line of Unix text as cells: each tab blanks up to the next multiple of 8, cut at cap.
inline std::string tabs_expanded(const std::string& line, size_t cap) {
    std::string out;
    for (char c : line) {
        if (out.size() >= cap) break;
        if (c == '\t')
            out.append(8 - out.size() % 8, ' ');
        else
            out.push_back(c);
    }
    return out.substr(0, cap);
}

// Characters that surely take cells of their own, as many as the C library's wcwidth
// says (one, or two for wide ones): letters, signs and pictures of blocks that hold no
// combining marks, joiners, selectors or format characters. A line holding any other
// character is checked loosely, as its cells may depend on its neighbours.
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
