// A whole session on a disk that fails once: every read, seek and read at an offset of a
// session that walks a chapter to its end and back, searches it, prints it and opens it
// again fails in its turn, one run each, and every screen of every run must be sound — no
// byte that moves the cursor in a cell, the viewing area showing the chapter's own lines in
// order, the status line one the program shows or a failure's message, a printed job that
// is the chapter's start and is told as partial when it is — and the session must end back
// at the menu as on a sound disk. A read of the index that fails halts the program.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "tests/support/viewer_session.h"
#include "text/cut_lines.h"
#include "text/line_index.h"

using namespace publication;
namespace scan = platform::scan;

namespace {

constexpr int64_t kLines = 6000;

// Threads count End's rest and cut the print in blocks of a page, so that reads at offsets
// are many; the machine's own plans are put back after.
struct SmallPlans {
    SmallPlans() {
        text::line_index_plan() = {3, 0, 4096, 1};
        text::cut_plan() = {3, 0, 4096};
    }
    ~SmallPlans() {
        text::line_index_plan() = text::default_line_index_plan();
        text::cut_plan() = text::default_cut_plan();
    }
};

// The headless device, keeping every screen presented, not only those a key waited on.
class EveryScreen : public TestDevice {
public:
    std::vector<Screen> presented;
    void present(const Screen& s) override {
        presented.push_back(s);
        TestDevice::present(s);
    }
};

struct Outcome {
    std::vector<Screen> presented;
    ProgramEnd end;
    FileLog log;
    std::vector<std::string> jobs;
};

// The chapter's lines are "Line n", each followed in a UTF-8 chapter by " ü", which the
// viewer shows as the cells " \x81".
constexpr const char* kUtf8Tail = " \xC3\xBC";
constexpr const char* kUtf8TailCells = " \x81";

std::string chapter(bool utf8) {
    if (!utf8) return numbered_chapter(kLines);
    std::string out;
    for (int64_t n = 1; n <= kLines; ++n) out += line_text(n) + kUtf8Tail + "\r\n";
    return out;
}

Outcome session(const FileFaults& faults, bool utf8 = false) {
    const SmallPlans plans;
    EveryScreen dev;
    dev.add_file("zorp.loc", index_file(false));
    dev.add_file(kChapterFile, chapter(utf8));
    dev.disk.faults = faults;
    const Key END = ext(scan::END), HOME = ext(scan::HOME), PGUP = ext(scan::PGUP);
    dev.type({ENTER});
    dev.type({END});
    for (int k = 0; k < 20; ++k) dev.type({PGUP});  // past the window's start: a slide back
    dev.type({ch('S')});
    dev.type_text("line 5999\r");
    dev.type({ENTER});  // on past the match to the end
    dev.type({ch('x')});
    dev.type({ch('P')});
    dev.type({ch('Y')});
    dev.type({ch('x')});  // the key a failed print's message waits for, harmless otherwise
    dev.type({HOME});
    dev.type({ESC});
    dev.type({ENTER});  // the chapter again
    dev.type({END});
    dev.type({ESC});
    Outcome out;
    out.end = run_to_end(dev);
    out.presented = std::move(dev.presented);
    out.log = dev.disk.log();
    out.jobs = dev.print.jobs;
    return out;
}

// No box (of the search's prompt, the print's question) stands over the viewing area.
bool is_box_free(const Screen& s) {
    for (int y = 0; y < 24; ++y)
        for (const platform::Cell& c : s.cells[y])
            if (c.ch >= 0xB0 && c.ch <= 0xDF) return false;
    return true;
}

// The start of a line "Line n" and its tail (blank, "Li", "Line 12" of "Line 123", ...),
// its number in n where it has one.
bool is_line_start(const std::string& row, const std::string& tail, int64_t& n) {
    const std::string word = "Line ";
    n = 0;
    if (row.size() <= word.size()) return word.compare(0, row.size(), row) == 0;
    if (row.compare(0, word.size(), word) != 0 || row[word.size()] == '0') return false;
    size_t i = word.size();
    for (; i < row.size() && row[i] >= '0' && row[i] <= '9'; ++i) {
        if (n > kLines) return false;
        n = n * 10 + (row[i] - '0');
    }
    return tail.compare(0, row.size() - i, row, i) == 0;
}

// A failed print's message on the status line: what failed, and the key it waits for.
bool is_print_failure(const std::string& status) {
    const bool what = status.rfind(" Printed in part: ", 0) == 0 || status.rfind(" Printing failed: ", 0) == 0;
    return what && status.find(".  Press any key.") != std::string::npos;
}

// The screens of a run on a disk with one fault, against those of the run on a sound one.
// tail: what follows the number in a whole line's cells.
void expect_sound(const Outcome& got, const Outcome& sound, const std::string& tail, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(got.end.code, -1) << got.end.text;  // a chapter's reads are not checked: no halt
    ASSERT_FALSE(got.presented.empty());
    EXPECT_EQ(rows(got.presented.back()), rows(sound.presented.back())) << "the session ends at the menu";
    std::set<std::string> statuses;
    for (const Screen& s : sound.presented) statuses.insert(row_text(s, 25));
    bool told = false;
    for (size_t i = 0; i < got.presented.size(); ++i) {
        const Screen& s = got.presented[i];
        const std::string at = "screen " + std::to_string(i);
        for (int y = 0; y < platform::kScreenH; ++y)
            for (const platform::Cell& c : s.cells[y])
                ASSERT_TRUE(c.ch != 7 && c.ch != 8 && c.ch != 10 && c.ch != 13) << at << " row " << y + 1;
        const std::string status = row_text(s, 25);
        const bool failed = is_print_failure(status);
        told = told || failed;
        ASSERT_TRUE(statuses.count(status) || failed) << at << ": [" << status << "]";
        // The viewing area of the viewer: its rows hold chapter lines, or the start of one
        // where a read failed, in the chapter's order, and blanks.
        if (status != padded(kHelpText) && status != padded(kLoadingText)) continue;
        if (!is_box_free(s)) continue;
        int64_t previous = 0;
        for (const std::string& row : rows(s)) {
            int64_t n = 0;
            ASSERT_TRUE(is_line_start(row, tail, n)) << at << ": [" << row << "]";
            ASSERT_LE(n, kLines) << at;
            const bool whole = n > 0 && row == line_text(n) + tail;
            if (previous != 0 && whole) {
                ASSERT_EQ(n, previous + 1) << at << ": lines out of order";
            }
            previous = whole ? n : 0;
        }
    }
    // The job printed is the chapter's start, ended where a read failed; one cut short is
    // told as such.
    ASSERT_LE(got.jobs.size(), 1u);
    const std::string& whole = sound.jobs.at(0);
    const std::string job = got.jobs.empty() ? std::string() : got.jobs[0];
    if (job == whole) return;
    const std::string cut = job.size() >= 2 ? job.substr(0, job.size() - 2) : job;
    EXPECT_EQ(whole.compare(0, cut.size(), cut), 0) << "a job that is not the chapter's start";
    EXPECT_TRUE(told) << "a job cut short (" << job.size() << " of " << whole.size() << " bytes) told as printed";
}

// Which operation fails, on a disk of whole reads or of short ones, which end mid-line, or
// one that makes every read wait (the slides show the loading message first), in a CP437
// chapter or a UTF-8 one (whose reading decides the encoding and decodes).
struct Sweep {
    std::string name;
    int FileFaults::*fault;
    size_t short_reads;
    bool utf8;
    bool disk_waits = false;
};

void PrintTo(const Sweep& s, std::ostream* os) { *os << s.name; }

std::vector<Sweep> sweeps() {
    struct Operation {
        const char* name;
        int FileFaults::*fault;
    };
    std::vector<Sweep> out;
    for (const bool utf8 : {false, true})
        for (const size_t short_reads : {size_t{0}, size_t{4093}})
            for (const Operation op :
                 {Operation{"Read", &FileFaults::fail_read}, Operation{"Seek", &FileFaults::fail_seek},
                  Operation{"ReadAtAnOffset", &FileFaults::fail_read_at}})
                out.push_back({std::string(utf8 ? "Utf8" : "Cp437") + (short_reads ? "ShortReads" : "") + op.name,
                               op.fault, short_reads, utf8});
    for (const bool utf8 : {false, true})
        out.push_back(
            {std::string(utf8 ? "Utf8" : "Cp437") + "WaitingDiskRead", &FileFaults::fail_read, 0, utf8, true});
    return out;
}

int count_of(const FileLog& log, int FileFaults::*fault) {
    if (fault == &FileFaults::fail_read) return log.reads;
    if (fault == &FileFaults::fail_seek) return static_cast<int>(log.seeks.size());
    return log.reads_at;
}

class ChapterFaultSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(ChapterFaultSweep, EachFailingInTurnLeavesSoundScreens) {
    const Sweep& sweep = GetParam();
    const FileFaults disk{.only = kChapterFile, .short_reads = sweep.short_reads, .disk_waits = sweep.disk_waits};
    const Outcome sound = session(disk, sweep.utf8);
    ASSERT_EQ(sound.end.code, -1);
    ASSERT_EQ(sound.jobs.size(), 1u);
    const int count = count_of(sound.log, sweep.fault);
    ASSERT_GT(count, 1) << "the session makes this operation";
    const std::string tail = sweep.utf8 ? kUtf8TailCells : "";
    for (int n = 1; n <= count; ++n) {
        FileFaults faults = disk;
        faults.*sweep.fault = n;
        expect_sound(session(faults, sweep.utf8), sound, tail,
                     std::to_string(n) + " of " + std::to_string(count) + " failing");
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, ChapterFaultSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& p) { return p.param.name; });

// The index is read with its every operation checked: a read that fails halts the program
// with the run-time error that names it, before anything else is shown. The last read
// only finds the end after the index's last line, which its LF ended: no line needs it,
// so its failure leaves the session as on a sound disk.
TEST(FaultSweep, EveryReadOfTheIndexFailingInTurnHaltsWithTheRunTimeError) {
    const FileFaults disk{.only = "zorp.loc", .short_reads = 7};  // many reads, each a few bytes
    const Outcome sound = session(disk);
    ASSERT_EQ(sound.end.code, -1);
    ASSERT_GT(sound.log.reads, 1);
    ASSERT_EQ(index_file(false).back(), '\n');
    const std::regex halt("Runtime error ([0-9]{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\n");
    for (int n = 1; n <= sound.log.reads; ++n) {
        SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(sound.log.reads));
        FileFaults faults = disk;
        faults.fail_read = n;
        const Outcome got = session(faults);
        if (n == sound.log.reads) {
            EXPECT_EQ(got.end.code, sound.end.code);
            ASSERT_EQ(got.presented.size(), sound.presented.size());
            for (size_t k = 0; k < got.presented.size(); ++k)
                EXPECT_EQ(rows(got.presented[k]), rows(sound.presented[k])) << "screen " << k;
            continue;
        }
        std::smatch m;
        ASSERT_TRUE(std::regex_match(got.end.text, m, halt)) << got.end.code << " [" << got.end.text << "]";
        EXPECT_EQ(got.end.code, std::stoi(m[1].str()));
        EXPECT_TRUE(got.jobs.empty());
        for (const Screen& s : got.presented) EXPECT_EQ(rows(s), rows(Screen{})) << "a screen before the halt";
    }
}

}  // namespace
