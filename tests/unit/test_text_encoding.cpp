// Telling UTF-8 from CP437 and decoding UTF-8 lines into their shown text: the detection
// rule at the edges of its block, bad bytes, marks, tabs, format characters, characters of
// no or double width, lines fed in pieces, and the text kept for printing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/unicode.h"
#include "platform/utf8.h"
#include "tests/fuzz/utf8_model.h"
#include "text/text_encoding.h"

namespace {

using namespace platform;
using namespace text;

// Here the decoder grows the string itself, so nothing is resized afterwards. What finish returns
// is a count of columns, which differs from the string's length as soon as a character has more
// than one byte or no width.
std::string text(const std::string& bytes, int cap, int* columns = nullptr) {
    std::string out;
    Utf8Line line;
    line.start_text(&out, cap);
    line.feed(bytes.data(), bytes.size());
    const int n = line.finish();
    if (columns) *columns = n;
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(EncodingDetection, TheRuleAndItsEdges) {
    const std::string box_art = "\xC9\xCD\xCD\xBB\r\n\xBA  \xBA\r\n\xC8\xCD\xCD\xBC\r\n";  // a CP437 frame
    const std::string late = std::string(kDetectionBlock, 'a') + "caf\xC3\xA9";
    struct Case {
        std::string bytes;
        Encoding expect;
        const char* why;
    };
    const Encoding U = Encoding::kUtf8, C = Encoding::kCp437, X = Encoding::kUnixText;
    const std::vector<Case> cases = {
        {"", C, "empty"},
        {"plain\ttext\r\n", C, "ASCII with DOS line ends"},
        {"plain\ttext\n", X, "ASCII with Unix line ends"},
        {"plain\ttext", C, "ASCII with no line end at all"},
        {"one\ntwo\r\n", C, "ASCII with both line ends"},
        {"caf\xC3\xA9\r\n", U, "one two-byte letter after a letter"},
        {"\xEF\xBB\xBFplain", U, "a byte-order mark"},
        {"\xEF\xBB\xBF\xC9\xCD", U, "a byte-order mark decides even before bad bytes"},
        {box_art, C, "CP437 box lines"},
        {"Caf\x82 cr\x8Ame br\x96l\x82"
         "e",
         C, "CP437 accents"},
        {"\xB0\xB1\xB2\xDB\xDC\xDF", C, "CP437 shades and blocks"},
        {"\xC3\xA9\xC0\xAF", C, "an overlong form"},
        {"\xC3\xA9\xED\xA0\x80", C, "a surrogate"},
        {"\xC3\xA9\xF4\x90\x80\x80", C, "past U+10FFFF"},
        {"abc\xE2\x82", C, "a sequence cut by the end of the bytes is valid but tells nothing"},
        {"It\xE2\x80\x99s \xE2\x82", U, "... nor spoils what told before it"},
        {"abc\xE2\x82\x1A", C, "a sequence cut by Ctrl-Z is not valid"},
        {"abc\x1A\xC3\xA9", C, "what follows Ctrl-Z is not part of the file"},
        {late, C, "the first multi-byte sequence past the first block"},
        {std::string(kDetectionBlock - 1, 'a') + "\xC3\xA9", C, "a letter cut by the block's end"},
        {"\xC3\xA9t\xC3\xA9" + std::string(kDetectionBlock, 'a') + "\xFF", U, "bad bytes past the block"},
    };
    for (const Case& c : cases) EXPECT_EQ(detect_encoding(c.bytes.data(), c.bytes.size()), c.expect) << c.why;
    // Past plain ASCII at the file's start, EF BB BF is a character like any other.
    EXPECT_EQ(detect_encoding("\xEF\xBB\xBF\xFF", 4, {.at_file_start = false}), Encoding::kCp437);
    // Line ends in the plain ASCII before the bytes count for Unix text.
    EXPECT_EQ(detect_encoding("a\tb\n", 4, {.at_file_start = false, .cr_before = true}), Encoding::kCp437);
    EXPECT_EQ(detect_encoding("a\tb", 3, {.at_file_start = false, .lf_before = true}), Encoding::kUnixText);
}

// Byte pairs and triples that CP437 text and box art make are valid UTF-8 but tell
// nothing; real UTF-8, even one short word, tells. at_file_end: the bytes are the whole
// file, so a sequence cut by their end is a lone CP437 byte.
TEST(EncodingDetection, Cp437PairsAreNoEvidenceButShortRealUtf8Is) {
    struct Case {
        std::string bytes;
        bool utf8;
        const char* why;
    };
    const std::vector<Case> cases = {
        // CP437: a shade after a block, box corners after lines, a tee and an accent.
        {"Score: \xDB\xB1 half\r\n", false, "DB B1 is the block and the shade"},
        {"Box \xCD\xBB end\r\n", false, "CD BB is a double line and its corner"},
        {"Table \xD1\xB8 top\r\n", false, "D1 B8: two corner pieces, a letter of another script"},
        {"Line \xC4\xBF here\r\n", false, "C4 BF: a line and its corner"},
        {"Tee \xC2\x80 cedilla\r\n", false, "C2 80: a C1 control"},
        {"Title\xCD\xBB\r\n", false, "a Greek letter from a box pair next to a Latin word"},
        {"Name\xC4\xBF\r\n", false, "a box pair as a letter needs a letter on both sides"},
        {"\xDA\xBF\xDA\xBF\xDA\xBF\r\n", false, "a row of small boxes: pairs beside pairs"},
        {"Shade \xE3\xB0\xB0 end\r\n", false, "three bytes whose last two are shades"},
        {"Last: \xCD", false, "a lone lead byte at the end of the file"},
        {"Caf\xC3\xA9 \xCD", false, "a lone lead byte at the end spoils the rest"},
        {"25 \xC2\xB0"
         "C\n",
         false, "a sign whose bytes are box pieces tells nothing"},
        {"x\xDB\xA9\n", false, "a block before a sign is no sign of two bytes"},
        {"x \xC2\x80 y\n", false, "a C1 control between blanks"},
        // UTF-8: one short word is enough.
        {"Caf\xC3\xA9\n", true, "Caf\xC3\xA9"},
        {"It\xE2\x80\x99s\n", true, "It\xE2\x80\x99s"},
        {"f\xC3\xBCr\n", true, "a letter whose bytes are box pieces, between letters"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n", true, "Cyrillic"},
        {"Cafe\xCC\x81\n", true, "a combining accent after a letter"},
        {"\xE4\xB8\xAD\xE6\x96\x87\n", true, "Chinese"},
        {"Smile \xF0\x9F\x98\x80\n", true, "an emoji"},
        {"Copyright \xC2\xA9 2001\n", true, "a copyright sign between blanks"},
        {"the \xC2\xAB"
         "Essential\xC2\xBB field\n",
         true, "guillemets"},
        {"\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\n", true, "box drawing in UTF-8"},
    };
    for (const Case& c : cases) {
        const Encoding e = detect_encoding(c.bytes.data(), c.bytes.size(), {.at_file_end = true});
        EXPECT_EQ(e == Encoding::kUtf8, c.utf8) << c.why;
    }
    // A lead byte cut by the end of the first 64 KB, where the file goes on, is no fault.
    const std::string cut = "Caf\xC3\xA9 \xCD";
    EXPECT_EQ(detect_encoding(cut.data(), cut.size(), {.at_file_end = false}), Encoding::kUtf8);
}

// Art and text as a DOS program's user would have made them, every high byte in a pair
// that is valid UTF-8: still CP437, cell for cell.
TEST(EncodingDetection, Cp437ArtThatIsValidUtf8StaysCp437) {
    const std::string art =
        "Health \xDB\xB1  Mana \xDB\xB0  Gold \xDB\xB2\r\n"
        "Exit \xCD\xBB  Map \xCD\xBC  Shop \xC4\xBF\r\n"
        "\xDA\xBF\xDA\xBF\xDA\xBF  \xC3\xB4  \xC2\x80 \xD1\xB8\r\n"
        "Score \xDB\xB1\xDB\xB1 ends \xCD";
    // Every byte but the last is well-formed UTF-8, by the model the fuzz targets use.
    size_t bad = 0;
    for (const fuzz::Utf8Piece& p : fuzz::utf8_pieces(art)) bad += p.kind == fuzz::Utf8Piece::kBad;
    ASSERT_EQ(bad, 1u);
    EXPECT_EQ(detect_encoding(art.data(), art.size(), {.at_file_end = true}), Encoding::kCp437);
}

// A line's shown text and the cells it takes.
struct Shown {
    std::string text;
    int cells;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Shown& s) {
    return o << testing::PrintToString(s.text) << " in " << s.cells;
}

Shown shown(const std::string& bytes, int cap, int byte_cap = 0, const std::vector<size_t>& cuts = {}) {
    if (byte_cap == 0) byte_cap = 4 * cap;
    std::string out(static_cast<size_t>(byte_cap), '?');
    Utf8Line line;
    line.start_cells(out.data(), cap, byte_cap);
    size_t from = 0;
    for (size_t at : cuts) {
        if (!line.feed(bytes.data() + from, at - from)) break;
        from = at;
    }
    if (from <= bytes.size()) line.feed(bytes.data() + from, bytes.size() - from);
    out.resize(static_cast<size_t>(line.finish()));
    return {out, line.cells()};
}

TEST(Utf8Lines, ShownTextByGraphemesAndCells) {
    struct Case {
        std::string bytes;
        int cap;
        Shown expect;
        const char* why;
        int byte_cap = 0;
    };
    const std::string sub = "\xE2\x96\xA0";  // the substitute, U+25A0
    const std::vector<Case> cases = {
        {"caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC", 80, {"caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC", 12}, "accents, euro"},
        {"\xD0\x96\xCE\xA9\xC5\x82\xE2\x94\x8F\xE2\x94\x81\xE2\x94\x93",
         80,
         {"\xD0\x96\xCE\xA9\xC5\x82\xE2\x94\x8F\xE2\x94\x81\xE2\x94\x93", 6},
         "Cyrillic, Greek, Polish, heavy box lines"},
        {"a\xFF"
         "b\x80"
         "c",
         80,
         {"a" + sub + "b" + sub + "c", 5},
         "bad bytes, one substitute each"},
        {"\xE2\x82x", 80, {sub + sub + "x", 3}, "a sequence cut short: one per byte"},
        {"\xC0\xAF\xED\xA0\x80", 80, {sub + sub + sub + sub + sub, 5}, "overlong form, lone surrogate"},
        {"\xC2\x85\xC2\x9B\xEE\x80\x80\xCD\xB8",
         80,
         {sub + sub + sub + sub, 4},
         "C1 controls, private use, unassigned"},
        {"e\xCC\x81t", 80, {"e\xCC\x81t", 2}, "a base and its mark in one cell"},
        {"\xCC\x81x", 80, {"\xE2\x97\x8C\xCC\x81x", 2}, "a mark with nothing before it stands on a dotted circle"},
        {"\xE2\x80\x8Dx", 80, {"x", 1}, "a joiner with nothing to join shows nothing"},
        // U+1100 U+1161 U+11A8 is one syllable of two cells; a vowel or final alone (U+D7D0
        // after a letter) would join whatever the terminal shows before it.
        {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8|",
         80,
         {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8|", 3},
         "a syllable of jamo is one wide cell"},
        {"\xEA\xB0\x80\xE1\x86\xA8|", 80, {"\xEA\xB0\x80\xE1\x86\xA8|", 3}, "a final joins the syllable before it"},
        {"C\xED\x9F\x90|", 80, {"C" + sub + "|", 3}, "a final jamo alone is the substitute"},
        // U+0915 U+093E: the vowel sign is a spacing mark, a cell of its own on a terminal.
        {"\xE0\xA4\x95\xE0\xA4\xBE|", 80, {"\xE0\xA4\x95\xE0\xA4\xBE|", 3}, "a spacing mark takes a cell"},
        {"ab\xE0\xA4\x95\xE0\xA4\xBE", 3, {"ab\xE0\xA4\x95", 3}, "a spacing mark is cut as a character"},
        {"a\tb", 80, {"a       b", 9}, "a tab to the next multiple of 8"},
        {"abcde\tX", 6, {"abcde ", 6}, "a tab cut by the capacity"},
        {"\xE4\xB8\xAD\xE6\x96\x87|", 80, {"\xE4\xB8\xAD\xE6\x96\x87|", 5}, "wide characters take two cells"},
        {"abc\xE4\xB8\xAD", 4, {"abc", 3}, "a wide character with one cell left is left out"},
        {"\xF0\x9F\x98\x80|", 80, {"\xF0\x9F\x98\x80|", 3}, "an emoji is wide"},
        {"\xE2\x9D\xA4\xEF\xB8\x8F|",
         80,
         {"\xE2\x9D\xA4\xEF\xB8\x8F|", 2},
         "a variation selector stays with its character"},
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7|",
         80,
         {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7|", 3},
         "a joined family is one picture"},
        {"a\xE2\x80\x8B"
         "b\xC2\xAD"
         "c\xEF\xBB\xBF"
         "d",
         80,
         {"abcd", 4},
         "zero-width space, soft hyphen, byte-order mark"},
        {"a\xE2\x80\xAE"
         "b\xE2\x80\xAC"
         "c\xE2\x81\xA6"
         "d\xE2\x81\xA9\xE2\x80\x8F",
         80,
         {"abcd", 4},
         "bidi override, isolate and mark take no cell"},
        {"\x01\x07\x08\x1B\x7F", 80, {"\x01\x07\x08\x1B\x7F", 5}, "one-byte controls as in CP437"},
        {repeat("\xC3\xA9", 81), 80, {repeat("\xC3\xA9", 80), 80}, "80 cells of two-byte characters"},
        {repeat("\xE4\xB8\xAD", 41), 80, {repeat("\xE4\xB8\xAD", 40), 80}, "80 cells of wide characters"},
        {"a" + repeat("\xE4\xB8\xAD", 41), 80, {"a" + repeat("\xE4\xB8\xAD", 39), 79}, "a wide character at column 80"},
        {repeat("\xC3\xA9", 7), 80, {repeat("\xC3\xA9", 5), 5}, "the bytes' room never splits a character", 10},
        {"e" + repeat("\xCC\x81", 20), 80, {"e" + repeat("\xCC\x81", 15), 1}, "a letter buried under marks keeps some"},
        {"ae\xCC\x81z", 2, {"ae\xCC\x81", 2}, "a mark after the last cell still joins it"},
        {std::string(20, 'a') + "\xC3\xA9" + std::string(30, 'b'),
         40,
         {std::string(20, 'a') + "\xC3\xA9" + std::string(19, 'b'), 40},
         "plain runs cut by the capacity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(c.bytes, c.cap, c.byte_cap), c.expect) << c.why;
        // The line may come in pieces, cut anywhere: the text is the same.
        for (size_t at = 0; at <= c.bytes.size(); ++at)
            EXPECT_EQ(shown(c.bytes, c.cap, c.byte_cap, {at}), c.expect) << c.why << ", cut at " << at;
        std::vector<size_t> every;
        for (size_t at = 1; at < c.bytes.size(); ++at) every.push_back(at);
        EXPECT_EQ(shown(c.bytes, c.cap, c.byte_cap, every), c.expect) << c.why << ", byte by byte";
    }
}

TEST(Utf8Lines, RandomLinesDecodeAlikeInAnyPiecesAndInText) {
    // Random lines of the pieces that matter: the shown text is the same however the line
    // is cut into pieces, never more cells than the capacity, and the text kept for
    // printing is the same text.
    const std::vector<std::string> pieces = {"a",
                                             "e",
                                             " ",
                                             "\t",
                                             "\x01",
                                             "\xC3\xA9",
                                             "\xCC\x81",
                                             "\xE2\x80\x8D",
                                             "\xF0\x9F\x98\x80",
                                             "\xF0\x9F\x87\xAB",
                                             "\xE2\x82\xAC",
                                             "\xC2\x85",
                                             "\x80",
                                             "\xC3",
                                             "\xE2\x95",
                                             "\xFF",
                                             "\xED\xA0\x80",
                                             "\xEF\xB8\x8F",
                                             "\xE4\xB8\xAD",
                                             "\xE2\x80\xAE"};
    uint32_t seed = 1;
    auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int n = static_cast<int>(next() % 20);
        for (int i = 0; i < n; ++i) bytes += pieces[next() % pieces.size()];
        const int cap = 1 + static_cast<int>(next() % 30);
        const Shown whole = shown(bytes, cap, 40 * cap);
        ASSERT_LE(whole.cells, cap);
        ASSERT_EQ(text_cells(whole.text), whole.cells) << testing::PrintToString(bytes);
        const size_t cut1 = bytes.empty() ? 0 : next() % bytes.size(), cut2 = cut1 + (bytes.size() - cut1) / 2;
        ASSERT_EQ(shown(bytes, cap, 40 * cap, {cut1, cut2}), whole) << testing::PrintToString(bytes);
        int columns = 0;
        ASSERT_EQ(text(bytes, cap, &columns), whole.text) << testing::PrintToString(bytes);
        ASSERT_EQ(columns, whole.cells) << testing::PrintToString(bytes);
    }
}

TEST(Utf8Lines, NoCodePointBecomesAControlOrMore) {
    // Decoded alone, every character is itself, the substitute, nothing, or (one of no
    // width) itself on a dotted circle: never a control code and never two cells' worth of text
    // for a character of one.
    for (char32_t u = 0x80; u <= 0x10FFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        std::string utf8;
        append_utf8(utf8, u);
        const Shown s = shown(utf8, 80);
        ASSERT_TRUE(s.text.empty() || s.text == utf8 || s.text == "\xE2\x96\xA0" || s.text == "\xE2\x97\x8C" + utf8)
            << std::hex << static_cast<uint32_t>(u);
        ASSERT_LE(s.cells, 2) << std::hex << static_cast<uint32_t>(u);
    }
}

TEST(Utf8Text, KeepsTheCharactersAndCountsColumns) {
    int columns = 0;
    EXPECT_EQ(text("caf\xC3\xA9 \xE2\x82\xAC", 70, &columns), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(columns, 6);
    EXPECT_EQ(text(repeat("\xE2\x82\xAC", 75), 70, &columns), repeat("\xE2\x82\xAC", 70));
    EXPECT_EQ(columns, 70);
    // Marks stay with their letter, also past the cut; they take no column.
    EXPECT_EQ(text(repeat("e\xCC\x81", 71), 70, &columns), repeat("e\xCC\x81", 70));
    EXPECT_EQ(columns, 70);
    // Wide characters take two columns; one that would straddle the 70th is left out.
    EXPECT_EQ(text("a" + repeat("\xE4\xB8\xAD", 40), 70, &columns), "a" + repeat("\xE4\xB8\xAD", 34));
    EXPECT_EQ(columns, 69);
    // Bad bytes and C1 controls are sent as the substitute, tabs as blanks.
    EXPECT_EQ(text("a\xFF\xC2\x85\tb", 70), "a\xE2\x96\xA0\xE2\x96\xA0     b");
    EXPECT_EQ(text("\x01\x07", 70), "\x01\x07");
}

}  // namespace

// The quick three-byte test takes only whole characters, and all of those whose lead needs
// no narrower second byte: every lead E0-EF with every pair after it, against the model.
TEST(Utf8QuickThree, TakesExactlyTheUsualWellFormedCharacters) {
    int taken = 0;
    for (int lead = 0xE0; lead <= 0xEF; ++lead)
        for (int b1 = 0; b1 < 256; ++b1)
            for (int b2 = 0; b2 < 256; ++b2) {
                const std::string s{static_cast<char>(lead), static_cast<char>(b1), static_cast<char>(b2)};
                const auto pieces = fuzz::utf8_pieces(s);
                const bool whole = pieces.size() == 1 && pieces[0].kind == fuzz::Utf8Piece::kChar;
                char32_t u = 0;
                const bool quick = utf8::usual_three(reinterpret_cast<const uint8_t*>(s.data()), 3, u);
                ASSERT_EQ(quick, whole && lead != 0xE0 && lead != 0xED) << std::hex << lead << ' ' << b1 << ' ' << b2;
                if (quick) {
                    ASSERT_EQ(u, pieces[0].u);
                    ++taken;
                }
                // Fewer than three bytes at hand are never a character of three.
                ASSERT_FALSE(utf8::usual_three(reinterpret_cast<const uint8_t*>(s.data()), 2, u));
            }
    EXPECT_EQ(taken, 14 * 64 * 64);
}
