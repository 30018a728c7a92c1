// Fuzz target: the search over any chapter for any typed text, run as a reader runs it on
// the headless device. Each match screen shows the next place a naive search finds (a to z
// folded, every column, overlapping matches too), and "Nothing found." comes after the last.
// In a UTF-8 chapter the naive search looks for the typed characters in UTF-8 in each
// line's text composed.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/unicode.h"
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
    std::vector<std::string> compared = lines;
    std::string looked_for = text;
    if (reading == fuzz::FileReading::kUtf8) {
        looked_for.clear();
        for (char c : text) platform::append_utf8(looked_for, platform::cp437_to_unicode(static_cast<uint8_t>(c)));
        for (std::string& l : compared) l = platform::composed(l);
    }
    const auto want = naive_search(compared, looked_for);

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
            FUZZ_CHECK(seen == want.size(), what + ": nothing more found after " + std::to_string(seen) +
                                                " matches of " + std::to_string(want.size()));
            ended = true;
            return;
        }
        FUZZ_CHECK(row_has(s, 25, "to continue search"),
                   what + ": neither a match nor its end on row 25: " + fuzz::shown(row_text(s, 25)));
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
