// Fuzz target: whole sessions. A publication drawn from the input, one chapter read
// through the headless device's fault layer (short reads, a read error at a byte, a failed
// seek, read or opening, a file that shrinks), and up to 40 batches of keys. At every wait
// of the viewer the line window holds the lines it stands for, DC, LIMIT, MORE and the
// window start agree, and the screen shows the lines up to DC; every print job holds the
// chapter as printing cuts it. After a fault that strikes once (a failed read or opening,
// the shrinking) the chapter may seem to end early, and only that is allowed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "shell/main_state.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_device.h"

namespace {

using namespace testing_platform;
using platform::Key;

constexpr int64_t kSlots = 400;          // lines the window holds
constexpr int64_t kOpenEnd = 30000;      // LIMIT while lines may follow the window
constexpr int64_t kSlideAt = 375;        // a DC past this slides the window forward
constexpr size_t kCells = 80;            // a slot keeps this much of a line
constexpr size_t kPrintCut = 70;         // printing keeps this much of a line
constexpr int kRows = 24;                // rows of the viewing area
constexpr uint64_t kStopAfterMs = 4000;  // a key that ends an autoscroll comes this late
const char* const kHelpBar = "Use arrows & Page keys. Press <F1> for Help & Options.";

struct Chapter {
    std::string file, bytes;
    bool present = true;
    uint64_t fail_at = UINT64_MAX;  // where reading it fails for good
    fuzz::ChapterLines as_cp437;    // as the reader can read it
    mutable std::optional<fuzz::ChapterLines> as_utf8;
    // The lines in the encoding the reader took the file for; plain ASCII reads alike.
    const fuzz::ChapterLines& read() const {
        if (shell::MAIN.INFILE.encoding != platform::Encoding::kUtf8) return as_cp437;
        if (!as_utf8) as_utf8 = fuzz::chapter_lines(bytes, fail_at, true, kCells, kPrintCut);
        return *as_utf8;
    }
};

// Faults for the struck chapter. Short reads, an error at a byte and a failed seek leave
// the chapter as it reads; a failed read or opening and the shrinking strike once.
FileFaults draw_faults(fuzz::Choices& in, const std::string& file, size_t size) {
    FileFaults f;
    f.only = file;
    const uint8_t kind = in.byte();
    if (kind & 1) f.short_reads = static_cast<size_t>(in.range(1, 300));
    if (kind & 2) f.error_at_byte = static_cast<int64_t>(in.u16() % (size + 1));
    if (kind & 4) f.fail_seek = in.range(1, 8);
    if (kind & 8) f.fail_read = in.range(1, 40);
    if (kind & 16) f.fail_open = in.range(1, 6);
    if (kind & 32) {
        f.shrink_to = static_cast<int64_t>(in.u16() % (size + 1));
        f.shrink_after_reads = in.range(0, 30);
    }
    return f;
}

// Whether a fault that strikes once has struck.
bool struck_once(const FileFaults& f, const FileLog& log) {
    return (f.fail_read > 0 && log.reads >= f.fail_read) || (f.fail_open > 0 && log.opens >= f.fail_open) ||
           (f.shrink_to >= 0 && log.reads > f.shrink_after_reads);
}

// A line as read: the line itself, or, where the chapter seemed to end inside it, a start of it.
bool same_or_start(std::string_view got, std::string_view line, bool may_be_cut) {
    return got == line || (may_be_cut && line.substr(0, got.size()) == got);
}

std::vector<Key> draw_batch(fuzz::Choices& in, bool& autoscroll) {
    std::vector<Key> keys;
    const int n = in.range(1, 4);
    for (int i = 0; i < n; ++i) {
        const uint8_t k = in.byte() % 24;
        static const uint8_t kScans[] = {80, 72, 81, 73, 71, 79};
        if (k < 6)
            keys.push_back(ext(kScans[k]));
        else if (k == 6)
            keys.push_back(ESC);
        else if (k == 7)
            keys.push_back(ENTER);
        else if (k == 8)
            keys.push_back(ch('S'));
        else if (k == 9)
            keys.push_back(ch('P'));
        else if (k == 10)
            keys.push_back(ch('y'));
        else if (k == 11)
            keys.push_back(ch('n'));
        else if (k == 12)
            keys.push_back(ext(59));  // F1
        else if (k == 13) {
            keys.push_back(ch(static_cast<char>('1' + in.byte() % 9)));
            autoscroll = true;
        } else if (k == 14)
            keys.push_back(ch(static_cast<char>('a' + in.byte() % 26)));
        else if (k == 15)
            keys.push_back(ch('q'));
        else if (k == 16)
            keys.push_back(ctrl('E'));
        else if (k == 17)
            keys.push_back(ctrl('X'));
        else if (k == 18)
            keys.push_back(ctrl('R'));
        else if (k == 19)
            keys.push_back(ctrl('K'));
        else if (k == 20)
            keys.push_back(ctrl('Q'));
        else if (k == 21)
            keys.push_back(ext(static_cast<uint8_t>(61 + in.byte() % 8)));  // F3 to F10
        else if (k == 22)
            keys.push_back(ch('t'));
        else
            keys.push_back(ext(in.flag() ? 75 : 77));  // Left, Right
    }
    return keys;
}

// The viewer's state at a wait of its key loop, against the chapter it shows.
void check_window(const Chapter& c, const platform::Screen& s, bool ended_early, const std::string& what) {
    const auto& M = shell::MAIN;
    const std::vector<std::string>& lines = c.read().cells;
    const int64_t total = static_cast<int64_t>(lines.size());
    const int64_t start = (M.MORE || M.LESS) ? M.FILECOUNT - (kSlots - 1) : 1;
    // Told only when a check fails.
    auto state = [&] {
        return what + ": DC " + std::to_string(M.DC) + " LIMIT " + std::to_string(M.LIMIT) + " FILECOUNT " +
               std::to_string(M.FILECOUNT) + " MORE " + std::to_string(M.MORE) + " LESS " + std::to_string(M.LESS) +
               ", " + std::to_string(total) + " lines";
    };
    FUZZ_CHECK(start >= 1 && M.LESS == (start > 1), state() + ": window start " + std::to_string(start));
    int64_t held;
    if (M.MORE) {
        FUZZ_CHECK(M.LIMIT == kOpenEnd && start + kSlots - 1 <= total, state());
        held = kSlots;
    } else {
        FUZZ_CHECK(M.LIMIT >= 0 && M.LIMIT <= kSlots &&
                       (ended_early ? start + M.LIMIT - 1 <= total : start + M.LIMIT - 1 == total),
                   state() + ": the window does not end at the chapter's end");
        held = M.LIMIT;
    }
    for (int64_t k = 1; k <= held; ++k) {
        const std::string& line = lines[static_cast<size_t>(start + k - 2)];
        FUZZ_CHECK(same_or_start(M.THING[k].view(), line, ended_early && k == held),
                   state() + ": slot " + std::to_string(k) + " holds " + fuzz::shown(M.THING[k].str(), 40) + ", line " +
                       std::to_string(start + k - 1) + " is " + fuzz::shown(line, 40));
    }
    if (total == 0 || ended_early) return;
    FUZZ_CHECK(M.DC >= 1 && M.DC <= std::min(held, kSlots), state() + ": DC outside the window");
    FUZZ_CHECK(!M.MORE || M.DC <= kSlideAt, state() + ": DC past the slide point");
    FUZZ_CHECK(!M.LESS || M.DC > kRows, state() + ": DC before the backward slide point");
    const int64_t bottom = start + M.DC - 1;
    FUZZ_CHECK(bottom >= std::min<int64_t>(kRows, total), state() + ": fewer than 24 rows shown");
    // The picture: the lines up to the bottom one, when none holds a code that moves the cursor.
    const int64_t first = std::max<int64_t>(1, bottom - (kRows - 1));
    std::vector<std::string> rows;
    for (int64_t n = first; n <= bottom; ++n) {
        const std::string& cut = lines[static_cast<size_t>(n - 1)];
        if (cut.find_first_of(std::string("\x07\x08\x0a\x0d", 4)) != std::string::npos) return;
        rows.push_back(cut);
    }
    for (int r = 1; r <= kRows; ++r) {
        std::string want = r <= static_cast<int>(rows.size()) ? rows[static_cast<size_t>(r - 1)] : std::string();
        want.resize(kCells, ' ');
        FUZZ_CHECK(row_text(s, r) == want, state() + ": row " + std::to_string(r) + " shows " +
                                               fuzz::shown(row_text(s, r), 40) + ", want " + fuzz::shown(want, 40));
    }
}

// Where one key moves the bottom line, for the keys whose effect is plain from where the
// viewer stands (bottom line, window start, the chapter's lines); -1 for any other key.
int64_t moved_bottom(Key k, int64_t bottom, int64_t start, int64_t total) {
    const int64_t dc = bottom - start + 1;
    if (k.ch == 0 && k.scan == 80) return std::min(bottom + 1, total);          // Down
    if (k.ch == 0 && k.scan == 72) return dc > kRows ? bottom - 1 : bottom;     // Up
    if (k.ch == 0 && k.scan == 81) return std::min(bottom + kRows - 1, total);  // PgDn
    if (k.ch == 0 && k.scan == 73)
        return dc > 2 * kRows - 1 ? bottom - (kRows - 1) : std::min(start + kRows - 1, total);  // PgUp
    if (k.ch == 0 && k.scan == 71) return std::min<int64_t>(kRows, total);                      // Home
    if (k.ch == 0 && k.scan == 79) return total;                                                // End
    if (k.ch == 't' || (k.ch == 0 && k.scan >= 61 && k.scan <= 68)) return bottom;              // sound, colours
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices in(data, size);
    TestDevice dev;
    std::vector<Chapter> chapters;
    const int count = in.range(1, 3);
    const int struck = in.range(0, count);  // the chapter with faults, from 1; 0: none
    std::string index = "A fuzzed publication\n\n\n\n\n\n\n";
    for (int k = 1; k <= count; ++k) index += "Chapter " + std::to_string(k) + "\n";
    for (int k = count + 1; k <= 20; ++k) index += "\n";
    for (int k = 1; k <= count; ++k) {
        Chapter c;
        c.file = "c" + std::to_string(k) + ".txt";
        index += c.file + "\n";
        const int reps = in.range(1, 60), blank = in.range(0, 40);
        const std::string piece = in.take(in.range(0, 400));
        for (int r = 0; r < reps; ++r) c.bytes += piece + std::string(static_cast<size_t>(blank), '\n');
        int64_t error_at = -1;
        if (k == struck) {
            dev.disk.faults = draw_faults(in, c.file, c.bytes.size());
            error_at = dev.disk.faults.error_at_byte;
        }
        c.present = in.byte() != 0xff;
        if (c.present) dev.add_file(c.file, c.bytes);
        if (error_at >= 0) c.fail_at = static_cast<uint64_t>(error_at);
        c.as_cp437 = fuzz::chapter_lines(c.bytes, c.fail_at, false, kCells, kPrintCut);
        chapters.push_back(std::move(c));
    }
    dev.add_file("zorp.loc", index);
    const uint8_t printer = in.byte();
    if (printer == 0xfe) dev.print.fail_begin = "The printer is off.";
    if (printer == 0xfd) dev.print.fail_finish = "The printer gave up.";

    std::vector<std::vector<Key>> batches;
    std::vector<bool> stops;
    while (batches.size() < 40 && in.left() > 0) {
        bool autoscroll = false;
        batches.push_back(draw_batch(in, autoscroll));
        stops.push_back(autoscroll);
    }

    size_t next = 0, jobs_seen = 0, waits = 0;
    int64_t want_bottom = -1;  // after a single plain key typed in the viewer
    dev.on_wait = [&](TestDevice& d) {
        const auto& M = shell::MAIN;
        const std::string what = "wait " + std::to_string(++waits);
        // The key loop waits with the help bar shown and the viewing area as the window;
        // the search and print prompts keep the bar but wait in a box of their own.
        const auto& crt = platform::CRT;
        const bool viewing = row_text(d.shown, 25).find(kHelpBar) != std::string::npos && crt.wx1 == 1 &&
                             crt.wy1 == 1 && crt.wx2 == 80 && crt.wy2 == kRows;
        const Chapter* shown = nullptr;
        if (M.CC >= 1 && M.CC <= count) shown = &chapters[static_cast<size_t>(M.CC - 1)];
        const bool ended_early = M.CC == struck && struck_once(d.disk.faults, d.disk.log());
        const bool in_chapter = viewing && shown && shown->present;
        const int64_t start = (M.MORE || M.LESS) ? M.FILECOUNT - (kSlots - 1) : 1;
        const int64_t bottom = start + M.DC - 1;
        if (in_chapter) {
            const std::string where = what + " in " + shown->file + " " + fuzz::shown(shown->bytes, 60);
            check_window(*shown, d.shown, ended_early, where);
            if (want_bottom >= 0 && !ended_early)
                FUZZ_CHECK(bottom == want_bottom, where + ": the key of batch " + std::to_string(next) +
                                                      " led to line " + std::to_string(bottom) + ", not " +
                                                      std::to_string(want_bottom));
        }
        want_bottom = -1;
        for (; jobs_seen < dev.print.jobs.size(); ++jobs_seen) {
            // Each line cut at 70 and ended by CR LF; after a fault, the lines up to where
            // the chapter seemed to end.
            FUZZ_CHECK(shown != nullptr, what + ": a print job outside a chapter");
            const std::string& job = dev.print.jobs[jobs_seen];
            const std::vector<std::string> printed = fuzz::model_lines(job);
            const std::vector<std::string>& lines = shown->read().printed;
            const std::string where = what + ": print job " + fuzz::shown(job, 80) + " of " + shown->file;
            FUZZ_CHECK(job.size() >= 2 && job.compare(job.size() - 2, 2, "\r\n") == 0, where);
            FUZZ_CHECK(ended_early ? printed.size() <= lines.size() : printed.size() == lines.size(),
                       where + ": " + std::to_string(printed.size()) + " lines of " + std::to_string(lines.size()));
            for (size_t k = 0; k < printed.size(); ++k)
                FUZZ_CHECK(same_or_start(printed[k], lines[k], ended_early && k + 1 == printed.size()),
                           where + ": line " + std::to_string(k + 1) + " printed as " + fuzz::shown(printed[k]));
        }
        if (next >= batches.size()) return;
        // An autoscroll runs until a key comes; the key comes on the clock.
        if (stops[next]) d.type_at(d.clock_ms + kStopAfterMs, {ch('x')});
        if (in_chapter && batches[next].size() == 1 && !shown->read().cells.empty())
            want_bottom =
                moved_bottom(batches[next][0], bottom, start, static_cast<int64_t>(shown->read().cells.size()));
        d.type(batches[next++]);
    };
    const int code = run_program(dev);
    FUZZ_CHECK(code == -1 || code == 0, "the session ended with exit code " + std::to_string(code));
    return 0;
}
