// Fuzz target: the UTF-8 decoding of chapter files. Any bytes, read through short reads:
// the encoding found equals the rule written in utf8_model.h; every line keeps at most 80
// cells, none of them a code the console acts on unless the file had that byte; a line of
// characters that take a cell each gives the cells and the printed text this file
// expects; the decoder fed in pieces gives what it gives fed whole.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/utf8_model.h"
#include "tests/support/test_device.h"
#include "text/text_encoding.h"
#include "text/textfile.h"

namespace {

using namespace platform;
using namespace text;

constexpr int kCells = 80;                           // a window slot
constexpr int kPrinted = 70;                         // a printed line
constexpr size_t kBlock = 64 * 1024;                 // the start of a file that decides its encoding
constexpr size_t kLookedAt = 4 * 1024;               // bytes of a line the model decodes
const std::string kSubstituteText = "\xe2\x96\xa0";  // U+25A0, the substitute's glyph

bool acts_on_console(int c) { return c == 7 || c == 8 || c == 10 || c == 13; }

// The cell of a character of U+0080 up: its CP437 code (one the console acts on is shown
// by a look-alike, -2 here: any other cell), a code of a look-alike or the substitute
// when CP437 has only a similar glyph (-3), else the substitute.
int cell_wanted(char32_t u) {
    if (u >= 0x80 && u <= 0x9f) return kSubstituteCell;
    const int c = unicode_to_cp437(u);
    if (c <= 0) return kSubstituteCell;
    if (acts_on_console(c)) return -2;
    if (cp437_to_unicode(static_cast<uint8_t>(c)) != u) return -3;
    return c;
}

std::string utf8_of(char32_t u) {
    std::string s;
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xc0 | (u >> 6));
        s += static_cast<char>(0x80 | (u & 0x3f));
    } else if (u < 0x10000) {
        s += static_cast<char>(0xe0 | (u >> 12));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (u & 0x3f));
    } else {
        s += static_cast<char>(0xf0 | (u >> 18));
        s += static_cast<char>(0x80 | ((u >> 12) & 0x3f));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (u & 0x3f));
    }
    return s;
}

// Whether every character of the line takes one cell of its own.
bool plain(const std::vector<fuzz::Utf8Piece>& pieces) {
    for (const auto& p : pieces)
        if (p.kind == fuzz::Utf8Piece::kChar && !fuzz::takes_one_cell(p.u)) return false;
    return true;
}

// The cells of a line read as UTF-8, each a code or -2/-3 as cell_wanted says.
std::vector<int> cells_wanted(const std::vector<fuzz::Utf8Piece>& pieces) {
    std::vector<int> out;
    for (const auto& p : pieces) {
        if (static_cast<int>(out.size()) >= kCells) break;
        if (p.kind == fuzz::Utf8Piece::kBad) {
            out.push_back(kSubstituteCell);
        } else if (p.kind == fuzz::Utf8Piece::kChar) {
            out.push_back(cell_wanted(p.u));
        } else if (p.u == '\t') {
            do out.push_back(' ');
            while (out.size() % 8 != 0 && static_cast<int>(out.size()) < kCells);
        } else {
            out.push_back(static_cast<int>(p.u));
        }
    }
    if (out.size() > static_cast<size_t>(kCells)) out.resize(kCells);
    return out;
}

void check_cells(const std::string& got, const std::vector<fuzz::Utf8Piece>& pieces, const std::string& line,
                 const std::string& what) {
    FUZZ_CHECK(got.size() <= static_cast<size_t>(kCells), what + ": " + std::to_string(got.size()) + " cells");
    bool had_control = false;
    for (const auto& p : pieces)
        had_control |= p.kind == fuzz::Utf8Piece::kAscii && acts_on_console(static_cast<int>(p.u));
    if (!had_control)
        for (char c : got)
            FUZZ_CHECK(!acts_on_console(static_cast<uint8_t>(c)),
                       what + ": cell " + std::to_string(static_cast<uint8_t>(c)) + " from " + fuzz::shown(line));
    if (!plain(pieces)) return;
    const std::vector<int> want = cells_wanted(pieces);
    bool same = got.size() == want.size();
    for (size_t k = 0; same && k < want.size(); ++k) {
        const int c = static_cast<uint8_t>(got[k]);
        if (want[k] == -2)
            same = !acts_on_console(c);
        else if (want[k] == -3)
            same = c == kSubstituteCell || c >= 128;
        else
            same = c == want[k];
    }
    FUZZ_CHECK(same, what + ": " + fuzz::shown(line) + " gave cells " + fuzz::shown(got));
}

void check_text(const std::string& got, const std::vector<fuzz::Utf8Piece>& pieces, const std::string& line,
                const std::string& what) {
    // Whole characters only, at most 70 of them.
    const auto printed = fuzz::utf8_pieces(got);
    for (const auto& p : printed) FUZZ_CHECK(p.kind != fuzz::Utf8Piece::kBad, what + ": printed " + fuzz::shown(got));
    FUZZ_CHECK(printed.size() <= static_cast<size_t>(kPrinted) || !plain(pieces),
               what + ": printed " + fuzz::shown(got));
    if (!plain(pieces) || line.find('\t') != std::string::npos) return;
    std::string want;
    int columns = 0;
    for (const auto& p : pieces) {
        if (columns == kPrinted) break;
        ++columns;
        if (p.kind == fuzz::Utf8Piece::kBad || (p.kind == fuzz::Utf8Piece::kChar && p.u <= 0x9f))
            want += kSubstituteText;
        else
            want += utf8_of(p.u);
    }
    FUZZ_CHECK(got == want, what + ": " + fuzz::shown(line) + " printed as " + fuzz::shown(got));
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
    char buf[256];
    size_t n = 0;
    for (; !at_end(cells); ++n) {
        FUZZ_CHECK(n < lines.size(), what + ": more lines than " + std::to_string(lines.size()));
        const std::string got(buf, static_cast<size_t>(read_line(cells, buf, kCells)));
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
        check_cells(got, pieces, lines[n], at);
        std::string printed;
        read_line_text(text, printed, kPrinted);
        check_text(printed, pieces, lines[n], at);

        // The decoder alone, fed the line in pieces, gives the same cells.
        char whole[kCells], parts[kCells];
        Utf8Line a, b;
        a.start_cells(whole, kCells);
        a.feed(lines[n].data(), lines[n].size());
        const int na = a.finish();
        b.start_cells(parts, kCells);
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
