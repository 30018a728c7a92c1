// Fuzz target: whole sessions. A publication drawn from the input, chapters read through
// readers with short reads, failures and refused seeks, and up to 40 batches of keys on
// the headless device. At every wait of the viewer the line window holds the lines it
// stands for, DC, LIMIT, MORE and the window start agree, and the screen shows the lines
// up to DC; every print job holds the chapter as printing cuts it.
#include <cstdint>
#include <memory>
#include <string>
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
    fuzz::Faults faults;
    std::vector<std::string> lines;  // as the reader can read them
    std::string job;                 // what printing it sends
};

// Chapters come through faulty readers; the index as the headless device has it.
class SessionDevice : public TestDevice {
public:
    std::vector<Chapter> chapters;
    std::unique_ptr<platform::Reader> open_file(const std::string& name, int& error) override {
        for (const auto& c : chapters)
            if (c.file == name && c.present) {
                error = 0;
                return std::make_unique<fuzz::FaultReader>(c.bytes, c.faults);
            }
        return TestDevice::open_file(name, error);
    }
};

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
void check_window(const Chapter& c, const platform::Screen& s, const std::string& what) {
    const auto& M = shell::MAIN;
    const int64_t total = static_cast<int64_t>(c.lines.size());
    const int64_t start = (M.MORE || M.LESS) ? M.FILECOUNT - (kSlots - 1) : 1;
    const std::string state = what + ": DC " + std::to_string(M.DC) + " LIMIT " + std::to_string(M.LIMIT) +
                              " FILECOUNT " + std::to_string(M.FILECOUNT) + " MORE " + std::to_string(M.MORE) +
                              " LESS " + std::to_string(M.LESS) + ", " + std::to_string(total) + " lines";
    FUZZ_CHECK(start >= 1 && M.LESS == (start > 1), state + ": window start " + std::to_string(start));
    int64_t held;
    if (M.MORE) {
        FUZZ_CHECK(M.LIMIT == kOpenEnd && start + kSlots - 1 <= total, state);
        held = kSlots;
    } else {
        FUZZ_CHECK(M.LIMIT >= 0 && M.LIMIT <= kSlots && start + M.LIMIT - 1 == total,
                   state + ": the window does not end at the chapter's end");
        held = M.LIMIT;
    }
    for (int64_t k = 1; k <= held; ++k) {
        const std::string& line = c.lines[static_cast<size_t>(start + k - 2)];
        FUZZ_CHECK(M.THING[k].view() == line.substr(0, kCells),
                   state + ": slot " + std::to_string(k) + " holds " + fuzz::shown(M.THING[k].str(), 40) + ", line " +
                       std::to_string(start + k - 1) + " is " + fuzz::shown(line, 40));
    }
    if (total == 0) return;
    FUZZ_CHECK(M.DC >= 1 && M.DC <= std::min(held, kSlots), state + ": DC outside the window");
    FUZZ_CHECK(!M.MORE || M.DC <= kSlideAt, state + ": DC past the slide point");
    FUZZ_CHECK(!M.LESS || M.DC > kRows, state + ": DC before the backward slide point");
    const int64_t bottom = start + M.DC - 1;
    FUZZ_CHECK(bottom >= std::min<int64_t>(kRows, total), state + ": fewer than 24 rows shown");
    // The picture: the lines up to the bottom one, when none holds a code that moves the cursor.
    const int64_t first = std::max<int64_t>(1, bottom - (kRows - 1));
    std::vector<std::string> rows;
    for (int64_t n = first; n <= bottom; ++n) {
        const std::string cut = c.lines[static_cast<size_t>(n - 1)].substr(0, kCells);
        if (cut.find_first_of(std::string("\x07\x08\x0a\x0d", 4)) != std::string::npos) return;
        rows.push_back(cut);
    }
    for (int r = 1; r <= kRows; ++r) {
        std::string want = r <= static_cast<int>(rows.size()) ? rows[static_cast<size_t>(r - 1)] : std::string();
        want.resize(kCells, ' ');
        FUZZ_CHECK(row_text(s, r) == want, state + ": row " + std::to_string(r) + " shows " +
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
    SessionDevice dev;
    const int count = in.range(1, 3);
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
        c.faults = fuzz::draw_faults(in, c.bytes.size());
        c.present = in.byte() != 0xff;
        c.lines = fuzz::model_lines(fuzz::readable(c.bytes, c.faults.fail_at));
        for (const auto& line : c.lines) c.job += line.substr(0, kPrintCut) + "\r\n";
        dev.chapters.push_back(std::move(c));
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
        if (M.CC >= 1 && M.CC <= count) shown = &dev.chapters[static_cast<size_t>(M.CC - 1)];
        const bool in_chapter = viewing && shown && shown->present;
        const int64_t start = (M.MORE || M.LESS) ? M.FILECOUNT - (kSlots - 1) : 1;
        const int64_t bottom = start + M.DC - 1;
        if (in_chapter) {
            const std::string where = what + " in " + shown->file + " " + fuzz::shown(shown->bytes, 60);
            check_window(*shown, d.shown, where);
            if (want_bottom >= 0)
                FUZZ_CHECK(bottom == want_bottom, where + ": the key of batch " + std::to_string(next) +
                                                      " led to line " + std::to_string(bottom) + ", not " +
                                                      std::to_string(want_bottom));
        }
        want_bottom = -1;
        for (; jobs_seen < dev.print.jobs.size(); ++jobs_seen) {
            FUZZ_CHECK(shown && dev.print.jobs[jobs_seen] == shown->job,
                       what + ": print job " + fuzz::shown(dev.print.jobs[jobs_seen], 80) + ", the chapter cut is " +
                           (shown ? fuzz::shown(shown->job, 80) : std::string("none")));
        }
        if (next >= batches.size()) return;
        // An autoscroll runs until a key comes; the key comes on the clock.
        if (stops[next]) d.type_at(d.clock_ms + kStopAfterMs, {ch('x')});
        if (in_chapter && batches[next].size() == 1 && !shown->lines.empty())
            want_bottom = moved_bottom(batches[next][0], bottom, start, static_cast<int64_t>(shown->lines.size()));
        d.type(batches[next++]);
    };
    const int code = run_program(dev);
    FUZZ_CHECK(code == -1 || code == 0, "the session ended with exit code " + std::to_string(code));
    return 0;
}
