// The viewer on the headless platform: the first screen, every key of the key table and
// its WordStar and letter twins, the colour wrap, the sound switch, leaving the chapter,
// the End walk over long chapters and the keys its slides discard, lines that fill their
// row, and a chapter that shrinks while it is shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/support/viewer_session.h"
#include "viewer/window/window.h"

using namespace publication;
namespace fs = std::filesystem;
namespace scan = platform::scan;

namespace {

const Key UP = ext(scan::UP), DOWN = ext(scan::DOWN), PGUP = ext(scan::PGUP), PGDN = ext(scan::PGDN),
          HOME = ext(scan::HOME), END = ext(scan::END), LEFT = ext(scan::LEFT), RIGHT = ext(scan::RIGHT),
          F1 = ext(scan::F1), F2 = ext(scan::F2), F3 = ext(scan::F3), F4 = ext(scan::F4), F5 = ext(scan::F5),
          F6 = ext(scan::F6), F7 = ext(scan::F7), F8 = ext(scan::F8), F9 = ext(scan::F9), F10 = ext(scan::F10);

const std::string& thousand_lines() {
    static const std::string chapter = numbered_chapter(1000);
    return chapter;
}

Session run_keys(const std::string& chapter, const std::vector<std::vector<Key>>& batches) {
    Session s(chapter);
    for (const auto& b : batches) s.keys(b);
    s.run();
    return s;
}

// The chapter menu is up: its instruction box stands at the bottom left.
bool menu_shown(const Screen& s) { return cell(s, 3, 21).ch == 201 && cell(s, 39, 24).ch == 188; }

TEST(ViewerFirstScreen, ShowsTheFirstLinesWithTheStatusLineBelow) {
    struct Case {
        int64_t lines, dc;
        bool early;  // the first 24 lines were shown while the rest loaded
    };
    for (const Case c :
         {Case{0, 0, false}, Case{10, 10, false}, Case{23, 23, false}, Case{24, 24, true}, Case{30, 24, true}}) {
        SCOPED_TRACE(c.lines);
        Session s = run_keys(numbered_chapter(c.lines), {});
        const View& v = s.views.at(1);
        EXPECT_EQ(v.DC, c.dc);
        expect_picture(v.screen, c.dc, static_cast<int>(c.dc));
        EXPECT_EQ(row_text(v.screen, 25), padded(kHelpText));
        EXPECT_EQ(fg(cell(v.screen, 6, 25)), 15);
        EXPECT_EQ(bg(cell(v.screen, 80, 25)), 1);
        EXPECT_FALSE(blinks(cell(v.screen, 6, 25)));
        // The viewing area is black on light grey (background 15 shows as 7).
        EXPECT_EQ(fg(cell(v.screen, 1, 1)), 0);
        EXPECT_EQ(bg(cell(v.screen, 80, 24)), 7);
        std::vector<std::string> opening = {"PINK"};  // the menu's Enter
        if (c.early) opening.push_back("SOUNDUP");
        opening.push_back("TWINKLE");
        EXPECT_EQ(s.cues_after(0), opening);
    }
}

struct KeyCase {
    const char* name;
    std::vector<std::vector<Key>> before;  // keys that bring the viewer to its place, one per wait
    std::vector<Key> keys;                 // the keys of the pass under test
    int64_t dc, bottom;                    // then: DC and the chapter line on row 24
};

TEST(ViewerKeys, EachKeyMovesTheCurrentLineAsTheTableSays) {
    const std::vector<std::vector<Key>> fifteen_pgdn(15, std::vector<Key>{PGDN});
    const std::vector<KeyCase> cases = {
        {"Down", {}, {DOWN}, 25, 25},
        {"Ctrl+X is Down", {}, {ctrl('X')}, 25, 25},
        {"Ctrl+K then P is Down, not print", {}, {ctrl('K'), ch('p')}, 25, 25},
        {"Ctrl+K then an extended key", {}, {ctrl('K'), DOWN}, 25, 25},
        {"Up at the top", {}, {UP}, 24, 24},
        {"Up", {{DOWN}, {DOWN}}, {UP}, 25, 25},
        {"H is Up", {{DOWN}, {DOWN}}, {ch('h')}, 25, 25},
        {"Ctrl+E is Up", {{DOWN}, {DOWN}}, {ctrl('E')}, 25, 25},
        {"Ctrl+K then H is Up", {{DOWN}, {DOWN}}, {ctrl('K'), ch('h')}, 25, 25},
        {"PgDn", {}, {PGDN}, 47, 47},
        {"Ctrl+Q then Q is PgDn", {}, {ctrl('Q'), ch('q')}, 47, 47},
        {"PgUp from 47", {{PGDN}}, {PGUP}, 24, 24},
        {"PgUp from 48", {{PGDN}, {DOWN}}, {PGUP}, 25, 25},
        {"I is PgUp", {{PGDN}, {PGDN}}, {ch('i')}, 47, 47},
        {"Ctrl+R is PgUp", {{PGDN}, {PGDN}}, {ctrl('R')}, 47, 47},
        {"Home", {{PGDN}, {PGDN}, {PGDN}}, {HOME}, 24, 24},
        {"G is Home", {{PGDN}, {PGDN}}, {ch('g')}, 24, 24},
        {"Ctrl+Q then R is Home", {{PGDN}}, {ctrl('Q'), ch('r')}, 24, 24},
        {"Ctrl+Q then Ctrl+R is Home", {{PGDN}}, {ctrl('Q'), ctrl('R')}, 24, 24},
        {"End", {}, {END}, 100, 1000},
        {"O is End", {}, {ch('o')}, 100, 1000},
        {"Ctrl+Q then C is End", {}, {ctrl('Q'), ch('c')}, 100, 1000},
        {"Ctrl+Q then Ctrl+C is End", {}, {ctrl('Q'), ctrl('C')}, 100, 1000},
        {"Ctrl+K then Ctrl+Q then C is End", {}, {ctrl('K'), ctrl('Q'), ch('c')}, 100, 1000},
        {"Home from the last window", {{END}}, {HOME}, 24, 24},
        {"Down at the end", {{END}}, {DOWN}, 100, 1000},
        {"PgDn near the end", {{END}, {PGUP}, {UP}}, {PGDN}, 99, 999},
        {"PgDn onto the last line", {{END}, {PGUP}}, {PGDN}, 100, 1000},
        {"PgDn past slot 375 slides forward", fifteen_pgdn, {PGDN}, 92, 392},
        {"PgUp from 30 slides back", {{END}, {UP}, {PGUP}, {PGUP}, {PGUP}}, {PGUP}, 324, 924},
        {"F2 does nothing", {{DOWN}}, {F2}, 25, 25},
        {"a letter outside the table does nothing", {{DOWN}}, {ch('z')}, 25, 25},
        {"T only switches the sound", {{DOWN}}, {ch('t')}, 25, 25},
        {"Ctrl+K then a key outside the table", {{DOWN}}, {ctrl('K'), ch('z')}, 25, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto batches = c.before;
        batches.push_back(c.keys);
        Session s = run_keys(thousand_lines(), batches);
        ASSERT_EQ(s.views.size(), batches.size() + 2);
        const View& v = s.last();
        EXPECT_EQ(v.DC, c.dc);
        EXPECT_EQ(bottom_line(v), c.bottom);
        expect_picture(v.screen, c.bottom);
        EXPECT_EQ(row_text(v.screen, 25), padded(kHelpText));
    }
}

TEST(ViewerKeys, ShortAndEmptyChaptersStayPut) {
    for (int64_t lines : {0, 10}) {
        for (const auto& keys : std::vector<std::vector<Key>>{{DOWN}, {UP}, {PGDN}, {PGUP}, {HOME}, {END}, {ch('o')}}) {
            SCOPED_TRACE(testing::Message() << lines << " lines, key " << int(keys[0].ch) << "/" << int(keys[0].scan));
            Session s = run_keys(numbered_chapter(lines), {keys, keys});
            EXPECT_EQ(s.last().DC, lines);
            expect_picture(s.last().screen, lines, static_cast<int>(lines));
        }
    }
}

TEST(ViewerKeys, EndReachesTheLastLineOfAChapterPastTheOldLineCountLimit) {
    Session s = run_keys(numbered_chapter(40000), {{END}, {PGUP}, {PGUP}, {PGUP}, {PGUP}, {HOME}});
    const View& end = s.views.at(2);
    EXPECT_EQ(end.DC, 100);
    EXPECT_EQ(end.LIMIT, 100);
    EXPECT_EQ(end.FILECOUNT, 40300);
    EXPECT_EQ(bottom_line(end), 40000);
    expect_picture(end.screen, 40000);
    // Back across the window's start: the slide back keeps the picture going on.
    const View& back = s.views.at(6);
    EXPECT_EQ(back.DC, 324);
    EXPECT_EQ(bottom_line(back), 39924);
    expect_picture(back.screen, 39924);
    expect_picture(s.last().screen, 24);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t kHugeLines = 1'000'000;  // the full size runs in the bench
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int64_t kHugeLines = 1'000'000;
#else
constexpr int64_t kHugeLines = 10'000'000;
#endif
#else
constexpr int64_t kHugeLines = 10'000'000;
#endif

class InTempDir : public ::testing::Test {
protected:
    test_support::TempDir tmp{"quorvane-viewer"};
    fs::path dir = tmp.path();
};

using ViewerLongChapter = InTempDir;

TEST_F(ViewerLongChapter, EndReachesTheLastOfTenMillionLines) {
    // Lines are bare numbers, written a block at a time.
    {
        std::FILE* f = std::fopen((dir / kChapterFile).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::string block;
        char num[24];
        for (int64_t n = 1; n <= kHugeLines; ++n) {
            char* e = std::to_chars(num, num + sizeof num, n).ptr;
            *e++ = '\n';
            block.append(num, e);
            if (block.size() > (1 << 20)) {
                std::fwrite(block.data(), 1, block.size(), f);
                block.clear();
            }
        }
        std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
        std::ofstream(dir / "zorp.loc", std::ios::binary) << index_file(false);
    }
    Session s(Session::InDirectory{dir.string()});
    s.keys({END}).keys({UP}).run();
    const View& end = s.views.at(2);
    const int64_t start = (kHugeLines - 100) / 300 * 300 + 1;
    EXPECT_EQ(end.DC, kHugeLines - start + 1);
    EXPECT_EQ(end.LIMIT, end.DC);
    EXPECT_EQ(end.FILECOUNT, start + 399);
    EXPECT_EQ(bottom_line(end), kHugeLines);
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(row_text(end.screen, r), padded(std::to_string(kHugeLines - 24 + r))) << r;
    EXPECT_EQ(row_text(s.last().screen, 24), padded(std::to_string(kHugeLines - 1)));
}

TEST(ViewerSlides, KeysTypedDuringAnEndWalkAreDiscardedByItsSlides) {
    // Two Ups typed with End: the walk's slides take them, U keeps the last code.
    Session walk = run_keys(thousand_lines(), {{END, UP, UP}});
    EXPECT_EQ(walk.last().DC, 100);
    EXPECT_EQ(walk.last().U, scan::UP);
    // Without a slide they wait, and move the picture afterwards.
    Session short_end = run_keys(numbered_chapter(100), {{END, UP, UP}});
    EXPECT_EQ(short_end.last().DC, 98);
    // The same in the after-key step: the Down that passes slot 375 takes the Ups along.
    std::vector<std::vector<Key>> to_370(15, std::vector<Key>{PGDN});
    to_370.push_back({DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, UP, UP});
    Session after_key = run_keys(thousand_lines(), to_370);
    EXPECT_EQ(after_key.last().DC, 76);
    EXPECT_EQ(bottom_line(after_key.last()), 376);
}

// A flood of keys with the cues on: the keyboard buffer keeps 15 of them and drops the
// rest, so the program is back at its wait after 15 clicks, not 20,000, and an Esc typed
// afterwards acts at once.
TEST(ViewerKeys, AFloodOfKeysIsCutToTheFifteenTheBufferHolds) {
    Session s(thousand_lines());
    s.keys(std::vector<Key>(20000, DOWN)).keys({ESC}).run();
    ASSERT_EQ(s.views.size(), 4u);
    const View& after = s.views[2];
    EXPECT_EQ(bottom_line(after), 24 + 15);
    // Each click lasts 23 ms of the virtual clock.
    EXPECT_LE(after.clock - s.views[1].clock, 15u * 23u);
    EXPECT_EQ(s.cues_after(1), std::vector<std::string>(15, "PINK"));
    EXPECT_TRUE(menu_shown(s.last().screen));
}

TEST(ViewerSlides, AnEscDiscardedByTheEndWalkEndsTheViewerAfterThePass) {
    Session s = run_keys(thousand_lines(), {{END, ch('x'), ESC}});
    EXPECT_TRUE(menu_shown(s.last().screen));
    EXPECT_EQ(s.cues_after(1), (std::vector<std::string>{"PINK", "SOUNDDOWN"}));
}

TEST(ViewerSlides, AJDiscardedByTheEndWalkOpensTheHelpScreen) {
    Session s = run_keys(thousand_lines(), {{END, ch('J')}, {ESC}});
    // The help screen waits for its key: the viewer's status line is not there.
    EXPECT_EQ(s.cues_after(1), (std::vector<std::string>{"PINK", "SOUNDUP"}));
    EXPECT_NE(row_text(s.views.at(2).screen, 25), padded(kHelpText));
    // Its key closes it; the viewer shows the end of the chapter again and goes on.
    EXPECT_EQ(s.last().DC, 100);
    expect_picture(s.last().screen, 1000);
    EXPECT_EQ(row_text(s.last().screen, 25), padded(kHelpText));

    // A discarded key is not upper-cased: a small j is no help key.
    Session small = run_keys(thousand_lines(), {{END, ch('j')}});
    EXPECT_EQ(small.cues_after(1), std::vector<std::string>{"PINK"});
    EXPECT_EQ(small.last().U, 'j');
    expect_picture(small.last().screen, 1000);
}

TEST(ViewerCommands, HelpKeysOpenTheHelpScreenAndNothingElse) {
    for (const auto& keys : std::vector<std::vector<Key>>{{F1}, {ch('j')}, {ctrl('K'), F1}}) {
        Session s = run_keys(thousand_lines(), {{DOWN}, keys, {ESC}});
        EXPECT_EQ(s.cues_after(2), (std::vector<std::string>{"PINK", "SOUNDUP"}));
        EXPECT_NE(row_text(s.views.at(3).screen, 25), padded(kHelpText));
        EXPECT_EQ(s.last().DC, 25);
        expect_picture(s.last().screen, 25);
        EXPECT_EQ(s.last().U, 126);
    }
}

TEST(ViewerCommands, PrintIsAskedForAndLeavesThePlace) {
    Session s = run_keys(thousand_lines(), {{DOWN}, {ch('p')}, {ch('n')}});
    bool asked = false;  // the question stands over the picture while it waits
    for (int r = 1; r <= 25; ++r) asked |= row_text(s.views.at(3).screen, r) != row_text(s.views.at(2).screen, r);
    EXPECT_TRUE(asked);
    EXPECT_EQ(s.last().DC, 25);  // P does not act as Down after the print
    EXPECT_EQ(s.last().U, 126);
    expect_picture(s.last().screen, 25);
}

TEST(ViewerLeaving, EscQAndCtrlKXReturnToTheMenu) {
    for (const auto& keys : std::vector<std::vector<Key>>{
             {ESC}, {ch('q')}, {ch('Q')}, {ctrl('K'), ch('x')}, {ctrl('K'), ch('X')}, {ctrl('K'), ctrl('X')}}) {
        SCOPED_TRACE(int(keys.back().ch));
        Session s = run_keys(thousand_lines(), {{DOWN}, keys});
        EXPECT_TRUE(menu_shown(s.last().screen));
        EXPECT_EQ(s.cues_after(2), (std::vector<std::string>{"PINK", "SOUNDDOWN"}));
    }
}

TEST(ViewerSound, TClicksBeforeItSwitchesTheSoundOffAndSilentlyOn) {
    Session s = run_keys(thousand_lines(), {{ch('t')}, {DOWN}, {ch('t')}, {DOWN}});
    using V = std::vector<std::string>;
    EXPECT_EQ(s.cues_after(1), V{"PINK"});
    EXPECT_FALSE(s.views[2].MUSICON);
    EXPECT_EQ(s.cues_after(2), V{});
    EXPECT_EQ(s.cues_after(3), V{});
    EXPECT_TRUE(s.views[4].MUSICON);
    EXPECT_EQ(s.cues_after(4), V{"PINK"});
}

TEST(ViewerColours, ColourKeysStepAndWrapAndShowAtOnce) {
    struct Case {
        const char* name;
        std::vector<std::vector<Key>> keys;
        int maintext, mainback, wintext, winback;
    };
    const std::vector<Case> cases = {
        {"F5 with text 0 gives 15", {{F5}}, 15, 15, 15, 1},
        {"F6 with text 15 gives 0", {{F5}, {F6}}, 0, 15, 15, 1},
        {"Right past 15 gives 0", {{RIGHT}}, 0, 0, 15, 1},
        {"Left with background 0 gives 15", {{RIGHT}, {LEFT}}, 0, 15, 15, 1},
        {"F4 is Right", {{F4}, {F4}}, 0, 1, 15, 1},
        {"F3 is Left", {{F3}}, 0, 14, 15, 1},
        {"F7 with status background 0 gives 15", {{F7}, {F7}}, 0, 15, 15, 15},
        {"F8", {{F8}}, 0, 15, 15, 2},
        {"F9", {{F9}}, 0, 15, 14, 1},
        {"F10 with status text 15 gives 0", {{F10}}, 0, 15, 0, 1},
        {"Ctrl+K then F6", {{ctrl('K'), F6}}, 1, 15, 15, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = run_keys(thousand_lines(), c.keys);
        const View& v = s.last();
        EXPECT_EQ(v.MAINTEXT, c.maintext);
        EXPECT_EQ(v.MAINBACK, c.mainback);
        EXPECT_EQ(v.WINTEXT, c.wintext);
        EXPECT_EQ(v.WINBACK, c.winback);
        // Backgrounds 8 to 15 show as 0 to 7.
        for (int r : {1, 24}) {
            EXPECT_EQ(fg(cell(v.screen, 1, r)), c.maintext);
            EXPECT_EQ(bg(cell(v.screen, 80, r)), c.mainback % 8);
        }
        EXPECT_EQ(fg(cell(v.screen, 6, 25)), c.wintext);
        EXPECT_EQ(bg(cell(v.screen, 80, 25)), c.winback % 8);
        EXPECT_EQ(v.DC, 24);
    }
}

// Line n padded with '=' to width characters.
std::string wide_line(int64_t n, size_t width) {
    std::string s = line_text(n);
    s.resize(width, '=');
    return s;
}

TEST(ViewerLongLines, ALineOfEightyCharactersTakesOneRow) {
    struct Case {
        const char* name;
        int64_t lines;
        std::function<size_t(int64_t)> width;
    };
    const std::vector<Case> cases = {
        {"every line 80", 30, [](int64_t) { return size_t{80}; }},
        {"every other line 80", 30, [](int64_t n) { return n % 2 ? size_t{80} : size_t{20}; }},
        {"lines past 80 are cut", 30, [](int64_t n) { return n % 3 ? size_t{100} : size_t{79}; }},
        {"a short chapter of 80", 10, [](int64_t) { return size_t{80}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string chapter;
        for (int64_t n = 1; n <= c.lines; ++n) chapter += wide_line(n, c.width(n)) + "\r\n";
        Session s = run_keys(chapter, {{DOWN}, {END}});
        auto expect_rows = [&](const Screen& screen, int64_t bottom) {
            const int rows = static_cast<int>(std::min<int64_t>(bottom, 24));
            for (int r = 1; r <= 24; ++r) {
                const int64_t n = bottom - rows + r;
                EXPECT_EQ(row_text(screen, r), padded(r <= rows ? wide_line(n, std::min<size_t>(c.width(n), 80)) : ""))
                    << "row " << r;
            }
        };
        const int64_t first = std::min<int64_t>(c.lines, 24);
        expect_rows(s.views.at(1).screen, first);
        expect_rows(s.views.at(2).screen, std::min<int64_t>(first + 1, c.lines));
        expect_rows(s.last().screen, c.lines);
        EXPECT_EQ(row_text(s.last().screen, 25), padded(kHelpText));
    }
}

TEST(ViewerStatus, TheLoadingMessageBlinksWhileEndSlides) {
    Session s(thousand_lines());
    size_t before = 0;
    s.at_wait = [&](size_t i, TestDevice&) {
        if (i == 1) before = s.dev.status_shown.size();
    };
    s.keys({END}).run();
    bool loading = false;
    for (size_t i = before; i < s.dev.status_shown.size(); ++i)
        loading |= s.dev.status_shown[i].text == padded(kLoadingText) && s.dev.status_shown[i].blinking;
    EXPECT_TRUE(loading);
    EXPECT_EQ(row_text(s.last().screen, 25), padded(kHelpText));
}

// A chapter file that is slow to read: each read gives at most 4 KiB and takes 50 ms of
// the virtual clock. What the terminal showed is noted at each read.
class SlowChapterDevice : public ViewerDevice {
public:
    struct Seen {
        std::string status, top, bottom;  // rows 25, 1 and 24 as last presented
        size_t waits;                     // waits for a key before this read
    };
    std::vector<Seen> at_read;

    std::unique_ptr<platform::Reader> open_file(const std::string& name, int& error) override {
        auto inner = TestDevice::open_file(name, error);
        if (!inner || name != kChapterFile) return inner;
        return std::make_unique<Slow>(std::move(inner), *this);
    }

private:
    class Slow : public platform::Reader {
    public:
        Slow(std::unique_ptr<platform::Reader> r, SlowChapterDevice& d) : r_(std::move(r)), d_(d) {}
        long read(char* buf, size_t n) override {
            d_.at_read.push_back(
                Seen{row_text(d_.shown, 25), row_text(d_.shown, 1), row_text(d_.shown, 24), d_.waits.size()});
            d_.clock_ms += 50;
            return r_->read(buf, std::min<size_t>(n, 4096));
        }
        bool seek(uint64_t offset) override { return r_->seek(offset); }

    private:
        std::unique_ptr<platform::Reader> r_;
        SlowChapterDevice& d_;
    };
};

// The loading message is on the terminal while the chapter is read, and the first screen
// as soon as its 24 lines are: the long line after them does not hold them back.
TEST(ViewerStatus, ASlowChapterShowsTheLoadingMessageAndItsFirstScreenWhileItLoads) {
    SlowChapterDevice dev;
    dev.add_file("zorp.loc", index_file(false));
    dev.add_file(kChapterFile, numbered_chapter(24) + std::string(1 << 20, 'x') + "\r\n" + numbered_chapter(3));
    dev.type({ENTER});
    ASSERT_EQ(run_program(dev), -1);
    ASSERT_GT(dev.at_read.size(), 200u);
    // The first read finds the menu with the loading message below it.
    const auto& first = dev.at_read.at(0);
    EXPECT_EQ(first.status, padded(kLoadingText));
    EXPECT_NE(first.top, padded(line_text(1)));
    for (size_t i = 1; i < dev.at_read.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(dev.at_read[i].top, padded(line_text(1)));
        ASSERT_EQ(dev.at_read[i].bottom, padded(line_text(24)));
        ASSERT_EQ(dev.at_read[i].status, padded(kLoadingText));
    }
    EXPECT_EQ(row_text(dev.waits.back(), 25), padded(kHelpText));
}

// A slide after a key reads with the loading message on the terminal; a slide that finds
// nothing to read, near the start or the end of a chapter, shows nothing at all.
TEST(ViewerStatus, TheLoadingMessageShowsWhileASlideReadsAndNeverWhenNothingIsRead) {
    SlowChapterDevice dev;
    dev.add_file("zorp.loc", index_file(false));
    dev.add_file(kChapterFile, numbered_chapter(1000));
    dev.type({ENTER});
    for (int i = 0; i < 16; ++i) dev.type({ext(scan::PGDN)});  // the 16th passes slot 375
    ASSERT_EQ(run_program(dev), -1);
    size_t slide_reads = 0;
    for (const auto& seen : dev.at_read) {
        if (seen.waits < 2) continue;  // the chapter's first load
        ++slide_reads;
        EXPECT_EQ(seen.status, padded(kLoadingText));
    }
    EXPECT_GT(slide_reads, 0u);

    // Every key in a ten-line chapter slides (DC is below 25) and finds nothing to read.
    Session s(numbered_chapter(10));
    size_t opened = 0;
    s.at_wait = [&](size_t i, TestDevice&) {
        if (i == 1) opened = s.dev.status_shown.size();
    };
    s.keys({DOWN}).keys({UP}).keys({END}).keys({PGUP}).keys({PGDN}).run();
    ASSERT_EQ(s.views.size(), 7u);
    for (size_t i = opened; i < s.dev.status_shown.size(); ++i)
        EXPECT_EQ(s.dev.status_shown[i].text, padded(kHelpText)) << i;
}

// A backward slide from a window start it knows shows the loading message only when its
// reading lasts: when the disk must be waited for, or when the window holds a line so long
// that reading it from memory takes a while. From memory, the PgUps show only their screens.
TEST(ViewerStatus, ABackwardSlideShowsTheLoadingMessageOnlyWhenItsReadingLasts) {
    const Key END = ext(scan::END), PGUP = ext(scan::PGUP);
    struct Seen {
        size_t slides = 0;   // backward slides among the PgUps
        size_t loading = 0;  // presentations of the loading message during them
    };
    auto pgups = [&](const std::string& chapter, const FileFaults& faults) {
        Session s(chapter);
        s.dev.disk.faults = faults;
        size_t after_end = 0;
        s.at_wait = [&](size_t i, TestDevice&) {
            if (i == 2) after_end = s.dev.status_shown.size();
        };
        s.keys({END});
        for (int k = 0; k < 40; ++k) s.keys({PGUP});
        s.run();
        Seen seen;
        EXPECT_EQ(s.views.size(), 43u);
        for (size_t i = 3; i < s.views.size(); ++i) seen.slides += s.views[i].FILECOUNT < s.views[i - 1].FILECOUNT;
        for (size_t i = after_end; i < s.dev.status_shown.size(); ++i)
            seen.loading += s.dev.status_shown[i].text == padded(kLoadingText);
        return seen;
    };
    const std::string chapter = numbered_chapter(2000);
    const Seen from_memory = pgups(chapter, {});
    EXPECT_EQ(from_memory.slides, 3u);
    EXPECT_EQ(from_memory.loading, 0u);
    const Seen from_disk = pgups(chapter, {.only = kChapterFile, .disk_waits = true});
    EXPECT_EQ(from_disk.slides, 3u);
    EXPECT_EQ(from_disk.loading, 3u);
    // Lines 1000 and 1300 run on for 2 MB each: the slides that read them again show the
    // message, from memory too.
    std::string long_lines;
    for (int n = 1; n <= 2000; ++n) {
        long_lines += line_text(n);
        if (n == 1000 || n == 1300) long_lines += std::string(2u << 20, 'x');
        long_lines += "\r\n";
    }
    const Seen long_ones = pgups(long_lines, {});
    EXPECT_EQ(long_ones.slides, 3u);
    EXPECT_GE(long_ones.loading, 1u);
}

TEST(ViewerStatus, HelpTextAndLoadingMessageStandOnRow25Only) {
    TestDevice dev;
    reset_system(dev);
    struct Case {
        void (*draw)();
        int wintext, winback;  // before
        int fg, bg;            // shown
        int winback_after;     // MENUBAR wraps, WAIT does not
        const char* text;
        bool blinking;
    };
    const Case cases[] = {
        {viewer::MENUBAR, 15, 1, 15, 1, 1, kHelpText, false}, {viewer::MENUBAR, 16, -1, 0, 7, 15, kHelpText, false},
        {viewer::MENUBAR, 3, 16, 3, 0, 0, kHelpText, false},  {viewer::WAIT, 15, 1, 15, 1, 1, kLoadingText, true},
        {viewer::WAIT, 14, 9, 14, 1, 9, kLoadingText, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        platform::WINDOW(1, 1, 80, 25);
        platform::TEXTCOLOR(7);
        platform::TEXTBACKGROUND(0);
        for (int r = 1; r <= 24; ++r) {
            platform::GOTOXY(1, r);
            platform::write_text("picture");
        }
        menumake::MENUMAKE.MAINTEXT = 4;
        menumake::MENUMAKE.MAINBACK = 10;
        menumake::MENUMAKE.WINTEXT = static_cast<int16_t>(c.wintext);
        menumake::MENUMAKE.WINBACK = static_cast<int16_t>(c.winback);
        c.draw();
        const Screen& s = platform::CRT.screen;
        EXPECT_EQ(row_text(s, 25), padded(c.text));
        for (int x : {1, 30, 80}) {
            EXPECT_EQ(fg(cell(s, x, 25)), c.fg);
            EXPECT_EQ(bg(cell(s, x, 25)), c.bg);
            EXPECT_EQ(blinks(cell(s, x, 25)), c.blinking);
        }
        EXPECT_EQ(menumake::MENUMAKE.WINBACK, c.winback_after);
        for (int r = 1; r <= 24; ++r) EXPECT_EQ(row_text(s, r, 1, 7), "picture");
        // Afterwards the viewing area, in the main colours.
        EXPECT_EQ(platform::WINDMIN().x, 0);
        EXPECT_EQ(platform::WINDMIN().y, 0);
        EXPECT_EQ(platform::WINDMAX().x, 79);
        EXPECT_EQ(platform::WINDMAX().y, 23);
        EXPECT_EQ(platform::CRT.attr, 0x24);
    }
}

using ViewerShrinking = InTempDir;

TEST_F(ViewerShrinking, AChapterCutWhileShownShowsOnlyWhatRemains) {
    write_files(dir.string(), numbered_chapter(1000));
    Session s(Session::InDirectory{dir.string()});
    // Cut to 500 lines once End has shown the last window.
    s.at_wait = [&](size_t i, TestDevice&) {
        if (i == 2) fs::resize_file(dir / kChapterFile, numbered_chapter(500).size());
    };
    s.keys({END});
    for (int i = 0; i < 5; ++i) s.keys({PGUP});
    s.keys({UP}).keys({END}).run();
    ASSERT_EQ(s.views.size(), 10u);
    // The slide back to lines 601 on finds nothing there: the window becomes lines 301 to
    // 500, and the picture their end, never an empty viewing area.
    EXPECT_EQ(s.views[6].LIMIT, 200);
    EXPECT_EQ(bottom_line(s.views[6]), 500);
    expect_picture(s.views[6].screen, 500);
    for (size_t i = 6; i < s.views.size(); ++i) {
        const View& v = s.views[i];
        EXPECT_LE(v.DC, v.LIMIT);
        EXPECT_LE(bottom_line(v), 500);
    }
    expect_picture(s.views[8].screen, 476);
    expect_picture(s.last().screen, 500);
}

// End after the chapter changed while shown: a file deleted, replaced or gone with its
// folder reads on as the file that was chosen; one cut shows what remains of it, to its
// last line; one that grew shows its new end.
TEST_F(ViewerShrinking, EndAfterTheChapterChangedShowsTheEndOfWhatIsRead) {
    struct Change {
        const char* what;
        int64_t lines, pgdns, end_line;
    };
    const Change changes[] = {
        {"delete", 20000, 20, 20000}, {"replace", 20000, 20, 20000}, {"remove the folder", 20000, 20, 20000},
        {"cut", 2000, 0, 1000},       {"cut", 20000, 20, 1000},      {"grow", 2000, 0, 2500},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(testing::Message() << c.what << " " << c.lines << " lines after " << c.pgdns << " PgDn");
        fs::create_directories(dir);
        write_files(dir.string(), numbered_chapter(c.lines), false);
        Session s(Session::InDirectory{dir.string()});
        const std::string what = c.what;
        s.at_wait = [&](size_t i, TestDevice&) {
            if (i != static_cast<size_t>(1 + c.pgdns)) return;
            const fs::path chapter = dir / kChapterFile;
            if (what == "delete") {
                fs::remove(chapter);
            } else if (what == "replace") {
                std::ofstream(dir / "new.txt", std::ios::binary) << numbered_chapter(30000);
                fs::rename(dir / "new.txt", chapter);
            } else if (what == "remove the folder") {
                fs::remove_all(dir);
            } else if (what == "cut") {
                fs::resize_file(chapter, numbered_chapter(1000).size());
            } else {
                std::ofstream(chapter, std::ios::binary | std::ios::app)
                    << numbered_chapter(2500).substr(numbered_chapter(2000).size());
            }
        };
        for (int64_t k = 0; k < c.pgdns; ++k) s.keys({PGDN});
        s.keys({END}).run();
        const View& end = s.last();
        EXPECT_EQ(bottom_line(end), c.end_line);
        EXPECT_EQ(end.DC, end.LIMIT);
        expect_picture(end.screen, c.end_line);
    }
}

}  // namespace
