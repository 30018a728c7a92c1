// UTF-8 validity, written once: strict UTF-8, no overlong forms, no surrogates, nothing
// past U+10FFFF. The key decoder and the chapters' decoder both read UTF-8 through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::utf8 {

// One step of decoding: a character of len bytes, one bad byte (len 1: decoding goes on
// at the next byte), or a valid start of a sequence that the n bytes at hand end too
// early to finish (len n).
struct Step {
    enum Kind : uint8_t { kChar, kBad, kCut } kind;
    char32_t u;
    int len;
};

// Whether p[0, n) starts with a well-formed character of two bytes: the quick paths'
// test, the same rule as decode's.
inline bool two_byte_char(const uint8_t* p, size_t n) {
    return n >= 2 && p[0] >= 0xC2 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80;
}

// The step at p[0, n), n at least 1.
inline Step decode(const uint8_t* p, size_t n) {
    const uint8_t b = p[0];
    if (b < 0x80) return {Step::kChar, b, 1};
    int need;
    char32_t u;
    // The allowed range of the second byte rules out overlong forms, surrogates and
    // code points past U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 2;
        u = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 3;
        u = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 4;
        u = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return {Step::kBad, 0, 1};
    }
    for (int i = 1; i < need; ++i) {
        if (static_cast<size_t>(i) >= n) return {Step::kCut, 0, static_cast<int>(n)};
        const uint8_t c = p[i];
        if (c < lo || c > hi) return {Step::kBad, 0, 1};
        lo = 0x80;
        hi = 0xBF;
        u = (u << 6) | (c & 0x3F);
    }
    return {Step::kChar, u, need};
}

// Whether p[0, n) starts with a character of three bytes whose lead needs no narrower range of
// its second byte (not 0xE0, not 0xED), as most of the first plane's are; its code point
// in u. The quick way of the decoders that show text: a subset of what decode accepts.
inline bool usual_three(const uint8_t* p, size_t n, char32_t& u) {
    if (n < 3) return false;
    const uint8_t b = p[0];
    if (b < 0xE1 || b > 0xEF || b == 0xED || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
    u = static_cast<char32_t>((b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
    return true;
}

}  // namespace platform::utf8
