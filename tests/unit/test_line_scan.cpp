// The checker's one pass over a chapter: its lines as the line reader splits them, across
// chunk and block edges, against a byte-by-byte model and against read_line itself.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/utf8_model.h"
#include "tests/support/test_files.h"
#include "text/line_scan.h"
#include "text/textfile.h"

namespace {

using text::Encoding;
using text::LineFinding;
using text::LineScan;

constexpr Encoding kCp437 = Encoding::kCp437, kUnix = Encoding::kUnixText, kUtf8 = Encoding::kUtf8;

// With short_reads, each read gives at most that many bytes, so blocks end anywhere.
LineScan scan(const std::string& bytes, int64_t width = 80, Encoding encoding = kCp437, size_t short_reads = 0) {
    testing_platform::FaultyFiles files;
    files.faults.short_reads = short_reads;
    int error = 0;
    text::TextFile f{};
    text::open_on(f, files.open("chapter", error, [&](const std::string&, int&) {
        return testing_platform::memory_reader(std::make_shared<const std::string>(bytes));
    }));
    LineScan out;
    text::scan_lines(f, width, 4 * width, encoding, out);
    text::close(f);
    return out;
}

// The cells of a line as the C library counts them in a UTF-8 locale, a tab reaching the
// next multiple of 8 and a byte that is no UTF-8 or a character of no width (a control)
// one cell, the substitute's; for lines of characters that are graphemes of their own,
// or letters with their marks.
int64_t wcwidth_cells(const std::string& line) {
    int64_t cells = 0;
    for (const fuzz::Utf8Piece& piece : fuzz::utf8_pieces(line)) {
        if (piece.kind == fuzz::Utf8Piece::kAscii && piece.u == '\t') {
            cells = (cells / 8 + 1) * 8;
            continue;
        }
        const int w = piece.kind == fuzz::Utf8Piece::kBad ? 1 : wcwidth(static_cast<wchar_t>(piece.u));
        cells += w < 0 ? 1 : w;
    }
    return cells;
}

// The same facts found one byte at a time, the plain way: a line's cells are its bytes,
// with a tab to the next multiple of 8 in Unix text, and in UTF-8 as wcwidth counts them.
LineScan model(const std::string& b, int64_t width, Encoding encoding) {
    EXPECT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    LineScan out{};
    std::string line;
    bool in_line = false;
    auto note = [](LineFinding& f, int64_t at, uint8_t code) {
        if (f.last_line == at) return;
        if (f.lines++ == 0) {
            f.first_line = at;
            f.first_code = code;
        }
        f.last_line = at;
    };
    auto end_line = [&] {
        ++out.lines;
        int64_t cells = 0;
        if (encoding == kUtf8) {
            cells = wcwidth_cells(line);
        } else {
            for (char c : line) cells = c == '\t' && encoding == kUnix ? (cells / 8 + 1) * 8 : cells + 1;
        }
        if (cells > width) note(out.long_lines, out.lines, 0);
        line.clear();
        in_line = false;
    };
    for (size_t i = 0; i < b.size(); ++i) {
        const auto c = static_cast<uint8_t>(b[i]);
        if (c == 10) {
            end_line();
        } else if (c == 13) {
            end_line();
            if (i + 1 < b.size() && b[i + 1] == 10) ++i;
        } else if (c == 26) {
            out.ctrl_z_line = out.lines + 1;
            if (in_line) end_line();
            out.bytes_after_z = b.size() - i - 1;
            return out;
        } else {
            if (c >= 0x80 && out.first_high_line == 0) {
                out.first_high_line = out.lines + 1;
                out.first_high_offset = i;
            }
            if (c < 32) note(c == 9 ? out.tabs : out.controls, out.lines + 1, c);
            line.push_back(static_cast<char>(c));
            in_line = true;
        }
    }
    if (in_line) end_line();
    return out;
}

void expect_same(const LineScan& got, const LineScan& want, const std::string& what) {
    EXPECT_EQ(got.lines, want.lines) << what;
    for (auto [g, w, name] :
         {std::tuple{&got.long_lines, &want.long_lines, "long"}, std::tuple{&got.tabs, &want.tabs, "tabs"},
          std::tuple{&got.controls, &want.controls, "controls"}}) {
        EXPECT_EQ(g->lines, w->lines) << name << " " << what;
        EXPECT_EQ(g->first_line, w->first_line) << name << " " << what;
        EXPECT_EQ(g->first_code, w->first_code) << name << " " << what;
    }
    EXPECT_EQ(got.ctrl_z_line, want.ctrl_z_line) << what;
    EXPECT_EQ(got.first_high_line, want.first_high_line) << what;
    EXPECT_EQ(got.first_high_offset, want.first_high_offset) << what;
    EXPECT_EQ(got.bytes_after_z, want.bytes_after_z) << what;
}

TEST(LineScan, SmallCases) {
    struct Case {
        const char* what;
        std::string bytes;
        int64_t lines, long_first, long_lines, z_line;
        uint64_t after_z;
    };
    const std::string l80(80, 'x'), l81(81, 'x');
    const Case cases[] = {
        {"empty file", "", 0, 0, 0, 0, 0},
        {"last line without its end", "a\nb", 2, 0, 0, 0, 0},
        {"CR LF counts once", "a\r\nb\r\n", 2, 0, 0, 0, 0},
        {"lone CR and lone LF end lines", "a\rb\nc", 3, 0, 0, 0, 0},
        {"LF CR is two ends", "a\n\rb", 3, 0, 0, 0, 0},
        {"80 characters fit, 81 are cut", l80 + "\n" + l81 + "\r\n" + l81, 3, 2, 2, 0, 0},
        {"the CR of CR LF is no cell", l80 + "\r\n", 1, 0, 0, 0, 0},
        {"Ctrl-Z as the last byte", "a\n\x1a", 1, 0, 0, 2, 0},
        {"Ctrl-Z inside a line ends it", "a\nbc\x1ahidden\n", 2, 0, 0, 2, 7},
        {"Ctrl-Z at the start",
         "\x1a"
         "abc",
         0, 0, 0, 1, 3},
    };
    for (const Case& c : cases) {
        const LineScan s = scan(c.bytes);
        EXPECT_EQ(s.lines, c.lines) << c.what;
        EXPECT_EQ(s.long_lines.first_line, c.long_first) << c.what;
        EXPECT_EQ(s.long_lines.lines, c.long_lines) << c.what;
        EXPECT_EQ(s.ctrl_z_line, c.z_line) << c.what;
        EXPECT_EQ(s.bytes_after_z, c.after_z) << c.what;
        expect_same(s, model(c.bytes, 80, kCp437), c.what);
    }
}

TEST(LineScan, TabsAndControlCodesCountOncePerLine) {
    const LineScan s = scan("ok\n\t\t\n\x07\x01\nx\t\x08\n");
    EXPECT_EQ(s.tabs.lines, 2);
    EXPECT_EQ(s.tabs.first_line, 2);
    EXPECT_EQ(s.controls.lines, 2);
    EXPECT_EQ(s.controls.first_line, 3);
    EXPECT_EQ(s.controls.first_code, 7);
}

TEST(LineScan, TheFirstByteAbove127IsPlacedWithItsBytes) {
    std::string text = std::string(200, 'a') + "\n" + std::string(100, 'b') + "\nCaf\xC3\xA9\n\xC9\xCD";
    const LineScan s = scan(text);
    EXPECT_EQ(s.first_high_line, 3);
    EXPECT_EQ(s.first_high_offset, 305u);
    EXPECT_EQ(std::string(s.first_high, static_cast<size_t>(s.first_high_len)), "\xC3\xA9\n\xC9");
    EXPECT_EQ(scan("plain\n").first_high_line, 0);
    EXPECT_EQ(scan("plain\n\x1a\xC3\xA9").first_high_line, 0);  // after the text's end
}

// A UTF-8 line is as long as the cells the reader shows it in, which the C library's
// wcwidth gives: wide characters two, marks none; bytes are cells in CP437 and Unix text.
TEST(LineScan, Utf8LinesAreMeasuredInTheirCells) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string e_acute = "\xC3\xA9", han = "\xE4\xB8\xAD", mark = "\xCC\x81", face = "\xF0\x9F\x98\x80";
    const std::string rle = "\xE2\x80\xAB";  // a bidi embedding, never shown
    struct Case {
        const char* what;
        std::string line;
    };
    const Case cases[] = {
        {"80 letters of two bytes", times(e_acute, 80)},
        {"81 letters of two bytes", times(e_acute, 81)},
        {"40 wide characters fill 80 cells", times(han, 40)},
        {"41 are 82", times(han, 41)},
        {"50 wide characters, 150 bytes", times(han, 50)},
        {"a wide character at column 80", std::string(79, 'a') + han},
        {"85 letters each with a mark", times("e" + mark, 85)},
        {"80 letters each with a mark", times("a" + mark, 80)},
        {"emoji are wide", times(face, 41)},
        {"ASCII, then a mark past column 80", std::string(80, 'a') + mark},
        {"80 letters and a bidi embedding", std::string(80, 'a') + rle},
        {"75 cells and a tab fill 80", times(han, 30) + std::string(15, 'x') + "\t"},
        {"then one more is 81", times(han, 30) + std::string(15, 'x') + "\tb"},
        {"a tab reaching past 80", std::string(78, 'a') + e_acute + "\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* end : {"\n", "\r\n", ""}) {
            // Alone, after lines that fill the chunks before it, and across blocks.
            for (const std::string& before : {std::string(), times(std::string(63, 'x') + "\n", 2051)}) {
                const std::string text = before + c.line + end + (*end ? "next\n" : "");
                const LineScan s = scan(text, 80, kUtf8);
                const LineScan want = model(text, 80, kUtf8);
                EXPECT_EQ(s.long_lines.lines, want.long_lines.lines);
                EXPECT_EQ(s.long_lines.first_line, want.long_lines.first_line);
                EXPECT_EQ(scan(text, 80, kUtf8, 7).long_lines.lines, want.long_lines.lines) << "short reads";
                EXPECT_EQ(s.crowded.lines, 0);
            }
        }
    }
    // In CP437 and Unix text every byte is a cell.
    EXPECT_EQ(scan(times(e_acute, 41) + "\n", 80, kCp437).long_lines.lines, 1);
    EXPECT_EQ(scan(times(e_acute, 41) + "\n", 80, kUnix).long_lines.lines, 1);
    EXPECT_EQ(scan(times(e_acute, 40) + "\n", 80, kUnix).long_lines.lines, 0);
}

