// The line window on the headless platform: first loads, the forward and backward slides
// with their line counters and slots, the End walk's counting, the backward slide by seek,
// the keys the slides discard, and chapters that shrink or vanish while shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <tuple>

#include "platform/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_session.h"
#include "viewer/window/window.h"

using namespace publication;
using viewer::MAIN;
namespace fs = std::filesystem;

namespace {

class LineWindow : public ::testing::Test {
protected:
    TestDevice dev;  // dev.disk.log() counts what the chapter's readers read and where they seek

    void open(const std::string& chapter, bool first_time = false) {
        reset_system(dev);
        dev.add_file(kChapterFile, chapter);
        bind(MAIN.INFILE, kChapterFile);
        text::open_for_reading(MAIN.INFILE);
        ASSERT_EQ(text::result_code(), 0);
        MAIN.FIRSTTIME = first_time;
    }
    // Keys that are waiting (typed ahead) when the next slide runs.
    void type_ahead(std::vector<Key> keys) { dev.type_at(dev.clock_ms, std::move(keys)); }

    int64_t start() const { return (MAIN.MORE || MAIN.LESS) ? MAIN.FILECOUNT - 399 : 1; }
    // Slots 1 to the last valid one hold consecutive lines from line first.
    void expect_slots(int64_t first, int64_t valid) const {
        for (int64_t k = 1; k <= valid; ++k) ASSERT_EQ(MAIN.THING[k].str(), line_text(first + k - 1)) << "slot " << k;
    }
    void expect_window_holds(int64_t first) const { expect_slots(first, MAIN.MORE ? 400 : MAIN.LIMIT); }
};

struct FirstLoad {
    int64_t lines;
    int64_t limit, filecount;
    bool more, shown_early;
};

TEST_F(LineWindow, FirstLoadSetsTheCountersAndShowsTheFirstScreenOnceSlot24IsRead) {
    const std::vector<FirstLoad> cases = {
        {0, 0, 0, false, false},       {10, 10, 10, false, false},   {23, 23, 23, false, false},
        {24, 24, 24, false, true},     {399, 399, 399, false, true}, {400, 30000, 400, true, true},
        {401, 30000, 400, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        open(numbered_chapter(c.lines), true);
        viewer::GETFIRST();
        EXPECT_EQ(MAIN.LIMIT, c.limit);
        EXPECT_EQ(MAIN.FILECOUNT, c.filecount);
        EXPECT_EQ(MAIN.DC, std::min<int64_t>(c.lines, 400));
        EXPECT_EQ(MAIN.MORE, c.more);
        EXPECT_FALSE(MAIN.LESS);
        EXPECT_EQ(MAIN.FIRSTTIME, !c.shown_early);
        expect_window_holds(1);
        // Only the early first screen draws the viewing area during the load.
        const Screen& s = platform::CRT.screen;
        if (c.shown_early) {
            expect_picture(s, 24);
        } else {
            for (int r = 1; r <= 24; ++r) EXPECT_EQ(row_text(s, r), padded("")) << r;
        }
        EXPECT_EQ(row_text(s, 25), padded(kHelpText));
    }
}

TEST_F(LineWindow, TheEarlyFirstScreenComesOncePerChapterWithItsSweep) {
    open(numbered_chapter(30), true);
    music::MUSIC.MUSICON = true;
    viewer::GETFIRST();
    EXPECT_EQ(cues(dev.tones, 0, dev.tones.size()), std::vector<std::string>{"SOUNDUP"});
    platform::WINDOW(1, 1, 80, 24);
    platform::CLRSCR();
    viewer::GETFIRST();  // Home and the search load again: no early screen, no sweep
    EXPECT_EQ(cues(dev.tones, 0, dev.tones.size()), std::vector<std::string>{"SOUNDUP"});
    EXPECT_EQ(row_text(platform::CRT.screen, 1), padded(""));
}

TEST_F(LineWindow, TheEarlyFirstScreenGivesALineOfEightyOneRow) {
    std::string chapter;
    std::vector<std::string> lines;
    for (int n = 1; n <= 30; ++n) {
        std::string text = line_text(n);
        text.resize(n % 5 ? 80 : 30, '=');  // line 24, on the bottom row, is one of 80
        lines.push_back(text);
        chapter += text + "\r\n";
    }
    open(chapter, true);
    viewer::GETFIRST();
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(row_text(platform::CRT.screen, r), padded(lines[r - 1])) << r;
}

// One slide and the state it leaves: '>' slides forward from DC 376, '<' back from DC 24.
struct Slide {
    char dir;
    int64_t start, limit, filecount, dc;
    bool more, less;
};

struct SlideCase {
    int64_t lines;
    std::vector<Slide> slides;
};

TEST_F(LineWindow, SlidesMoveByThreeHundredAndKeepTheCurrentLine) {
    const std::vector<SlideCase> cases = {
        {400, {{'>', 301, 100, 700, 76, false, true}, {'<', 1, 30000, 400, 324, true, false}}},
        {401, {{'>', 301, 101, 700, 76, false, true}}},
        {500, {{'>', 301, 200, 700, 76, false, true}, {'<', 1, 30000, 400, 324, true, false}}},
        {700,
         {{'>', 301, 30000, 700, 76, true, true},
          {'>', 601, 100, 1000, 76, false, true},
          {'<', 301, 30000, 700, 324, true, true},
          {'<', 1, 30000, 400, 324, true, false}}},
        {1000,
         {{'>', 301, 30000, 700, 76, true, true},
          {'>', 601, 30000, 1000, 76, true, true},
          {'>', 901, 100, 1300, 76, false, true},
          {'<', 601, 30000, 1000, 324, true, true},
          {'<', 301, 30000, 700, 324, true, true},
          {'<', 1, 30000, 400, 324, true, false}}},
    };
    for (const auto& c : cases) {
        open(numbered_chapter(c.lines));
        viewer::GETFIRST();
        for (size_t i = 0; i < c.slides.size(); ++i) {
            const Slide& s = c.slides[i];
            SCOPED_TRACE(testing::Message() << c.lines << " lines, slide " << i + 1);
            MAIN.DC = s.dir == '>' ? 376 : 24;
            const int64_t line = start() + MAIN.DC - 1;
            if (s.dir == '>') {
                viewer::GETMORE();
            } else {
                viewer::GETLESS();
                EXPECT_EQ(MAIN.REDUCE, 300);
            }
            EXPECT_EQ(start(), s.start);
            EXPECT_EQ(MAIN.LIMIT, s.limit);
            EXPECT_EQ(MAIN.FILECOUNT, s.filecount);
            EXPECT_EQ(MAIN.DC, s.dc);
            EXPECT_EQ(MAIN.MORE, s.more);
            EXPECT_EQ(MAIN.LESS, s.less);
            EXPECT_EQ(start() + MAIN.DC - 1, line);
            expect_window_holds(s.start);
        }
    }
}

TEST_F(LineWindow, SlidesDoNothingWhereThereIsNothingToSlideTo) {
    open(numbered_chapter(10));
    viewer::GETFIRST();
    type_ahead({ch('a'), ch('b')});
    MAIN.DC = 10;
    viewer::GETMORE();
    viewer::GETLESS();
    EXPECT_EQ(MAIN.DC, 10);
    EXPECT_EQ(MAIN.LIMIT, 10);
    EXPECT_EQ(MAIN.FILECOUNT, 10);
    // Keys are discarded only by a slide that happens.
    EXPECT_TRUE(platform::KEYPRESSED());
    EXPECT_EQ(menumake::MENUMAKE.U, 0);
}

TEST_F(LineWindow, SlidesDiscardTheWaitingKeysAndLeaveTheLastCodeInU) {
    open(numbered_chapter(1000));
    viewer::GETFIRST();
    for (char dir : {'>', '>', '>', '<'}) {
        SCOPED_TRACE(dir);
        menumake::MENUMAKE.U = 126;
        type_ahead({ch('a'), ESC, ext(platform::scan::UP)});
        MAIN.DC = dir == '>' ? 376 : 24;
        dir == '>' ? viewer::GETMORE() : viewer::GETLESS();
        EXPECT_FALSE(platform::KEYPRESSED());
        EXPECT_EQ(menumake::MENUMAKE.U, platform::scan::UP);  // an extended key's second code
    }
    // The first load leaves typed keys for whatever reads the keyboard next.
    type_ahead({ch('x')});
    viewer::GETFIRST();
    EXPECT_TRUE(platform::KEYPRESSED());
}

// Lines of mixed ends (CR LF, LF, lone CR), empty ones and ones far past 80 characters,
// so that line ends fall on every side of the reader's blocks and counting groups.
std::string mixed_chapter(int64_t lines, std::vector<std::string>& texts, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out;
    const char* ends[] = {"\r\n", "\n", "\r"};
    for (int64_t n = 1; n <= lines; ++n) {
        std::string text = std::to_string(n) + ":";
        text.append(rng() % 7 == 0 ? 0 : rng() % 190, static_cast<char>('a' + n % 26));
        out += text + ends[rng() % 3];
        texts.push_back(text.substr(0, 80));
    }
    return out;
}

TEST_F(LineWindow, SkippingManyLinesLandsWhereSkippingThemOneByOneDoes) {
    std::vector<std::string> texts;
    const std::string bytes = mixed_chapter(6000, texts, 7) + "tail without an end";
    // Line ends on the reader's block boundary (128 KiB): a CR LF split by it, a lone CR
    // just before it, an LF just before it, and a long line across it.
    const size_t block = 128 * 1024;
    auto at_block_end = [&](const std::string& end) {
        std::string c = mixed_chapter(1000, texts, 5);
        c.resize(block - 1, 'x');
        return c + end + mixed_chapter(1000, texts, 6);
    };
    const std::vector<std::string> chapters = {
        bytes,
        bytes.substr(0, bytes.size() / 2) + "\x1a" + "hidden\r\n",
        bytes.substr(0, 10000) + "\r\n\x1a",
        at_block_end("\r\n"),
        at_block_end("\ry"),
        at_block_end("\n"),
        at_block_end(std::string(3000, 'z') + "\r\n"),
    };
    // Every way of counting the processor has: a byte, 16 and 32 bytes at a time.
    std::vector<std::pair<platform::ByteScanWay, std::string>> runs;
    for (const auto& way : platform::byte_scan_ways())
        for (const auto& c : chapters) runs.emplace_back(way, c);
    for (const auto& [way, chapter] : runs) {
        SCOPED_TRACE(way.name);
        open(chapter);
        text::TextFile one{};
        bind(one, kChapterFile);
        text::open_for_reading(one);
        std::mt19937 rng(3);
        for (;;) {
            const int64_t n = 1 + rng() % 700;
            int64_t by_one = 0;
            while (by_one < n && !text::at_end(one)) {
                text::skip_line(one);
                ++by_one;
            }
            ASSERT_EQ(text::skip_lines(MAIN.INFILE, n, way), by_one);
            ASSERT_EQ(text::tell(MAIN.INFILE), text::tell(one));
            ASSERT_EQ(text::at_end(MAIN.INFILE), text::at_end(one));
            if (by_one < n) break;
            // Reading on after a skip gives the same next line.
            platform::ShortString<80> a{}, b{};
            text::read_line(MAIN.INFILE, a);
            text::read_line(one, b);
            ASSERT_EQ(a.str(), b.str());
        }
    }
}

TEST_F(LineWindow, TheEndWalkLeavesTheWindowOfOrdinarySlides) {
    std::vector<std::string> texts;
    const std::string chapter = mixed_chapter(20011, texts, 11);
    struct Result {
        int64_t dc, limit, filecount;
        bool more, less;
        std::vector<std::string> slots;
        std::vector<uint64_t> starts;
    };
    auto walk = [&](bool end_walk) {
        open(chapter);
        viewer::GETFIRST();
        MAIN.DC = 24;
        if (end_walk) {
            viewer::walk_to_end();
        } else {
            while (MAIN.DC < MAIN.LIMIT) {
                ++MAIN.DC;
                if (MAIN.DC > 375) viewer::GETMORE();
            }
        }
        Result r{MAIN.DC,
                 MAIN.LIMIT,
                 MAIN.FILECOUNT,
                 MAIN.MORE,
                 MAIN.LESS,
                 {},
                 {viewer::line_window.positions.window_starts().begin(),
                  viewer::line_window.positions.window_starts().end()}};
        for (int64_t k = 1; k <= MAIN.LIMIT; ++k) r.slots.push_back(MAIN.THING[k].str());
        return r;
    };
    const Result ordinary = walk(false);
    const Result counted = walk(true);
    EXPECT_EQ(counted.dc, ordinary.dc);
    EXPECT_EQ(counted.limit, ordinary.limit);
    EXPECT_EQ(counted.filecount, ordinary.filecount);
    EXPECT_EQ(counted.more, ordinary.more);
    EXPECT_EQ(counted.less, ordinary.less);
    EXPECT_EQ(counted.slots, ordinary.slots);
    EXPECT_EQ(counted.starts, ordinary.starts);
    // Windows start at 1, 301, ...; the last one starting at 19801 holds 211 lines.
    EXPECT_EQ(ordinary.limit, 211);
    EXPECT_EQ(ordinary.slots.front(), texts[19800]);
    EXPECT_EQ(ordinary.slots.back(), texts.back());
}

// Lines of 1000 characters, so the chapter is many blocks long and a backward slide
// that re-read it from the start would read far more than one window.
std::string wide_chapter(int64_t lines) {
    std::string out;
    for (int64_t n = 1; n <= lines; ++n) {
        std::string text = line_text(n);
        text.resize(1000, '.');
        out += text + "\r\n";
    }
    return out;
}

TEST_F(LineWindow, BackwardSlideSeeksToTheRecordedWindowStartAndReadsTheSameWindow) {
    constexpr uint64_t kLine = 1002;
    auto to_last_window = [&] {
        open(wide_chapter(1000));
        viewer::GETFIRST();
        for (int i = 0; i < 3; ++i) {
            MAIN.DC = 376;
            viewer::GETMORE();
        }
        ASSERT_EQ(start(), 901);
        EXPECT_EQ(viewer::line_window.positions.window_starts(),
                  (std::deque<uint64_t>{0, 300 * kLine, 600 * kLine, 900 * kLine}));
    };
    auto slots = [] {
        std::vector<std::string> v;
        for (int k = 1; k <= 400; ++k) v.push_back(MAIN.THING[k].str());
        return v;
    };

    to_last_window();
    dev.disk.clear_log();
    MAIN.DC = 24;
    viewer::GETLESS();
    EXPECT_EQ(dev.disk.log().seeks, std::vector<uint64_t>{600 * kLine});
    EXPECT_LT(dev.disk.log().bytes, 400 * kLine + 128 * 1024);
    const auto by_seek = slots();
    const auto state = std::make_tuple(MAIN.DC, MAIN.LIMIT, MAIN.FILECOUNT, MAIN.REDUCE, MAIN.MORE, MAIN.LESS);
    EXPECT_EQ(state, std::make_tuple(int64_t{324}, int64_t{30000}, int64_t{1000}, int64_t{300}, true, true));

    // Without recorded starts the slide re-reads from the chapter's start, on the file it
    // has open: same window.
    to_last_window();
    viewer::line_window.positions = {};
    dev.disk.clear_log();
    MAIN.DC = 24;
    viewer::GETLESS();
    EXPECT_EQ(dev.disk.log().seeks, std::vector<uint64_t>{0});
    EXPECT_EQ(slots(), by_seek);
    EXPECT_EQ(std::make_tuple(MAIN.DC, MAIN.LIMIT, MAIN.FILECOUNT, MAIN.REDUCE, MAIN.MORE, MAIN.LESS), state);
    EXPECT_EQ(MAIN.THING[1].str().substr(0, 8), "Line 601");
}

// Whether a slot holds the start of line n of a wide chapter.
bool wide_line_is(const viewer::Slot& slot, int64_t n) { return slot.str().rfind(line_text(n) + ".", 0) == 0; }

// Chapters as real files that the test changes while they are shown.
class ChangingChapter : public LineWindow {
protected:
    test_support::TempDir tmp{"quorvane-window"};
    fs::path dir = tmp.path();
    void open_real(const std::string& chapter) {
        reset_system(dev);
        dev.dir = dir.string();
        std::ofstream(dir / kChapterFile, std::ios::binary) << chapter;
        bind(MAIN.INFILE, kChapterFile);
        text::open_for_reading(MAIN.INFILE);
        ASSERT_EQ(text::result_code(), 0);
    }
    void truncate_to(uint64_t bytes) { fs::resize_file(dir / kChapterFile, bytes); }
};

// A backward slide that finds fewer lines than the window held: the file was cut. The
// window becomes the last one of what remains, with the current line its last line.
TEST_F(ChangingChapter, BackwardSlidesIntoACutFileShowTheLastLinesThatRemain) {
    struct Cut {
        int64_t lines;  // what remains of 1000
        int64_t start, limit, filecount;
        bool less;
    };
    for (const Cut c : {Cut{800, 601, 200, 1000, true}, Cut{500, 301, 200, 700, true}, Cut{400, 301, 100, 700, true},
                        Cut{250, 1, 250, 250, false}, Cut{0, 1, 0, 0, false}}) {
        SCOPED_TRACE(c.lines);
        open_real(wide_chapter(1000));
        viewer::GETFIRST();
        for (int i = 0; i < 3; ++i) {
            MAIN.DC = 376;
            viewer::GETMORE();
        }
        truncate_to(static_cast<uint64_t>(c.lines) * 1002);
        MAIN.DC = 24;
        viewer::GETLESS();
        EXPECT_EQ(start(), c.start);
        EXPECT_EQ(MAIN.LIMIT, c.limit);
        EXPECT_EQ(MAIN.DC, c.limit);
        EXPECT_EQ(MAIN.FILECOUNT, c.filecount);
        EXPECT_FALSE(MAIN.MORE);
        EXPECT_EQ(MAIN.LESS, c.less);
        for (int64_t k = 1; k <= MAIN.LIMIT; ++k) ASSERT_TRUE(wide_line_is(MAIN.THING[k], c.start + k - 1)) << k;
        EXPECT_EQ(text::IO.result, 0);
        // The viewing area shows the chapter's last lines at once.
        if (c.lines > 0) {
            EXPECT_EQ(row_text(platform::CRT.screen, 24).substr(0, 9), (line_text(c.lines) + ".").substr(0, 9));
        }
        // Going back from there slides as ever.
        if (c.less) {
            MAIN.DC = 24;
            viewer::GETLESS();
            EXPECT_EQ(start(), c.start - 300);
            EXPECT_TRUE(MAIN.MORE);
            for (int64_t k = 1; k <= 400; ++k) ASSERT_TRUE(wide_line_is(MAIN.THING[k], c.start - 301 + k)) << k;
        }
    }
}

TEST_F(ChangingChapter, ForwardSlidesIntoAShrunkenFileEndWhereTheReadingEnds) {
    open_real(wide_chapter(1000));
    viewer::GETFIRST();
    truncate_to(420 * 1002);
    MAIN.DC = 376;
    viewer::GETMORE();
    // What was read before the cut may still come from the reader's block; whatever the
    // window holds, it ends within the slots it filled and holds consecutive lines.
    EXPECT_FALSE(MAIN.MORE);
    EXPECT_GE(MAIN.LIMIT, 120);
    EXPECT_LE(MAIN.LIMIT, 399);
    for (int64_t k = 1; k <= MAIN.LIMIT; ++k) ASSERT_TRUE(wide_line_is(MAIN.THING[k], 300 + k)) << k;
    EXPECT_EQ(text::IO.result, 0);
}

// A chapter longer than the window, cut while shown, then End: End reads on from the
// window, so it never moves back past the lines the window holds. Cut to nothing, the
// window's last 100 lines stay and End shows the last 24 of them; cut shorter, the lines
// after the window that remain are read on.
TEST(ChangedWhileShown, EndAfterACutNeverMovesBackPastTheWindowsLines) {
    struct Cut {
        int64_t lines;  // what remains of the 1000 lines
        int64_t last;   // the line End shows at the bottom
    };
    for (const Cut c : {Cut{0, 400}, Cut{200, 400}, Cut{450, 450}}) {
        SCOPED_TRACE(c.lines);
        test_support::TempDir tmp{"quorvane-cut"};
        TestDevice dev;
        dev.dir = tmp.path();
        write_files(dev.dir, join_lines(numbered_lines(1000)));  // 11 bytes a line
        dev.type({ENTER});
        dev.type({ext(platform::scan::PGDN)});
        dev.type({ext(platform::scan::END)});
        int waits = 0;
        dev.on_wait = [&](TestDevice&) {
            // After the PgDn's screen, before End.
            if (++waits == 3) fs::resize_file(fs::path(dev.dir) / kChapterFile, static_cast<uint64_t>(c.lines) * 11);
        };
        ASSERT_EQ(run_program(dev), -1);
        const platform::Screen& end = dev.waits.back();
        EXPECT_EQ(rows(end), showing(numbered_lines(1000), static_cast<int>(c.last - 23), static_cast<int>(c.last)));
        EXPECT_EQ(MAIN.DC, MAIN.LIMIT);
        EXPECT_FALSE(MAIN.MORE);
    }
}

// The chapter is the file opened when it was chosen: deleted, replaced by another file or
// gone with its folder, it reads on as it was, from its start and by seeking back.
TEST_F(ChangingChapter, AChapterDeletedOrReplacedWhileShownReadsOnAsItWas) {
    const std::vector<std::string> changes = {"delete", "replace", "remove the folder"};
    for (const auto& change : changes) {
        SCOPED_TRACE(change);
        open_real(wide_chapter(1000));
        viewer::GETFIRST();
        for (int i = 0; i < 3; ++i) {
            MAIN.DC = 376;
            viewer::GETMORE();
        }
        if (change == "delete") {
            fs::remove(dir / kChapterFile);
        } else if (change == "replace") {
            std::ofstream(dir / "other.txt", std::ios::binary) << numbered_chapter(10);
            fs::rename(dir / "other.txt", dir / kChapterFile);
        } else {
            fs::remove_all(dir);
        }
        MAIN.DC = 24;
        viewer::GETLESS();
        EXPECT_EQ(start(), 601);
        EXPECT_TRUE(MAIN.MORE);
        for (int64_t k = 1; k <= 400; ++k) ASSERT_TRUE(wide_line_is(MAIN.THING[k], 600 + k)) << k;
        viewer::GETFIRST();  // Home, or a search
        EXPECT_EQ(MAIN.FILECOUNT, 400);
        for (int64_t k = 1; k <= 400; ++k) ASSERT_TRUE(wide_line_is(MAIN.THING[k], k)) << k;
        EXPECT_EQ(text::IO.result, 0);
        fs::create_directories(dir);
    }
}

}  // namespace
