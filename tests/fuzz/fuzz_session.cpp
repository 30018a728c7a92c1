// Fuzz target: whole sessions. A publication drawn from the input, one chapter read
// through the headless device's fault layer (short reads, a read error at a byte, a failed
// seek, read or opening, a file that shrinks), and up to 40 batches of keys. At every wait
// of the viewer the line window holds the lines it stands for, DC, LIMIT, MORE and the
// window start agree, and the screen shows the lines up to DC; every print job holds the
// chapter as printing cuts it. Both are the chapter as it was when it was chosen, however
// its file was cut, replaced or deleted since. After a fault that strikes once (a failed read or opening,
// the shrinking) the chapter may seem to end early, and only that is allowed.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/unicode.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/utf8_model.h"
#include "tests/support/test_device.h"
#include "viewer/window/main_state.h"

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
// An autoscroll whose stopping key went to another prompt scrolls on; the session ends
// when its clock reaches this.
constexpr uint64_t kSessionMs = 120000;
const char* const kHelpBar = "Use arrows & Page keys. Press <F1> for Help & Options.";

class SessionDevice : public TestDevice {
public:
    // Called with a file's name when it is opened from the chapter menu, that is, chosen.
    std::function<void(const std::string&)> on_choose;
    void sleep_ms(unsigned ms) override {
        TestDevice::sleep_ms(ms);
        if (clock_ms > kSessionMs) throw ScriptEnd{};
    }
    std::unique_ptr<platform::Reader> open_file(const std::string& name, int& error) override {
        if (on_choose && row_text(platform::CRT.screen, 22).find("Use arrow keys") != std::string::npos)
            on_choose(name);
        return TestDevice::open_file(name, error);
    }
};

// One content a chapter file has had, and its lines as the reader reads them.
struct Version {
    std::string bytes;
    uint64_t fail_at = UINT64_MAX;  // where reading it fails for good
    fuzz::ChapterLines as_cp437;
    mutable std::optional<fuzz::ChapterLines> as_utf8, as_unix;
    Version(std::string b, uint64_t fail)
        : bytes(std::move(b)),
          fail_at(fail),
          as_cp437(fuzz::chapter_lines(bytes, fail, fuzz::FileReading::kCp437, kCells, kPrintCut)) {}
    const fuzz::ChapterLines& read(fuzz::FileReading reading) const {
        if (reading == fuzz::FileReading::kCp437) return as_cp437;
        auto& lines = reading == fuzz::FileReading::kUtf8 ? as_utf8 : as_unix;
        if (!lines) lines = fuzz::chapter_lines(bytes, fail_at, reading, kCells, kPrintCut);
        return *lines;
    }
    const fuzz::ChapterLines& read(bool utf8) const {
        return read(utf8 ? fuzz::FileReading::kUtf8 : fuzz::FileReading::kCp437);
    }
};

// A chapter and every content its file has had: the reader reads on in the file it opened
// when the chapter was chosen, whatever is done to the file meanwhile; its slides, End,
// the search and printing all read that content, and only choosing it again reads another.
struct Chapter {
    std::string file;
    bool present = true;  // the file is there now
    std::vector<std::unique_ptr<Version>> versions;
    size_t chosen = 0;  // the content it had when it was last chosen from the menu
    const Version& now() const { return *versions.back(); }
    const Version& as_chosen() const { return *versions[chosen]; }
};