// Lines of characters of every kind the reader treats apart (wide ones, marks, joiners,
// selectors, flags, prepended signs, lone syllable parts, bidi controls, private use, bad
// bytes, tabs, controls), about 80 cells long, across chunks and blocks: the lines found
// long or overfilled are those the reader cuts, which its shown text with room for all
// of a line tells.
TEST(LineScan, Utf8LinesFoundLongAreThoseTheReaderCuts) {
    static const char* const kPieces[] = {"a",
                                          "e",
                                          " ",
                                          "\xC3\xA9",
                                          "\xE4\xB8\xAD",
                                          "\xF0\x9F\x98\x80",
                                          "\xCC\x81",
                                          "\xE2\x80\x8D",
                                          "\xEF\xB8\x8F",
                                          "\xF0\x9F\x87\xAB",
                                          "\xD8\x80",
                                          "\xE1\x85\xA0",
                                          "\xE2\x80\xAE",
                                          "\xEE\x80\x80",
                                          "\xC3",
                                          "\t",
                                          "\x07",
                                          "\xED\x95\x9C",
                                          "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xBF"};
    std::mt19937 rng(3);
    const text::EncodingChoice saved = text::TEXT.encoding;
    text::TEXT.encoding = text::EncodingChoice::kUtf8;
    for (int round = 0; round < 300; ++round) {
        std::string b;
        // Now and then lines of ASCII first, so that the lines tried stand across a block's end.
        if (round % 4 == 3) {
            const size_t to = 128 * 1024 - 40 - rng() % 120;
            while (b.size() + 64 < to) b += std::string(63, 'x') + "\n";
            b += std::string(to - b.size(), 'y');
        }
        const int lines = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < lines; ++k) {
            const size_t n = 30 + rng() % 80;
            // Mostly plain letters, as text is, with the others now and then.
            for (size_t i = 0; i < n; ++i) b += rng() % 3 ? "a" : kPieces[rng() % std::size(kPieces)];
            b += rng() % 2 ? "\n" : "\r\n";
        }
        const std::string what = "round " + std::to_string(round);
        const LineScan s = scan(b, 80, kUtf8);
        ASSERT_EQ(scan(b, 80, kUtf8, 1 + rng() % 300).long_lines.lines, s.long_lines.lines) << what;

        auto reader_lines = [&](auto&& read) {
            text::TextFile f{};
            text::open_on(f, testing_platform::memory_reader(std::make_shared<const std::string>(b)));
            std::vector<size_t> sizes;
            while (!text::at_end(f)) sizes.push_back(read(f));
            text::close(f);
            return sizes;
        };
        const std::vector<size_t> kept = reader_lines([](text::TextFile& f) {
            char buf[320];
            return static_cast<size_t>(text::read_line(f, buf, 80, 320));
        });
        const std::vector<size_t> whole = reader_lines([](text::TextFile& f) {
            std::string out;
            text::read_line_text(f, out, 1 << 20);
            return out.size();
        });
        ASSERT_EQ(kept.size(), whole.size()) << what;
        int64_t cut = 0, first_cut = 0;
        for (size_t k = 0; k < kept.size(); ++k)
            if (whole[k] > kept[k] && cut++ == 0) first_cut = static_cast<int64_t>(k) + 1;
        EXPECT_EQ(s.long_lines.lines + s.crowded.lines, cut) << what;
        const int64_t first_found = std::min(s.long_lines.lines ? s.long_lines.first_line : INT64_MAX,
                                             s.crowded.lines ? s.crowded.first_line : INT64_MAX);
        EXPECT_EQ(cut ? first_found : 0, first_cut) << what;
    }
    text::TEXT.encoding = saved;
}

