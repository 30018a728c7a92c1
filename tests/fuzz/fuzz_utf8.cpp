// Fuzz target: the UTF-8 decoding of chapter files. Any bytes, read through short reads:
// the encoding found equals the rule written in utf8_model.h; every line is whole UTF-8
// characters in at most 80 cells, with no control code the file did not have, no C1
// control and no bidi control; a line of characters whose widths the C library knows
// (letters, signs, wide CJK and emoji, in a UTF-8 locale) gives the text and the printed
// text the C library's widths expect; the decoder fed in pieces gives what it gives fed whole.
#include <clocale>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/unicode.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/utf8_model.h"
#include "tests/support/test_device.h"
#include "text/text_encoding.h"
#include "text/textfile.h"

namespace {

using namespace platform;
using namespace text;

constexpr int kCells = 80;                           // a window slot
constexpr int kBytes = 320;                          // its bytes
constexpr int kPrinted = 70;                         // a printed line
constexpr size_t kBlock = 64 * 1024;                 // the start of a file that decides its encoding
constexpr size_t kLookedAt = 4 * 1024;               // bytes of a line the model decodes
const std::string kSubstituteText = "\xe2\x96\xa0";  // U+25A0, the substitute's glyph

// The C library's width of a character, in a UTF-8 locale; -1 for one it cannot print.
int c_width(char32_t u) {
    static const bool locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)locale;
    return wcwidth(static_cast<wchar_t>(u));
}

std::string utf8_of(char32_t u) {
    std::string s;
    append_utf8(s, u);
    return s;
}

// Whether every character of the line has a width of its own that the C library knows.
bool plain(const std::vector<fuzz::Utf8Piece>& pieces) {
    for (const auto& p : pieces)
        if (p.kind == fuzz::Utf8Piece::kChar && !fuzz::takes_one_cell(p.u)) return false;
    return true;
}

// The text of a plain line in cap cells: each character as itself in the C library's
// width, one it cannot print and a bad byte as the substitute, a tab as blanks to the next
// multiple of 8; the first that does not fit ends it.
std::string text_wanted(const std::vector<fuzz::Utf8Piece>& pieces, int cap) {
    std::string out;
    int cells = 0;
    for (const auto& p : pieces) {
        std::string g;
        int w = 1;
        if (p.kind == fuzz::Utf8Piece::kBad) {
            g = kSubstituteText;
        } else if (p.kind == fuzz::Utf8Piece::kChar) {
            w = c_width(p.u);
            g = w < 0 ? kSubstituteText : utf8_of(p.u);
            if (w < 0) w = 1;
        } else if (p.u == '\t') {
            if (cells >= cap) break;
            do out += ' ';
            while (++cells % 8 != 0 && cells < cap);
            continue;
        } else {
            g = std::string(1, static_cast<char>(p.u));
        }
        if (cells + w > cap) break;
        out += g;
        cells += w;
    }
    return out;
}

