// Code page 437 glyphs as Unicode, the way back for typed characters, and ASCII stand-ins.
#include "platform/cp437.h"

namespace platform {

namespace {

// Glyphs of the codes 0-31 (0 is shown blank) and 128-255; 32-126 are ASCII, 127 is the house.
constexpr char32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Characters people type for a glyph that Unicode also has under another code point.
constexpr Cp437Alias kAliases[] = {
    {0x03B2, 225},  // Greek beta for the sharp s
    {0x03BC, 230},  // Greek mu for the micro sign
    {0x2126, 234},  // ohm sign
    {0x2205, 237},  // empty set
    {0x03D5, 237},  // phi symbol
    {0x2208, 238},  // element of
    {0x2211, 228},  // n-ary sum
    {0x2022, 249},  // a typed bullet is the centred dot, not the control code 7
};

constexpr char kLowAscii[] = " oo*****#o#oo***><|!PS-|^v><L-^v";

constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--%%!<>"   // A0
    "###|++++++|+++++"   // B0
    "++++-++++++++-++"   // C0
    "+++++++++++#####"   // D0
    "aBGpSsutFOOd8oen"   // E0
    "=+><||/~o..vn2# ";  // F0
static_assert(sizeof(kLowAscii) == 33 && sizeof(kHighAscii) == 129);

}  // namespace

char32_t cp437_to_unicode(uint8_t code) {
    if (code < 32) return kLow[code];
    if (code == 127) return 0x2302;
    if (code < 128) return code;
    return kHigh[code - 128];
}

int unicode_to_cp437(char32_t u) {
    if (u >= 32 && u < 127) return static_cast<int>(u);
    for (const Cp437Alias& a : kAliases)
        if (a.u == u) return a.code;
    for (int i = 0; i < 128; ++i)
        if (kHigh[i] == u) return 128 + i;
    for (int i = 1; i < 32; ++i)
        if (kLow[i] == u) return i;
    if (u == 0x2302) return 127;
    return -1;
}

std::span<const Cp437Alias> cp437_aliases() { return kAliases; }

char cp437_to_ascii(uint8_t code) {
    if (code < 32) return kLowAscii[code];
    if (code == 127) return '^';
    if (code < 128) return static_cast<char>(code);
    return kHighAscii[code - 128];
}

}  // namespace platform