// The reader keeps 4 bytes a cell of a line: letters with two marks each take five, and
// such a line is cut before its 80 cells; told apart from a line cut for its cells.
TEST(LineScan, Utf8LinesOverfillingTheReadersRoomAreCutShort) {
    std::string stacked;
    for (int i = 0; i < 70; ++i) stacked += "a\xCC\x81\xCC\xA3";  // 70 cells, 350 bytes
    const LineScan s = scan("ok\n" + stacked + "\n" + stacked.substr(0, 5 * 60) + "\n", 80, kUtf8);
    EXPECT_EQ(s.crowded.lines, 1);
    EXPECT_EQ(s.crowded.first_line, 2);
    EXPECT_EQ(s.long_lines.lines, 0);
}

// Characters no terminal draws, by what Unicode says of them, found at their line wherever
// they stand in a 64-byte chunk, also across two; assigned ones and bytes that are no
// UTF-8 are not found, nor anything in a file read as CP437.
TEST(LineScan, Utf8CharactersWithNoGlyphAreFoundAtTheirLine) {
    struct Case {
        const char* what;
        std::string bytes;
        char32_t u;        // the character, 0 when none is to be found
        const char* kind;  // as unshown_kind names it
    };
    const Case cases[] = {
        {"e acute", "\xC3\xA9", 0, nullptr},
        {"a CJK ideograph", "\xE4\xB8\xAD", 0, nullptr},
        {"an emoji", "\xF0\x9F\x98\x80", 0, nullptr},
        {"a byte that is not UTF-8", "\xC3(", 0, nullptr},
        {"private use, U+E000", "\xEE\x80\x80", 0xE000, "private use"},
        {"private use in plane 15, U+F0000", "\xF3\xB0\x80\x80", 0xF0000, "private use"},
        {"unassigned, U+0378", "\xCD\xB8", 0x0378, "unassigned"},
        {"a C1 control, NEL", "\xC2\x85", 0x85, "control"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.u) {
            EXPECT_STREQ(text::unshown_kind(c.u), c.kind);
        }
        for (size_t at = 50; at < 80; ++at) {
            const std::string text = "Caf\xC3\xA9\n" + std::string(at, 'a') + c.bytes + "\n" + c.bytes + "b\n";
            const LineScan s = scan(text, 200, kUtf8);
            EXPECT_EQ(s.unshown.lines, c.u ? 2 : 0) << at;
            EXPECT_EQ(s.unshown.first_line, c.u ? 2 : 0) << at;
            if (c.u) {
                EXPECT_EQ(s.first_unshown, c.u) << at;
            }
            EXPECT_EQ(scan(text, 200, kCp437).unshown.lines, 0) << at;
            EXPECT_EQ(scan(text, 200, kUnix).unshown.lines, 0) << at;
        }
    }
    EXPECT_EQ(text::unshown_kind(U'A'), nullptr);
}

