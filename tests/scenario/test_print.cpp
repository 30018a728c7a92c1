// Printing from the viewer: the confirmation box and its keys, the bytes of the job, the
// line window left intact, and failures told on the status line.
#include "tests/support/chapter_test.h"
#include "text/cut_lines.h"

using namespace chapter_fixture;
using menumake::MENUMAKE;
using viewer::MAIN;
namespace scan = platform::scan;

namespace {

bool shows_confirmation(const Screen& s) { return row_text(s, 7, 12, 59).find("paper copy?") != std::string::npos; }

class Print : public ChapterTest {};

TEST_F(Print, ConfirmationBox) {
    publish(numbered_lines(30));
    dev.type({ch('P')});
    dev.type({ch('n')});
    run();
    const Screen& box = at(1);
    for (int r : {1, 4, 12, 24}) EXPECT_EQ(row_text(box, r), std::string(80, ' ')) << r;
    EXPECT_EQ(cell(box, 10, 5).ch, 201);
    EXPECT_EQ(cell(box, 73, 10).ch, 188);
    EXPECT_EQ(cell(box, 10, 9).ch, 186);
    EXPECT_EQ(cell(box, 9, 11).ch, 219);
    auto centred = [](const std::string& t) {
        const size_t d = 59 - t.size();
        return std::string(d / 2, ' ') + t + std::string((d + 1) / 2, ' ');
    };
    EXPECT_EQ(row_text(box, 6, 12, 59), centred("You have selected the Print option (<P>."));
    EXPECT_EQ(row_text(box, 7, 12, 59), centred("Do you want a paper copy?"));
    EXPECT_EQ(row_text(box, 8, 12, 59), centred("If printer is ready, on line and has enough paper,"));
    EXPECT_EQ(row_text(box, 9, 12, 59), centred("press <Y>. Press <N> to abort."));
    EXPECT_EQ(fg(cell(box, 20, 8)), 15);
    EXPECT_EQ(bg(cell(box, 20, 8)), 1);
    EXPECT_EQ(row_text(box, 25, 1, 75), kHelpText);
    EXPECT_EQ(cues_between(0, 1), (std::vector<std::string>{"PINK", "SOUNDUP"}));
}

TEST_F(Print, JobHoldsEachLineCutTo70WithCrLf) {
    const std::string l80 = std::string(70, 'a') + "0123456789";
    const std::string l70 = std::string(69, 'b') + "|";
    const std::string high = "\x84\x8e\xdb tab\there";
    publish(l80 + "\r\n" + l70 + "\r\n\r\nshort\rlone\nfeed\r\n" + high + "\r\n" + std::string(300, 'c') +
            "\r\nlast without end");
    dev.type({ch('P')});
    dev.type({ch('y')});
    run();
    ASSERT_EQ(dev.print.jobs.size(), 1u);
    EXPECT_EQ(dev.print.jobs[0], std::string(70, 'a') + "\r\n" + l70 + "\r\n\r\nshort\r\nlone\r\nfeed\r\n" + high +
                                     "\r\n" + std::string(70, 'c') + "\r\nlast without end\r\n");
    // The print shows nothing, plays nothing after the answer and leaves the viewer as it was.
    EXPECT_EQ(cues_between(1, 2), std::vector<std::string>{});
    EXPECT_EQ(rows(at(2)), rows(at(0)));
    EXPECT_EQ(row_text(at(2), 25, 1, 75), kHelpText);
}

TEST_F(Print, LongChapterPrintedWholeAndTheWindowStillReachesTheEnd) {
    const auto chapter = numbered_lines(1000);
    publish(chapter);
    // Into the second window first, so that INFILE stands past line 700.
    for (int k = 0; k < 16; ++k) dev.type({ext(scan::PGDN)});
    dev.type({ch('P')});
    dev.type({ch('Y')});
    for (int k = 0; k < 30; ++k) dev.type({ext(scan::PGDN)});
    run();
    ASSERT_EQ(dev.print.jobs.size(), 1u);
    EXPECT_EQ(dev.print.jobs[0], join_lines(chapter));
    EXPECT_EQ(rows(at(16)), showing(chapter, 369, 392));
    EXPECT_EQ(rows(at(18)), showing(chapter, 369, 392));
    EXPECT_EQ(rows(last()), showing(chapter, 977, 1000));
}

TEST_F(Print, EmptyChapterPrintsNothing) {
    publish(std::string());
    dev.type({ch('P')});
    dev.type({ch('Y')});
    run();
    EXPECT_TRUE(dev.print.jobs.empty());
}

class PrintAbort : public Print, public ::testing::WithParamInterface<Key> {};

TEST_P(PrintAbort, NothingPrintedAndTheViewerBackAsItWas) {
    publish(numbered_lines(100));
    dev.type({ext(scan::PGDN)});
    dev.type({ch('P')});
    dev.type({GetParam()});
    run();
    EXPECT_TRUE(dev.print.jobs.empty());
    ASSERT_EQ(dev.waits.size(), 5u);  // the menu, the viewer, the box, the viewer
    EXPECT_TRUE(shows_confirmation(at(2)));
    // An arrow's second code would be P again, or move the viewer: it does neither.
    EXPECT_EQ(rows(at(3)), rows(at(1)));
    EXPECT_EQ(cues_between(2, 3), std::vector<std::string>{"SOUNDDOWN"});
}

INSTANTIATE_TEST_SUITE_P(Keys, PrintAbort,
                         ::testing::Values(ch('n'), ch('N'), ESC, ENTER, ch('x'), ext(scan::DOWN), ext(scan::UP),
                                           ext(scan::F1)));

struct Failure {
    const char* name;
    std::string begin, finish;
    std::string shown;
};
// The case's name stands for it in test names and failure messages.
[[maybe_unused]] void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

class PrintFailure : public Print, public ::testing::WithParamInterface<Failure> {};

TEST_P(PrintFailure, ToldOnTheStatusLineUntilTheNextKey) {
    const Failure c = GetParam();
    const auto chapter = numbered_lines(100);
    publish(chapter);
    dev.print.fail_begin = c.begin;
    dev.print.fail_finish = c.finish;
    dev.type({ext(scan::PGDN)});
    dev.type({ch('P')});
    dev.type({ch('Y')});
    dev.type({ext(scan::DOWN)});
    run();
    EXPECT_TRUE(dev.print.jobs.empty());
    ASSERT_EQ(dev.waits.size(), 6u);
    const Screen& told = at(3);
    EXPECT_EQ(rows(told), rows(at(1)));
    std::string status = row_text(told, 25);
    status.erase(status.find_last_not_of(' ') + 1);
    EXPECT_EQ(status, c.shown);
    EXPECT_EQ(fg(cell(told, 2, 25)), 15);
    EXPECT_EQ(bg(cell(told, 80, 25)), 1);
    // The key is taken whole: the Down arrow's second code does not open the box again.
    EXPECT_EQ(rows(at(4)), rows(at(1)));
    EXPECT_EQ(row_text(at(4), 25, 1, 75), kHelpText);
    EXPECT_EQ(MAIN.DC, 47);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, PrintFailure,
    ::testing::Values(
        Failure{"Begin", "No printer is set up.", "", " No printer is set up.  Press any key."},
        Failure{"Finish", "", "The printer refused the job.", " The printer refused the job.  Press any key."},
        Failure{"LongMessageKeepsAShortHint", std::string(66, 'm'), "", " " + std::string(66, 'm') + " Any key."},
        Failure{"OverlongMessageIsCut", std::string(100, 'm'), "", " " + std::string(69, 'm') + " Any key."}),
    [](const auto& info) { return std::string(info.param.name); });

// A printer that notes what the terminal showed when the job's bytes came.
class WatchedPrinter : public RecordingPrinter {
public:
    explicit WatchedPrinter(TestDevice& d) : dev_(d) {}
    std::vector<Screen> shown_at_write;
    void write(const char* bytes, size_t n) override {
        shown_at_write.push_back(dev_.shown);
        RecordingPrinter::write(bytes, n);
    }

private:
    TestDevice& dev_;
};

class WatchedPrintDevice : public TestDevice {
public:
    WatchedPrinter watched{*this};
    platform::Printer& printer() override { return watched; }
};

// While the chapter is sent the terminal shows what the program drew for it: the box gone,
// the viewing area empty, the status line below.
TEST(PrintScreen, TheViewingAreaIsEmptyWhileTheChapterIsSent) {
    WatchedPrintDevice dev;
    dev.add_file("zorp.loc", index_file(false));
    dev.add_file("chap.txt", join_lines(numbered_lines(100)));
    dev.type({ENTER});
    dev.type({ch('P')});
    dev.type({ch('Y')});
    ASSERT_EQ(run_program(dev), -1);
    ASSERT_EQ(dev.watched.jobs.size(), 1u);
    ASSERT_FALSE(dev.watched.shown_at_write.empty());
    for (const Screen& s : dev.watched.shown_at_write) {
        for (int r = 1; r <= 24; ++r) ASSERT_EQ(row_text(s, r), std::string(80, ' ')) << r;
        EXPECT_EQ(row_text(s, 25, 1, 75), kHelpText);
    }
}

// Keys typed during a print that fails are still the viewer's: they act once the message,
// which waits for a key of its own, has gone.
TEST_F(Print, KeysTypedDuringAFailedPrintAreKeptForTheViewer) {
    publish(numbered_lines(100));
    dev.print.fail_begin = "No printer is set up.";
    dev.type({ext(scan::PGDN)});
    dev.type({ch('P')});
    dev.type({ch('Y'), ext(scan::DOWN), ext(scan::DOWN), ch('x')});
    dev.type({ch('q')});  // the key that takes the message away
    run();
    ASSERT_EQ(dev.waits.size(), 6u);
    EXPECT_EQ(row_text(at(3), 25).substr(0, 22), " No printer is set up.");
    EXPECT_EQ(rows(at(3)), rows(at(1)));
    // Down, Down and x, in the order typed, after the message.
    EXPECT_EQ(MAIN.DC, 49);
    EXPECT_EQ(MENUMAKE.U, 'X');
    EXPECT_EQ(row_text(at(4), 25, 1, 75), kHelpText);
    EXPECT_EQ(row_text(at(4), 24, 1, 9), "Line 0049");
}

TEST(PrintReadError, PartOfTheChapterIsToldAsSuch) {
    TestDevice dev;
    dev.add_file("zorp.loc", index_file(false));
    const std::string chapter = join_lines(numbered_lines(30000));
    dev.add_file("chap.txt", chapter);
    // The error strikes at a line end past the block the viewer reads, so only the print's
    // reading breaks there.
    const size_t cut = chapter.find("\r\n", 200000) + 2;
    dev.disk.faults = {.only = kChapterFile, .error_at_byte = static_cast<int64_t>(cut)};
    dev.type({ENTER});
    dev.type({ch('P')});
    dev.type({ch('Y')});
    ASSERT_EQ(run_program(dev), -1);
    ASSERT_EQ(dev.print.jobs.size(), 1u);
    EXPECT_EQ(dev.print.jobs[0], chapter.substr(0, cut));
    EXPECT_EQ(row_text(dev.waits.back(), 25, 1, 75),
              " Printed in part: the chapter could not be read to its end.  Press any key.");
}

// Shared among threads, with segments of a page, the job, the message of a read error and
// what the viewer shows afterwards are those of one thread's print.
TEST(PrintShared, TheJobAndTheMessagesAreThoseOfOneThread) {
    struct Outcome {
        std::vector<std::string> jobs;
        std::string status;
    };
    auto print_with = [](const text::CutPlan& plan, int64_t error_at) {
        text::cut_plan() = plan;
        TestDevice dev;
        dev.add_file("zorp.loc", index_file(false));
        std::string chapter = join_lines(numbered_lines(2000));
        chapter.replace(4090, 12, std::string(3000, 'w') + "\r");  // a long line across a boundary
        dev.add_file("chap.txt", chapter);
        dev.type({ENTER});
        dev.type({ch('P')});
        dev.type({ch('Y')});
        dev.on_wait = [error_at](TestDevice& d) {
            if (d.waits.size() == 3 && error_at >= 0) d.disk.faults = {.only = kChapterFile, .error_at_byte = error_at};
        };
        run_program(dev);
        text::cut_plan() = text::default_cut_plan();
        return Outcome{dev.print.jobs, row_text(dev.waits.back(), 25, 1, 75)};
    };
    for (int64_t error_at : {int64_t{-1}, int64_t{9000}, int64_t{4096}}) {
        SCOPED_TRACE(error_at);
        const Outcome one = print_with(text::default_cut_plan(), error_at);
        const Outcome shared = print_with(text::CutPlan{3, 0, 4096}, error_at);
        ASSERT_EQ(one.jobs.size(), 1u);
        EXPECT_GT(one.jobs[0].size(), error_at < 0 ? 20000u : 1000u);
        EXPECT_EQ(shared.jobs, one.jobs);
        EXPECT_EQ(shared.status, one.status);
    }
}

}  // namespace
