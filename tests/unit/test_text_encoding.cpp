// Telling UTF-8 from CP437 and decoding UTF-8 lines: the detection rule at the edges of
// its block, the glyph map, bad bytes, marks, tabs, characters of no or double width,
// lines fed in pieces, and the text kept for printing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/fuzz/utf8_model.h"
#include "text/text_encoding.h"

namespace {

using namespace platform;
using namespace text;

std::string cells(const std::string& bytes, int cap) {
    std::string out(static_cast<size_t>(cap), '?');
    Utf8Line line;
    line.start_cells(out.data(), cap);
    line.feed(bytes.data(), bytes.size());
    out.resize(static_cast<size_t>(line.finish()));
    return out;
}

// The same line fed in the pieces that cuts at the given positions make.
std::string cells_in_pieces(const std::string& bytes, int cap, const std::vector<size_t>& cuts) {
    std::string out(static_cast<size_t>(cap), '?');
    Utf8Line line;
    line.start_cells(out.data(), cap);
    size_t from = 0;
    for (size_t at : cuts) {
        if (!line.feed(bytes.data() + from, at - from)) break;
        from = at;
    }
    if (from <= bytes.size()) line.feed(bytes.data() + from, bytes.size() - from);
    out.resize(static_cast<size_t>(line.finish()));
    return out;
}

// The same line, with bytes after it that the decoder may look at but must not take.
std::string cells_with_bytes_after(const std::string& bytes, int cap) {
    const std::string buffer = bytes + std::string(40, 'z') + "\xFF\t\xC3";
    std::string out(static_cast<size_t>(cap), '?');
    Utf8Line line;
    line.start_cells(out.data(), cap);
    line.feed(buffer.data(), bytes.size(), buffer.size());
    out.resize(static_cast<size_t>(line.finish()));
    return out;
}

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

TEST(Utf8Cells, GlyphsBadBytesMarksTabsAndWidths) {
    struct Case {
        std::string bytes;
        int cap;
        std::string expect;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e",
         80,
         "caf\x82 cr\x8Ame br\x96l\x82"
         "e",
         "accents"},
        {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x94\x80\xE2\x96\x91", 80, "\xC9\xCD\xBB\xC4\xB0",
         "box lines, shade"},
        {"\xC2\xBD\xC2\xA3\xCF\x80\xE2\x89\xA5\xC3\x9F\xCE\xB2", 80, "\xAB\x9C\xE3\xF2\xE1\xE1",
         "\xC2\xBD \xC2\xA3 pi >= sharp s, beta"},
        {"\xE2\x82\xAC 5", 80, "\xFE 5", "the euro sign has no glyph: the substitute"},
        {"\xC2\xA0", 80, "\xFF", "no-break space"},
        {"a\xFF"
         "b\x80"
         "c",
         80,
         "a\xFE"
         "b\xFE"
         "c",
         "bad bytes, one substitute each"},
        {"\xE2\x82x", 80, "\xFE\xFEx", "a sequence cut short: one per byte"},
        {"\xC0\xAF\xED\xA0\x80", 80, "\xFE\xFE\xFE\xFE\xFE", "overlong form, surrogate"},
        {"\xE2\x82", 80, "\xFE\xFE", "a sequence cut by the line's end"},
        {"e\xCC\x81t\xC3\xA9", 80, "\x82t\x82", "e and a combining acute is \xC3\xA9"},
        {"A\xCC\x8An\xCC\x83"
         "C\xCC\xA7",
         80, "\x8F\xA4\x80", "ring, tilde, cedilla"},
        {"o\xCC\x8B|\xCC\x81x", 80, "o|x", "marks CP437 has no letter for are dropped"},
        {"\xCC\x81x", 80, "x", "a mark with nothing before it"},
        {"a\tb", 80, "a       b", "a tab to the next multiple of 8"},
        {"1234567\tX\t", 80, "1234567 X       ", "a tab one short of the stop, one at a stop"},
        {"abcde\tX", 6, "abcde ", "a tab cut by the capacity"},
        {"\xE4\xB8\xAD\xE6\x96\x87|", 80, "\xFE\xFE|", "wide characters take one cell"},
        {"\xF0\x9F\x98\x80\xEF\xB8\x8F|", 80, "\xFE|", "an emoji and its variation selector"},
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7|", 80, "\xFE|",
         "a joined family is one picture"},
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7|", 80, "\xFE|", "a flag of two regional indicators"},
        {"a\xE2\x80\x8B"
         "b\xC2\xAD"
         "c",
         80, "abc", "zero-width space, soft hyphen"},
        {"\xE2\x80\xA2\xE2\x97\x98\xE2\x97\x99\xE2\x99\xAA", 80, "\xF9\xDB\x09\x0E",
         "glyphs of 7, 8, 10, 13 by look-alikes"},
        {"\xE2\x86\x92\xE2\x98\xBA\xE2\x8C\x82", 80, "\x1A\x01\x7F", "arrow, smiley, house are plain cells"},
        {"\xC2\x85\xC2\x9B", 80, "\xFE\xFE", "C1 controls"},
        {"\x01\x07\x08\x1B\x7F", 80, "\x01\x07\x08\x1B\x7F", "one-byte controls as in CP437"},
        {repeat("\xC3\xA9", 81), 80, repeat("\x82", 80), "80 cells of two-byte characters"},
        {"ab\xC3\xA9", 2, "ab", "the capacity never splits a character"},
        {repeat("\xE2\x94\x80", 9) + "\xE2\x94\x82\xE2\x94\x80x", 80, repeat("\xC4", 9) + "\xB3\xC4x",
         "a run of one box line, then another"},
        {repeat("\xE2\x94\x80", 9), 4, repeat("\xC4", 4), "a run of one box line cut by the capacity"},
        {repeat("\xE2\x94\x80", 3) + "\xE2\x94", 80, "\xC4\xC4\xC4\xFE\xFE", "a run of one box line ends cut short"},
        {"ae\xCC\x81z", 2, "a\x82", "a mark after the last cell still composes"},
        {std::string(20, 'a') + "\xC3\xA9" + std::string(30, 'b'), 40,
         std::string(20, 'a') + "\x82" + std::string(19, 'b'), "plain runs longer than sixteen, cut by the capacity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cells(c.bytes, c.cap), c.expect) << c.why;
        EXPECT_EQ(cells_with_bytes_after(c.bytes, c.cap), c.expect) << c.why << ", bytes after it";
        // The line may come in pieces, cut anywhere: the cells are the same.
        for (size_t at = 0; at <= c.bytes.size(); ++at)
            EXPECT_EQ(cells_in_pieces(c.bytes, c.cap, {at}), c.expect) << c.why << ", cut at " << at;
        std::vector<size_t> every;
        for (size_t at = 1; at < c.bytes.size(); ++at) every.push_back(at);
        EXPECT_EQ(cells_in_pieces(c.bytes, c.cap, every), c.expect) << c.why << ", byte by byte";
    }
}