// A character that the end of a 128 KB block cuts, its first bytes in one block and the
// rest in the next, is looked at like any other: whole once both are read, and none
// where a byte that cannot continue it follows.
TEST(LineScan, AUtf8CharacterAcrossTwoBlocksIsLookedAtWhole) {
    constexpr size_t kBlockEdge = 128 * 1024;
    struct Case {
        const char* what;
        std::string bytes;
        int64_t unshown;
    };
    const Case cases[] = {
        {"private use, U+E000", "\xEE\x80\x80", 1},
        {"private use in plane 15, U+F0000", "\xF3\xB0\x80\x80", 1},
        {"unassigned, U+0378", "\xCD\xB8", 1},
        {"a CJK ideograph", "\xE4\xB8\xAD", 0},
        {"a start that a plain byte cuts", "\xEE\x80(", 0},
    };
    for (const Case& c : cases) {
        for (size_t before = 1; before < c.bytes.size(); ++before) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(before) + " bytes before the edge");
            std::string text;
            while (text.size() + 40 < kBlockEdge - before) text += std::string(39, 'x') + "\n";
            text += std::string(kBlockEdge - before - text.size(), 'y');
            text += c.bytes + " and on\nnext\n";
            ASSERT_EQ(text.substr(kBlockEdge - before, c.bytes.size()), c.bytes);
            for (size_t short_reads : {size_t{0}, size_t{4096}}) {
                const LineScan s = scan(text, 80, kUtf8, short_reads);
                EXPECT_EQ(s.unshown.lines, c.unshown) << short_reads;
                EXPECT_EQ(s.unshown.first_line, c.unshown ? s.lines - 1 : 0) << short_reads;
            }
        }
    }
}

