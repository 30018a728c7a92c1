// Fuzz target: the search over any chapter for any typed text, run as a reader runs it on
// the headless device. Each match screen shows the next place a naive search finds (every
// column, overlapping matches too), and "Nothing found." comes after the last: in a CP437
// chapter a to z folded, in a UTF-8 chapter the characters case-folded and decomposed by
// a table made from Python's Unicode data and compared grapheme by grapheme, columns
// counted by the C library's wcwidth (a chapter with a character beyond the table's
// ranges is checked loosely: the search only ends).
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/unicode.h"
#include "tests/fuzz/fold_table.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/utf8_model.h"
#include "tests/support/test_device.h"
#include "viewer/window/main_state.h"

namespace {

using namespace testing_platform;

constexpr size_t kCells = 80;        // a window slot keeps this much of a line
constexpr size_t kTextMax = 70;      // the search text keeps this much of what is typed
constexpr size_t kMatchesSeen = 25;  // match screens walked through before cancelling

uint8_t fold(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

// Every (line, column) from 1 where the text stands in the line's cells, folded, in
// reading order.
std::vector<std::pair<int64_t, int>> naive_search(const std::vector<std::string>& lines, const std::string& text) {
    std::vector<std::pair<int64_t, int>> out;
    if (text.empty()) return out;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        for (size_t col = 0; col + text.size() <= line.size(); ++col) {
            bool same = true;
            for (size_t k = 0; k < text.size() && same; ++k)
                same = fold(static_cast<uint8_t>(line[col + k])) == fold(static_cast<uint8_t>(text[k]));
            if (same) out.emplace_back(static_cast<int64_t>(n) + 1, static_cast<int>(col) + 1);
        }
    }
    return out;
}

// The marks of the table's ranges: the combining diacritics, the Cyrillic and the Hebrew
// ones, which join the character before them.
bool table_mark(char32_t c) {
    return (c >= 0x300 && c < 0x370) || (c >= 0x483 && c < 0x48A) || (c >= 0x591 && c < 0x5C8);
}

// A character as the table folds it: the pieces of its folded form that each begin with a
// character of combining class 0 (the table's ranges hold no other grapheme rules).
std::vector<std::u32string> folded_units(char32_t u) {
    std::u32string f(1, u);
    const auto* e = std::lower_bound(std::begin(fold_table::kEntries), std::end(fold_table::kEntries), u,
                                     [](const fold_table::Entry& x, char32_t v) { return x.u < v; });
    if (e != std::end(fold_table::kEntries) && e->u == u) f = e->folded;
    std::vector<std::u32string> units;
    for (char32_t c : f) {
        const bool mark = table_mark(c);
        if (!mark || units.empty()) units.emplace_back();
        units.back().push_back(c);
    }
    return units;
}

// Whether the table knows how a character folds: in its ranges, or of a kind that folds
// to itself (box lines, signs, ideographs, kana, Hangul, faces).
bool known(char32_t u) {
    for (const auto& r : fold_table::kRanges)
        if (u >= r[0] && u < r[1]) return true;
    return fuzz::takes_one_cell(u) || (u >= 0x2070 && u < 0x20a0) || (u >= 0x2190 && u < 0x2500);
}

// The characters of UTF-8 text, with the cells before each (wcwidth in a UTF-8 locale; a
// mark joins the character before it).
std::vector<std::pair<char32_t, int>> chars_of(const std::string& s, bool& loose) {
    static const bool locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)locale;
    std::vector<std::pair<char32_t, int>> out;
    int cells = 0;
    for (const fuzz::Utf8Piece& p : fuzz::utf8_pieces(s)) {
        const char32_t u = p.kind == fuzz::Utf8Piece::kChar ? p.u : static_cast<uint8_t>(s[p.at]);
        if (u >= 0x80 && !known(u)) loose = true;
        out.emplace_back(u, cells);
        const int w = u < 0x80 ? 1 : ::wcwidth(static_cast<wchar_t>(u));
        cells += w > 0 ? w : 0;
    }
    return out;
}

std::vector<std::pair<int64_t, int>> naive_utf8_search(const std::vector<std::string>& lines, const std::string& text,
                                                       bool& loose) {
    std::vector<std::pair<int64_t, int>> out;
    std::vector<std::u32string> want;
    // The typed bytes are CP437 codes, each typed as its glyph.
    std::string typed;
    for (char c : text) {
        const char32_t u = platform::cp437_to_unicode(static_cast<uint8_t>(c));
        platform::append_utf8(typed, u < 0x20 ? static_cast<uint8_t>(c) : u);
    }
    for (const auto& [u, cells] : chars_of(typed, loose))
        for (auto& unit : folded_units(u)) want.push_back(unit);
    if (want.empty()) return out;
    for (size_t n = 0; n < lines.size(); ++n) {
        std::vector<std::u32string> units;
        std::vector<int> column;
        for (const auto& [u, cells] : chars_of(lines[n], loose))
            for (auto& unit : folded_units(u)) {
                // A mark that the table leaves apart joins the unit before it.
                if (!units.empty() && unit.size() == 1 && table_mark(unit[0]) && column.back() == cells) {
                    units.back() += unit;
                    continue;
                }
                units.push_back(unit);
                column.push_back(cells + 1);
            }
        for (size_t i = 0; i + want.size() <= units.size(); ++i)
            if (std::equal(want.begin(), want.end(), units.begin() + static_cast<long>(i)))
                out.emplace_back(static_cast<int64_t>(n) + 1, column[i]);
    }
    return out;
}

