// The checker's one pass over a chapter: its lines as the line reader splits them, across
// chunk and block edges, against a byte-by-byte model and against read_line itself.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "tests/support/test_files.h"
#include "text/line_scan.h"
#include "text/textfile.h"

namespace {

using text::LineFinding;
using text::LineScan;

// With short_reads, each read gives at most that many bytes, so blocks end anywhere.
LineScan scan(const std::string& bytes, int64_t width = 80, bool utf8 = false, size_t short_reads = 0) {
    testing_platform::FaultyFiles files;
    files.faults.short_reads = short_reads;
    int error = 0;
    text::TextFile f{};
    text::open_on(f, files.open("chapter", error, [&](const std::string&, int&) {
        return testing_platform::memory_reader(std::make_shared<const std::string>(bytes));
    }));
    LineScan out;
    text::scan_lines(f, width, utf8, out);
    text::close(f);
    return out;
}

// The same facts found one byte at a time, the plain way.
LineScan model(const std::string& b, int64_t width, bool utf8) {
    LineScan out{};
    int64_t cells = 0;
    bool in_line = false;
    auto note = [](LineFinding& f, int64_t line, uint8_t code) {
        if (f.last_line == line) return;
        if (f.lines++ == 0) {
            f.first_line = line;
            f.first_code = code;
        }
        f.last_line = line;
    };
    auto end_line = [&] {
        ++out.lines;
        if (cells > width) note(out.long_lines, out.lines, 0);
        cells = 0;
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
            if (utf8 && c == 9)
                cells = (cells / 8 + 1) * 8;
            else if (!(utf8 && (c & 0xC0) == 0x80))
                ++cells;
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
        expect_same(s, model(c.bytes, 80, false), c.what);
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

TEST(LineScan, Utf8CellsLeaveOutContinuationBytes) {
    std::string e_acute = "\xC3\xA9", line;
    for (int i = 0; i < 80; ++i) line += e_acute;  // 160 bytes, 80 characters
    EXPECT_EQ(scan(line + "\n", 80, true).long_lines.lines, 0);
    EXPECT_EQ(scan(line + "e\n", 80, true).long_lines.lines, 1);
    EXPECT_EQ(scan(line + "\n", 80, false).long_lines.lines, 1);
    // A tab reaches the next multiple of 8: 75 cells and a tab fill 80, one more is 81.
    EXPECT_EQ(scan(std::string(75, 'a') + "\t\n", 80, true).long_lines.lines, 0);
    EXPECT_EQ(scan(std::string(75, 'a') + "\tb\n", 80, true).long_lines.lines, 1);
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
            const LineScan s = scan(text, 200, true);
            EXPECT_EQ(s.unshown.lines, c.u ? 2 : 0) << at;
            EXPECT_EQ(s.unshown.first_line, c.u ? 2 : 0) << at;
            if (c.u) {
                EXPECT_EQ(s.first_unshown, c.u) << at;
            }
            EXPECT_EQ(scan(text, 200, false).unshown.lines, 0) << at;
        }
    }
    EXPECT_EQ(text::unshown_kind(U'A'), nullptr);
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
        const LineScan s = scan(b, 80, utf8);
        expect_same(s, model(b, 80, utf8), what);
        // Blocks of any length: their ends fall inside chunks, CR LF pairs and characters.
        expect_same(scan(b, 80, utf8, 1 + rng() % 200), s, what + ", short reads");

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