// Lines and line ends of every kind placed across 64-byte chunks and 128 KB blocks.
TEST(LineScan, RandomFilesAgreeWithTheByteModelAndTheLineReader) {
    std::mt19937 rng(11);
    const char alphabet[] = {'a', 'b', ' ', '\n', '\r', '\t', '\x07', '\xC3', '\xA9'};
    for (int round = 0; round < 60; ++round) {
        const size_t size = round < 20 ? 1 + rng() % 400 : 128 * 1024 - 300 + rng() % 600 + (round % 3) * 128 * 1024;
        // Long runs of plain text, so lines of every length up to a few hundred occur.
        std::string b;
        const int plain = 40 + static_cast<int>(rng() % 200);
        while (b.size() < size) {
            const unsigned r = rng() % static_cast<unsigned>(plain);
            b.push_back(r < 8 ? alphabet[r + 1] : 'a');
        }
        if (round % 7 == 3) b[rng() % b.size()] = '\x1a';  // a few files end early
        // A CR as the block's last byte, with or without the LF that opens the next block.
        constexpr size_t kBlock = 128 * 1024;
        if (b.size() > kBlock && round % 2 == 0) {
            b[kBlock - 1] = '\r';
            b[kBlock] = round % 4 == 0 ? '\n' : 'a';
        }
        const bool utf8 = round % 2 == 1;
        const std::string what = "round " + std::to_string(round);
        const LineScan s = scan(b, 80, utf8 ? kUnix : kCp437);
        expect_same(s, model(b, 80, utf8 ? kUnix : kCp437), what);
        // Blocks of any length: their ends fall inside chunks, CR LF pairs and characters.
        expect_same(scan(b, 80, utf8 ? kUnix : kCp437, 1 + rng() % 200), s, what + ", short reads");
        if (utf8) {
            const LineScan u = scan(b, 80, kUtf8);
            expect_same(u, model(b, 80, kUtf8), what + ", UTF-8");
            expect_same(scan(b, 80, kUtf8, 1 + rng() % 200), u, what + ", UTF-8, short reads");
        }

        // The line reader splits the same lines: their number and the long ones agree.
        text::TextFile f{};
        text::open_on(f, testing_platform::memory_reader(std::make_shared<const std::string>(b)));
        int64_t lines = 0, long_lines = 0;
        char buf[82];
        while (!text::at_end(f)) {
            ++lines;
            if (!utf8 && text::read_line(f, buf, 81) > 80) ++long_lines;
            if (utf8) text::skip_line(f);
        }
        text::close(f);
        EXPECT_EQ(s.lines, lines) << what;
        if (!utf8) {
            EXPECT_EQ(s.long_lines.lines, long_lines) << what;
        }
    }
}