std::string index_of_one_chapter() {
    std::string index = "Title\n\n\n\n\n\n\nChapter\n";
    for (int k = 2; k <= 20; ++k) index += "\n";
    return index + "chap.txt\n";
}

bool row_has(const platform::Screen& s, int row, const std::string& text) {
    return row_text(s, row).find(text) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices in(data, size);
    // The typed text: no control codes, which line input would take as editing keys.
    std::string typed = in.take(in.range(0, 80));
    for (char& c : typed)
        if (static_cast<uint8_t>(c) < 32) c = static_cast<char>(c | 0x40);
    // The chapter: a piece of the input, repeated with blank lines between, so that long
    // chapters slide the line window during the search.
    const int reps = in.range(1, 40), blank = in.range(0, 40);
    const std::string piece = in.rest();
    std::string chapter;
    for (int k = 0; k < reps; ++k) chapter += piece + std::string(static_cast<size_t>(blank), '\n');

    const fuzz::FileReading reading =
        fuzz::reading_of(chapter.substr(0, text::kDetectionBlock), chapter.size() < text::kDetectionBlock);
    const std::vector<std::string> lines = fuzz::chapter_lines(chapter, UINT64_MAX, reading, kCells, kCells).cells;
    const std::string text = typed.substr(0, kTextMax);
    bool loose = false;
    const auto want =
        reading == fuzz::FileReading::kUtf8 ? naive_utf8_search(lines, text, loose) : naive_search(lines, text);

    TestDevice dev;
    dev.add_file("zorp.loc", index_of_one_chapter());
    dev.add_file("chap.txt", chapter);
    size_t waits = 0, seen = 0;
    bool ended = false;
    const std::string what = "text " + fuzz::shown(text) + ", chapter " + fuzz::shown(chapter, 80);
    dev.on_wait = [&](TestDevice& d) {
        const auto& M = viewer::MAIN;
        const platform::Screen& s = d.shown;
        ++waits;
        if (waits == 1) return d.type({ENTER});  // the menu: the one chapter
        if (waits == 2) return d.type({ch('S')});
        // The text is pasted into the prompt (typed, the key buffer would keep 15 keys of it),
        // then Enter typed.
        if (waits == 3) {
            std::vector<platform::Key> keys{platform::kPasteBegin};
            for (char c : typed) keys.push_back(ch(c));
            keys.push_back(platform::kPasteEnd);
            return d.type(keys);
        }
        if (waits == 4) return d.type({ENTER});
        if (ended) return;
        if (row_has(s, 25, "Nothing found.")) {
            FUZZ_CHECK(loose || seen == want.size(), what + ": nothing more found after " + std::to_string(seen) +
                                                         " matches of " + std::to_string(want.size()));
            ended = true;
            return;
        }
        FUZZ_CHECK(row_has(s, 25, "to continue search"),
                   what + ": neither a match nor its end on row 25: " + fuzz::shown(row_text(s, 25)));
        if (loose) {
            ++seen;
            ended = true;
            return d.type({ESC});
        }
        FUZZ_CHECK(seen < want.size(), what + ": a match screen after all " + std::to_string(want.size()));
        const int64_t start = (M.MORE || M.LESS) ? M.FILECOUNT - 399 : 1;
        const int64_t line = start + M.DC - 1;
        FUZZ_CHECK(line == want[seen].first && M.HOLD == want[seen].second,
                   what + ": match " + std::to_string(seen + 1) + " at line " + std::to_string(line) + " column " +
                       std::to_string(M.HOLD) + ", naive search: line " + std::to_string(want[seen].first) +
                       " column " + std::to_string(want[seen].second));
        FUZZ_CHECK(M.THING[M.DC].view() == lines[static_cast<size_t>(line - 1)],
                   what + ": the matching line's slot holds " + fuzz::shown(M.THING[M.DC].str()));
        ++seen;
        if (seen < kMatchesSeen) return d.type({ENTER});
        ended = true;  // cancelled; the viewer then waits once more
        d.type({ESC});
    };
    const int code = run_program(dev);
    FUZZ_CHECK(code == -1, what + ": the program ended with " + std::to_string(code));
    FUZZ_CHECK(ended, what + ": the search never ended");
    return 0;
}