void check_text(const std::string& got, const std::vector<fuzz::Utf8Piece>& pieces, const std::string& line, int cap,
                const std::string& what) {
    // Whole characters only, in at most cap cells; nothing the terminal would act on that
    // the line did not hold.
    const auto shown = fuzz::utf8_pieces(got);
    for (const auto& p : shown) {
        FUZZ_CHECK(p.kind != fuzz::Utf8Piece::kBad, what + ": gave " + fuzz::shown(got));
        if (p.kind == fuzz::Utf8Piece::kAscii && p.u < 0x20 && p.u != ' ')
            FUZZ_CHECK(line.find(static_cast<char>(p.u)) != std::string::npos, what + ": a control code from nowhere");
        const char32_t u = p.u;
        const bool hidden = (u >= 0x80 && u <= 0x9f) || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069) ||
                            u == 0x200e || u == 0x200f || u == 0x061c;
        FUZZ_CHECK(p.kind != fuzz::Utf8Piece::kChar || !hidden, what + ": sends " + fuzz::shown(got));
    }
    FUZZ_CHECK(text_cells(got) <= cap, what + ": " + std::to_string(text_cells(got)) + " cells");
    if (!plain(pieces)) return;
    const std::string want = text_wanted(pieces, cap);
    FUZZ_CHECK(got == want,
               what + ": " + fuzz::shown(line) + " gave " + fuzz::shown(got, 400) + ", want " + fuzz::shown(want, 400));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices in(data, size);
    const uint8_t how = in.byte();
    const size_t piece = static_cast<size_t>(in.range(1, 64));
    std::string bytes;
    if (how & 1) bytes += "\xef\xbb\xbf";
    // Plain text as long as the deciding block, so that what follows it decides nothing.
    if ((how & 0x32) == 0x32) bytes += std::string(kBlock - 10 + in.range(0, 20), 'a') + "\r\n";
    bytes += in.rest();
    const std::string r = fuzz::readable(bytes);
    const fuzz::FileReading reading = fuzz::reading_of(bytes.substr(0, kBlock), bytes.size() < kBlock);
    const bool utf8 = reading == fuzz::FileReading::kUtf8;
    const std::string what = "file " + fuzz::shown(bytes.substr(0, 120)) + (utf8 ? " (UTF-8)" : " (CP437)");

    testing_platform::TestDevice dev;
    testing_platform::reset_system(dev);
    dev.add_file("f", bytes);
    if (how & 4) dev.disk.faults.short_reads = piece;

    // The lines as the window reads them, and as printing reads them.
    // The byte-order mark is no part of the text.
    const bool mark = utf8 && r.compare(0, 3, "\xef\xbb\xbf") == 0;
    const std::vector<std::string> lines = fuzz::model_lines(mark ? r.substr(3) : r);
    TextFile cells{}, text{};
    bind(cells, "f");
    bind(text, "f");
    open_for_reading(cells);
    open_for_reading(text);
    FUZZ_CHECK((encoding_of(cells) == Encoding::kUtf8) == utf8, what + ": read as the other encoding");
    char buf[kBytes];
    size_t n = 0;
    for (; !at_end(cells); ++n) {
        FUZZ_CHECK(n < lines.size(), what + ": more lines than " + std::to_string(lines.size()));
        const std::string got(buf, static_cast<size_t>(read_line(cells, buf, kCells, kBytes)));
        const std::string at = what + ", line " + std::to_string(n + 1);
        if (!utf8) {
            const std::string want = reading == fuzz::FileReading::kUnixText
                                         ? fuzz::tabs_expanded(lines[n], static_cast<size_t>(kCells))
                                         : lines[n].substr(0, kCells);
            FUZZ_CHECK(got == want, at + ": CP437 bytes changed: " + fuzz::shown(got));
            continue;
        }
        // Its start is enough: no 80 cells come from more bytes than this.
        const auto pieces = fuzz::utf8_pieces(lines[n].substr(0, kLookedAt));
        check_text(got, pieces, lines[n], kCells, at);
        std::string printed;
        read_line_text(text, printed, kPrinted);
        check_text(printed, pieces, lines[n], kPrinted, at + " printed");

        // The decoder alone, fed the line in pieces, gives the same cells.
        char whole[kBytes], parts[kBytes];
        Utf8Line a, b;
        a.start_cells(whole, kCells, kBytes);
        a.feed(lines[n].data(), lines[n].size());
        const int na = a.finish();
        b.start_cells(parts, kCells, kBytes);
        fuzz::Mix mix(piece + n);
        for (size_t i = 0; i < lines[n].size();) {
            const size_t k = std::min<size_t>(1 + mix.below(static_cast<uint32_t>(piece)), lines[n].size() - i);
            if (!b.feed(lines[n].data() + i, k, lines[n].size() - i)) break;
            i += k;
        }
        const int nb = b.finish();
        FUZZ_CHECK(std::string(whole, static_cast<size_t>(na)) == std::string(parts, static_cast<size_t>(nb)),
                   at + ": fed whole " + fuzz::shown(std::string(whole, static_cast<size_t>(na))) + ", in pieces " +
                       fuzz::shown(std::string(parts, static_cast<size_t>(nb))));
        FUZZ_CHECK(std::string(whole, static_cast<size_t>(na)) == got, at + ": the decoder alone differs");
    }
    FUZZ_CHECK(n == lines.size(), what + ": " + std::to_string(n) + " lines of " + std::to_string(lines.size()));
    close(cells);
    close(text);
    return 0;
}