// What a file's start is: the cases at each rule's edge.
TEST(LineScan, TheStartOfAFileTellsTextFromUtf16AndFromNoText) {
    using text::StartKind;
    struct Case {
        const char* what;
        std::string bytes;
        StartKind kind;
    };
    const std::string codes8 = "\x01\x02\x03\x04\x05\x06\x0e\x0f";
    const Case cases[] = {
        {"empty", "", StartKind::kText},
        {"plain text", "Hello, world\r\n", StartKind::kText},
        {"tabs, line ends, form feed, Esc and Ctrl-Z are text", "\t\t\r\n\f\x1b[1m\x1a", StartKind::kText},
        {"a quarter control codes is still text", codes8 + std::string(24, 'a'), StartKind::kText},
        {"more than a quarter is not", codes8 + std::string(23, 'a'), StartKind::kControlBytes},
        {"one NUL", std::string("text\0text", 9), StartKind::kNulBytes},
        {"UTF-16LE mark", std::string("\xFF\xFEh\0", 4), StartKind::kUtf16},
        {"UTF-16BE mark", std::string("\xFE\xFF\0h", 4), StartKind::kUtf16},
        {"UTF-16LE without a mark", std::string("h\0i\0!\0\n\0", 8), StartKind::kUtf16},
        {"UTF-16BE without a mark", std::string("\0h\0i\0!\0\n", 8), StartKind::kUtf16},
        {"NULs on both sides: no text, not UTF-16", std::string("\0\0\0\0ab\0\0", 8), StartKind::kNulBytes},
        {"the UTF-8 mark is text", "\xEF\xBB\xBFtext", StartKind::kText},
    };
    for (const Case& c : cases) EXPECT_EQ(text::kind_of_start(c.bytes.data(), c.bytes.size()), c.kind) << c.what;
}

}  // namespace