TEST(Utf8Cells, RandomLinesDecodeAlikeInAnyPiecesAndInColumns) {
    // Random lines of the pieces that matter (plain, tab, control, accents, marks, joiner,
    // emoji, flags, C1, and bad or cut sequences): the cells are the same however the line
    // is cut into pieces, never more than the capacity, and the text kept for printing
    // takes as many columns.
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
                                             "\xEF\xB8\x8F"};
    uint32_t seed = 1;
    auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int n = static_cast<int>(next() % 20);
        for (int i = 0; i < n; ++i) bytes += pieces[next() % pieces.size()];
        const int cap = 1 + static_cast<int>(next() % 30);
        const std::string whole = cells(bytes, cap);
        ASSERT_LE(whole.size(), static_cast<size_t>(cap));
        const size_t cut1 = bytes.empty() ? 0 : next() % bytes.size(), cut2 = cut1 + (bytes.size() - cut1) / 2;
        ASSERT_EQ(cells_in_pieces(bytes, cap, {cut1, cut2}), whole) << testing::PrintToString(bytes);
        int columns = 0;
        text(bytes, cap, &columns);
        ASSERT_EQ(columns, static_cast<int>(whole.size())) << testing::PrintToString(bytes);
    }
}

TEST(Utf8Cells, NoCodePointBecomesAConsoleControl) {
    for (char32_t u = 0x80; u <= 0x10FFFF; ++u) {
        const uint8_t c = cell_of(u);
        ASSERT_TRUE(c != 0 && c != 7 && c != 8 && c != 10 && c != 13) << std::hex << static_cast<uint32_t>(u);
    }
    // Decoded alone, every character is its cell or, having no width, nothing.
    for (char32_t u = 0x80; u <= 0x10FFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        std::string utf8;
        if (u < 0x800) {
            utf8 = {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
        } else if (u < 0x10000) {
            utf8 = {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (u & 0x3F))};
        } else {
            utf8 = {static_cast<char>(0xF0 | (u >> 18)), static_cast<char>(0x80 | ((u >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((u >> 6) & 0x3F)), static_cast<char>(0x80 | (u & 0x3F))};
        }
        const std::string c = cells(utf8, 80);
        ASSERT_TRUE(c.empty() || c == std::string(1, static_cast<char>(cell_of(u))))
            << std::hex << static_cast<uint32_t>(u);
    }
    // Every glyph CP437 has is its own code, apart from those four.
    for (int c = 1; c < 256; ++c) {
        if (c == 7 || c == 8 || c == 10 || c == 13 || (c >= 32 && c < 127)) continue;
        EXPECT_EQ(cell_of(cp437_to_unicode(static_cast<uint8_t>(c))), c) << c;
    }
}

std::string utf8_of(char32_t u) {
    if (u < 0x80) return std::string(1, static_cast<char>(u));
    if (u < 0x800) return {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
    if (u < 0x10000)
        return {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                static_cast<char>(0x80 | (u & 0x3F))};
    return {static_cast<char>(0xF0 | (u >> 18)), static_cast<char>(0x80 | ((u >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((u >> 6) & 0x3F)), static_cast<char>(0x80 | (u & 0x3F))};
}

// The search's filter trusts that a cell comes from one of utf8_sources_of(cell): every
// character, every base letter with every mark, a tab and every bad byte, decoded after a
// letter, give cells whose sources hold the byte they began at.
TEST(Utf8Cells, EveryCellComesFromOneOfItsSources) {
    auto check = [](const std::string& bytes, uint8_t from, const char* what) {
        const std::string c = cells("x" + bytes, 80);
        for (size_t k = 1; k < c.size(); ++k)
            ASSERT_TRUE(utf8_sources_of(static_cast<uint8_t>(c[k])).has(from))
                << what << " " << testing::PrintToString(bytes) << " cell " << int(static_cast<uint8_t>(c[k]));
    };
    for (char32_t u = 1; u <= 0x10FFFF; ++u) {
        if ((u >= 0xD800 && u <= 0xDFFF) || u == 10 || u == 13 || u == 26) continue;
        const std::string b = utf8_of(u);
        check(b, static_cast<uint8_t>(b[0]), "character");
    }
    for (int b = 0x80; b < 0x100; ++b) check(std::string(1, static_cast<char>(b)), static_cast<uint8_t>(b), "bad byte");
    for (int base = 0x20; base < 0x7F; ++base)
        for (char32_t mark = 0x0300; mark <= 0x036F; ++mark)
            check(std::string(1, static_cast<char>(base)) + utf8_of(mark), static_cast<uint8_t>(base), "composed");
    EXPECT_TRUE(utf8_sources_of(' ').has('\t'));
    EXPECT_FALSE(utf8_sources_of('e').has(0xC3)) << "no character of two bytes is shown as an ASCII letter";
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
    // A letter buried under marks keeps only a few of them.
    EXPECT_EQ(text("e" + repeat("\xCC\x81", 20), 70), "e" + repeat("\xCC\x81", 8));
    // Bad bytes and C1 controls are sent as the substitute, tabs as blanks.
    EXPECT_EQ(text("a\xFF\xC2\x85\tb", 70), "a\xE2\x96\xA0\xE2\x96\xA0     b");
    EXPECT_EQ(text("\x01\x07", 70), "\x01\x07");
}

}  // namespace