// How the reader took the open chapter; the rule itself is held to account by fuzz_utf8.
fuzz::FileReading read_as_utf8() {
    switch (viewer::MAIN.INFILE.encoding) {
        case text::Encoding::kUtf8: return fuzz::FileReading::kUtf8;
        case text::Encoding::kUnixText: return fuzz::FileReading::kUnixText;
        case text::Encoding::kCp437: break;
    }
    return fuzz::FileReading::kCp437;
}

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
// A UTF-8 character cut where the chapter seemed to end shows as a substitute per byte.
bool same_or_start(std::string_view got, std::string_view line, bool may_be_cut) {
    if (got == line) return true;
    if (!may_be_cut) return false;
    for (int cut = 0; cut <= 3; ++cut) {
        if (line.substr(0, got.size()) == got) return true;
        if (!got.empty() && static_cast<uint8_t>(got.back()) == text::kSubstituteCell) {
            got.remove_suffix(1);
        } else if (got.size() >= 3 && got.substr(got.size() - 3) == "\xe2\x96\xa0") {
            got.remove_suffix(3);  // the substitute as printed
        } else {
            return false;
        }
    }
    return false;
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

// A check of check_window: the first that fails says what went wrong.
#define WINDOW_CHECK(cond, what)  \
    do {                          \
        if (!(cond)) return what; \
    } while (0)

// The viewer's state at a wait of its key loop, against a content of the chapter it shows;
// what is wrong, or nothing.
std::string check_window(const Version& v, const platform::Screen& s, bool ended_early) {
    const auto& M = viewer::MAIN;
    const std::vector<std::string>& lines = v.read(read_as_utf8()).cells;
    const int64_t total = static_cast<int64_t>(lines.size());
    const int64_t start = (M.MORE || M.LESS) ? M.FILECOUNT - (kSlots - 1) : 1;
    // Told only when a check fails.
    auto state = [&] {
        return "DC " + std::to_string(M.DC) + " LIMIT " + std::to_string(M.LIMIT) + " FILECOUNT " +
               std::to_string(M.FILECOUNT) + " MORE " + std::to_string(M.MORE) + " LESS " + std::to_string(M.LESS) +
               ", " + std::to_string(total) + " lines";
    };
    WINDOW_CHECK(start >= 1 && M.LESS == (start > 1), state() + ": window start " + std::to_string(start));
    int64_t held;
    if (M.MORE) {
        WINDOW_CHECK(M.LIMIT == kOpenEnd && start + kSlots - 1 <= total, state());
        held = kSlots;
    } else {
        WINDOW_CHECK(M.LIMIT >= 0 && M.LIMIT <= kSlots &&
                         (ended_early ? start + M.LIMIT - 1 <= total : start + M.LIMIT - 1 == total),
                     state() + ": the window does not end at the chapter's end");
        held = M.LIMIT;
    }
    for (int64_t k = 1; k <= held; ++k) {
        const std::string& line = lines[static_cast<size_t>(start + k - 2)];
        WINDOW_CHECK(same_or_start(M.THING[k].view(), line, ended_early && k == held),
                     state() + ": slot " + std::to_string(k) + " holds " + fuzz::shown(M.THING[k].str(), 40) +
                         ", line " + std::to_string(start + k - 1) + " is " + fuzz::shown(line, 40));
    }
    if (total == 0 || ended_early) return std::string();
    WINDOW_CHECK(M.DC >= 1 && M.DC <= std::min(held, kSlots), state() + ": DC outside the window");
    WINDOW_CHECK(!M.MORE || M.DC <= kSlideAt, state() + ": DC past the slide point");
    WINDOW_CHECK(!M.LESS || M.DC > kRows, state() + ": DC before the backward slide point");
    const int64_t bottom = start + M.DC - 1;
    WINDOW_CHECK(bottom >= std::min<int64_t>(kRows, total), state() + ": fewer than 24 rows shown");
    // The picture: the lines up to the bottom one, when none holds a code that moves the cursor.
    const int64_t first = std::max<int64_t>(1, bottom - (kRows - 1));
    std::vector<std::string> rows;
    for (int64_t n = first; n <= bottom; ++n) {
        const std::string& cut = lines[static_cast<size_t>(n - 1)];
        if (cut.find_first_of(std::string("\x07\x08\x0a\x0d", 4)) != std::string::npos) return std::string();
        rows.push_back(cut);
    }
    const bool utf8 = read_as_utf8() == fuzz::FileReading::kUtf8;
    for (int r = 1; r <= kRows; ++r) {
        std::string want = r <= static_cast<int>(rows.size()) ? rows[static_cast<size_t>(r - 1)] : std::string();
        if (utf8) {
            // A UTF-8 line's text as the terminal shows it: its control codes by their glyphs,
            // blanks after it to the row's end.
            std::string glyphs;
            for (char c : want) {
                const auto b = static_cast<uint8_t>(c);
                if (b < 0x20 || b == 0x7F)
                    glyphs += platform::cell_utf8(b);
                else
                    glyphs += c;
            }
            want = glyphs + std::string(static_cast<size_t>(kCells - platform::text_cells(want)), ' ');
        } else {
            want.resize(kCells, ' ');
        }
        const std::string got = utf8 ? row_utf8(s, r) : row_text(s, r);
        WINDOW_CHECK(got == want, state() + ": row " + std::to_string(r) + " shows " + fuzz::shown(got, 40) +
                                      ", want " + fuzz::shown(want, 40));
    }
    return std::string();
}
#undef WINDOW_CHECK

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

// A print job against a content of the chapter: each line cut at 70 and ended by CR LF;
// after a fault, the lines up to where the chapter seemed to end. What is wrong, or nothing.
std::string check_job(const std::string& job, const fuzz::ChapterLines& want, bool ended_early) {
    const std::vector<std::string>& lines = want.printed;
    const std::vector<std::string> printed = fuzz::model_lines(job);
    if (job.size() < 2 || job.compare(job.size() - 2, 2, "\r\n") != 0) return "no line end at its end";
    if (ended_early ? printed.size() > lines.size() : printed.size() != lines.size())
        return std::to_string(printed.size()) + " lines of " + std::to_string(lines.size());
    for (size_t k = 0; k < printed.size(); ++k)
        if (!same_or_start(printed[k], lines[k], ended_early && k + 1 == printed.size()))
            return "line " + std::to_string(k + 1) + " printed as " + fuzz::shown(printed[k]);
    return std::string();
}

// What is done to a chapter's file while it is shown: cut, replaced by other bytes, deleted.
enum class Change : uint8_t { kCut, kReplaced, kDeleted };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Choices in(data, size);
    SessionDevice dev;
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
        std::string bytes;
        for (int r = 0; r < reps; ++r) bytes += piece + std::string(static_cast<size_t>(blank), '\n');
        uint64_t fail_at = UINT64_MAX;
        if (k == struck) {
            dev.disk.faults = draw_faults(in, c.file, bytes.size());
            if (dev.disk.faults.error_at_byte >= 0) fail_at = static_cast<uint64_t>(dev.disk.faults.error_at_byte);
        }
        c.present = in.byte() != 0xff;
        if (c.present) dev.add_file(c.file, bytes);
        c.versions.push_back(std::make_unique<Version>(std::move(bytes), fail_at));
        chapters.push_back(std::move(c));
    }
    dev.add_file("zorp.loc", index);
    const uint8_t printer = in.byte();
    if (printer == 0xfe) dev.print.fail_begin = "The printer is off.";
    if (printer == 0xfd) dev.print.fail_finish = "The printer gave up.";
    // Changes to a shown chapter's file (never the struck one's), at the waits of batches.
    std::map<size_t, Change> changes;
    for (int n = in.range(0, 3); n > 0; --n) {
        const size_t at = in.byte() % 40;
        changes[at] = static_cast<Change>(in.byte() % 3);
    }

    std::vector<std::vector<Key>> batches;
    std::vector<bool> stops;
    while (batches.size() < 40 && in.left() > 0) {
        bool autoscroll = false;
        batches.push_back(draw_batch(in, autoscroll));
        stops.push_back(autoscroll);
    }

    dev.on_choose = [&](const std::string& name) {
        for (Chapter& c : chapters)
            if (c.file == name) c.chosen = c.versions.size() - 1;
    };
    size_t next = 0, jobs_seen = 0, waits = 0;
    int64_t want_bottom = -1;  // after a single plain key typed in the viewer
    dev.on_wait = [&](TestDevice& d) {
        const auto& M = viewer::MAIN;
        const std::string what = "wait " + std::to_string(++waits);
        // The key loop waits with the help bar shown and the viewing area as the window;
        // the search and print prompts keep the bar but wait in a box of their own.
        const auto& crt = platform::CRT;
        const bool viewing = row_text(d.shown, 25).find(kHelpBar) != std::string::npos && crt.wx1 == 1 &&
                             crt.wy1 == 1 && crt.wx2 == 80 && crt.wy2 == kRows;
        Chapter* shown = nullptr;
        if (M.CC >= 1 && M.CC <= count) shown = &chapters[static_cast<size_t>(M.CC - 1)];
        const bool ended_early = M.CC == struck && struck_once(d.disk.faults, d.disk.log());
        const bool in_chapter = viewing && shown;
        const int64_t start = (M.MORE || M.LESS) ? M.FILECOUNT - (kSlots - 1) : 1;
        const int64_t bottom = start + M.DC - 1;
        // The content the window reads: the chapter as it was when chosen.
        const Version* read = nullptr;
        if (in_chapter) {
            const std::string wrong = check_window(shown->as_chosen(), d.shown, ended_early);
            FUZZ_CHECK(wrong.empty(), what + " in " + shown->file + " as chosen (content " +
                                          std::to_string(shown->chosen + 1) + " of " +
                                          std::to_string(shown->versions.size()) + ") " +
                                          fuzz::shown(shown->as_chosen().bytes, 60) + ": " + wrong);
            read = &shown->as_chosen();
            if (want_bottom >= 0 && !ended_early)
                FUZZ_CHECK(bottom == want_bottom, what + ": the key of batch " + std::to_string(next) +
                                                      " led to line " + std::to_string(bottom) + ", not " +
                                                      std::to_string(want_bottom));
        }
        want_bottom = -1;
        for (; jobs_seen < dev.print.jobs.size(); ++jobs_seen) {
            FUZZ_CHECK(shown != nullptr, what + ": a print job outside a chapter");
            const std::string& job = dev.print.jobs[jobs_seen];
            // Printing reads the file the viewer reads: the chapter as it was when chosen.
            std::string wrong;
            bool matched = false;
            for (const Version* v : {&shown->as_chosen()}) {
                // Its own reader tells the encoding anew; after a fault it may have seen less.
                const std::string block = v->bytes.substr(0, std::min<uint64_t>(text::kDetectionBlock, v->fail_at));
                const bool utf8 =
                    fuzz::reads_as_utf8(block, fuzz::block_is_file(v->bytes, v->fail_at, text::kDetectionBlock));
                for (bool as_utf8 : {utf8, !utf8}) {
                    if (as_utf8 != utf8 && !ended_early) continue;
                    const std::string w = check_job(job, v->read(as_utf8), ended_early);
                    matched |= w.empty();
                    if (wrong.empty()) wrong = w;
                }
            }
            FUZZ_CHECK(matched, what + ": print job " + fuzz::shown(job, 80) + " of " + shown->file + ": " + wrong);
        }
        if (next >= batches.size()) return;
        auto change = changes.find(next);
        if (in_chapter && change != changes.end() && M.CC != struck && shown->present) {
            const std::string& bytes = shown->now().bytes;
            if (change->second == Change::kDeleted) {
                d.files.erase(shown->file);
                shown->present = false;
            } else {
                std::string after = change->second == Change::kCut ? bytes.substr(0, bytes.size() / 2)
                                                                   : "Replaced.\r\n" + bytes.substr(bytes.size() / 3);
                d.add_file(shown->file, after);
                shown->versions.push_back(std::make_unique<Version>(std::move(after), UINT64_MAX));
            }
        }
        // An autoscroll runs until a key comes; the key comes on the clock.
        if (stops[next]) d.type_at(d.clock_ms + kStopAfterMs, {ch('x')});
        if (read && batches[next].size() == 1 && !read->read(read_as_utf8()).cells.empty())
            want_bottom = moved_bottom(batches[next][0], bottom, start,
                                       static_cast<int64_t>(read->read(read_as_utf8()).cells.size()));
        d.type(batches[next++]);
    };
    const int code = run_program(dev);
    FUZZ_CHECK(code == -1 || code == 0, "the session ended with exit code " + std::to_string(code));
    return 0;
}
