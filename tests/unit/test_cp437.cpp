// The code page 437 tables: every code has its own glyph and finds its way back, and the
// ASCII stand-ins are printable.
#include <gtest/gtest.h>

#include <set>

#include "platform/cp437.h"

namespace {

using namespace platform;

TEST(Cp437, EveryCodeHasItsOwnGlyphAndComesBack) {
    std::set<char32_t> seen;
    for (int c = 1; c < 256; ++c) {
        char32_t u = cp437_to_unicode(static_cast<uint8_t>(c));
        EXPECT_TRUE(seen.insert(u).second) << "glyph of " << c << " repeats";
        EXPECT_GE(u, 0x20u) << c;  // never a control character on the terminal
        if (c == 7) continue;      // a typed bullet is the centred dot 249, not the bell
        EXPECT_EQ(unicode_to_cp437(u), c) << c;
    }
    EXPECT_EQ(cp437_to_unicode(0), U' ');
}

TEST(Cp437, KnownGlyphs) {
    EXPECT_EQ(cp437_to_unicode(1), U'\u263A');
    EXPECT_EQ(cp437_to_unicode(127), U'\u2302');
    EXPECT_EQ(cp437_to_unicode(130), U'\u00E9');
    EXPECT_EQ(cp437_to_unicode(186), U'\u2551');
    EXPECT_EQ(cp437_to_unicode(201), U'\u2554');
    EXPECT_EQ(cp437_to_unicode(205), U'\u2550');
    EXPECT_EQ(cp437_to_unicode(219), U'\u2588');
    EXPECT_EQ(cp437_to_unicode(255), U'\u00A0');
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), -1);
}

TEST(Cp437, AsciiStandInsArePrintable) {
    for (int c = 0; c < 256; ++c) {
        char a = cp437_to_ascii(static_cast<uint8_t>(c));
        EXPECT_TRUE(a >= 32 && a < 127) << c;
        if (c >= 32 && c < 127) {
            EXPECT_EQ(a, c);
        }
    }
    EXPECT_EQ(cp437_to_ascii(186), '|');
    EXPECT_EQ(cp437_to_ascii(205), '-');
    EXPECT_EQ(cp437_to_ascii(201), '+');
    EXPECT_EQ(cp437_to_ascii(219), '#');
    EXPECT_EQ(cp437_to_ascii(130), 'e');
}

}  // namespace
