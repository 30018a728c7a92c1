// The autoscroll on the virtual clock: the first step at once, the pace of each speed,
// speed changes during a wait, typed-ahead keys, stop keys that do nothing more, the end
// of the chapter, and the slide forward during a step.
#include <gtest/gtest.h>

#include "tests/support/viewer_session.h"

using namespace publication;
namespace scan = platform::scan;

namespace {

const Key UP = ext(scan::UP), DOWN = ext(scan::DOWN), PGDN = ext(scan::PGDN), END = ext(scan::END), F1 = ext(scan::F1);

constexpr uint64_t kClick = 23;  // a PINK, before each step's waits
const int16_t kWaitMs[10] = {0, 500, 250, 120, 60, 30, 15, 8, 4, 2};

// The time from one step's click to the next at a speed.
uint64_t step_period(int digit) { return kClick + 10 * static_cast<uint64_t>(kWaitMs[digit]); }

// A session whose batch `at` starts the autoscroll; timed keys are typed relative to
// the clock when that batch arrives (t0, when the key's own click begins).
struct Scroll {
    Session s;
    uint64_t t0 = 0;
    std::vector<std::pair<uint64_t, std::vector<Key>>> timed;

    Scroll(const std::string& chapter, std::vector<std::vector<Key>> batches, size_t at) : s(chapter) {
        for (auto& b : batches) s.keys(b);
        s.at_wait = [this, at](size_t i, TestDevice& d) {
            if (i != at + 1) return;
            t0 = d.clock_ms;
            for (auto& [after, keys] : timed) d.type_at(t0 + after, keys);
        };
    }
    Scroll& type_after(uint64_t ms, std::vector<Key> keys) {
        timed.emplace_back(ms, std::move(keys));
        return *this;
    }
    Scroll& run() {
        s.run();
        return *this;
    }
    // Clicks from the starting key on, as times after t0.
    std::vector<uint64_t> clicks() const {
        std::vector<uint64_t> out;
        for (uint64_t t : click_times(s.dev.tones))
            if (t >= t0) out.push_back(t - t0);
        return out;
    }
    // The stop key lands just after the click of step n (from 1) of a scroll at one speed.
    static uint64_t after_step(int n, int digit) { return kClick + (n - 1) * step_period(digit) + kClick + 1; }
};

std::vector<uint64_t> steady_clicks(int steps, int digit) {
    std::vector<uint64_t> v = {0};  // the digit's own click
    for (int k = 0; k < steps; ++k) v.push_back(kClick + k * step_period(digit));
    return v;
}

TEST(Autoscroll, EachSpeedStepsAtOnceThenKeepsItsPace) {
    for (int digit = 1; digit <= 9; ++digit) {
        SCOPED_TRACE(digit);
        Scroll sc(numbered_chapter(1000), {{Key{static_cast<uint8_t>('0' + digit), 0}}}, 0);
        sc.type_after(Scroll::after_step(3, digit), {ESC}).run();
        EXPECT_EQ(sc.clicks(), steady_clicks(3, digit));
        const View& v = sc.s.last();
        EXPECT_EQ(v.DC, 27);
        expect_picture(v.screen, 27);
        EXPECT_EQ(v.U, 126);
        EXPECT_EQ(row_text(v.screen, 25), padded(kHelpText));
    }
}

TEST(Autoscroll, ANewDigitEndsTheCurrentWaitAndSetsTheNewPace) {
    for (const Key nine : {ch('9'), ext(57)}) {  // an extended key with the digit's code acts as the digit
        SCOPED_TRACE(int(nine.ch));
        Scroll sc(numbered_chapter(1000), {{ch('1')}}, 0);
        // Typed during the second 500 ms wait of the first step: seen when that wait ends.
        const uint64_t seen = kClick + kClick + 2 * 500;
        sc.type_after(1000, {nine}).type_after(seen + 2 * step_period(9) + kClick + 1, {ESC}).run();
        EXPECT_EQ(sc.clicks(),
                  (std::vector<uint64_t>{0, kClick, seen, seen + step_period(9), seen + 2 * step_period(9)}));
        EXPECT_EQ(sc.s.last().DC, 28);
    }
}

TEST(Autoscroll, AnExtendedDigitCodeStartsIt) {
    Scroll sc(numbered_chapter(1000), {{ext(53)}}, 0);
    sc.type_after(Scroll::after_step(2, 5), {ESC}).run();
    EXPECT_EQ(sc.clicks(), steady_clicks(2, 5));
    EXPECT_EQ(sc.s.last().DC, 26);
}

TEST(Autoscroll, AKeyTypedAheadIsReadBeforeAnyStep) {
    for (const auto& batch : std::vector<std::vector<Key>>{{ch('5'), ch('x')}, {ch('5'), DOWN}, {ch('5'), ESC}}) {
        Session s(numbered_chapter(1000));
        s.keys(batch).run();
        EXPECT_EQ(s.last().DC, 24);  // nothing scrolled, and the key did nothing more
        EXPECT_EQ(s.cues_after(1), std::vector<std::string>{"PINK"});
        EXPECT_EQ(row_text(s.last().screen, 25), padded(kHelpText));
    }
    // A digit typed ahead sets the pace from the first step.
    Scroll sc(numbered_chapter(1000), {{ch('5'), ch('9')}}, 0);
    sc.type_after(Scroll::after_step(2, 9), {ESC}).run();
    EXPECT_EQ(sc.clicks(), steady_clicks(2, 9));
}

TEST(Autoscroll, StopKeysOnlyStopIt) {
    for (const auto& stop : std::vector<std::vector<Key>>{{ESC}, {ch('q')}, {UP}, {END}, {F1}, {ch('J')}, {ch('t')}}) {
        SCOPED_TRACE(testing::Message() << int(stop[0].ch) << "/" << int(stop[0].scan));
        Scroll sc(numbered_chapter(1000), {{ch('9')}}, 0);
        sc.type_after(Scroll::after_step(3, 9), stop).run();
        const View& v = sc.s.last();
        // Still in the viewer, three lines on, no help screen, no sound switched.
        EXPECT_EQ(v.DC, 27);
        expect_picture(v.screen, 27);
        EXPECT_EQ(row_text(v.screen, 25), padded(kHelpText));
        EXPECT_TRUE(v.MUSICON);
        EXPECT_EQ(sc.s.cues_after(1), std::vector<std::string>(4, "PINK"));
    }
}

TEST(Autoscroll, AtTheEndOfTheChapterTheClicksGoOnAndNothingMoves) {
    struct Case {
        int64_t lines, dc;
    };
    for (const Case c : {Case{30, 30}, Case{10, 10}, Case{0, 0}}) {
        SCOPED_TRACE(c.lines);
        Scroll sc(numbered_chapter(c.lines), {{ch('9')}}, 0);
        sc.type_after(Scroll::after_step(12, 9), {ESC}).run();
        EXPECT_EQ(sc.clicks(), steady_clicks(12, 9));
        EXPECT_EQ(sc.s.last().DC, c.dc);
        expect_picture(sc.s.last().screen, c.dc, static_cast<int>(std::min<int64_t>(c.dc, 24)));
    }
}

TEST(Autoscroll, PassingSlot375SlidesTheWindowWithoutAJump) {
    std::vector<std::vector<Key>> to_370(15, std::vector<Key>{PGDN});
    to_370.push_back({DOWN});
    to_370.push_back({ch('9')});
    Scroll sc(numbered_chapter(1000), to_370, 16);
    size_t shown_before = 0;
    auto first = sc.s.at_wait;
    sc.s.at_wait = [&](size_t i, TestDevice& d) {
        if (i == 17) shown_before = sc.s.dev.status_shown.size();
        first(i, d);
    };
    sc.type_after(Scroll::after_step(10, 9), {ESC}).run();
    const View& v = sc.s.last();
    EXPECT_EQ(v.DC, 80);
    EXPECT_EQ(bottom_line(v), 380);
    expect_picture(v.screen, 380);
    // Row 24 showed each line from 371 to 380 in turn, and the loading message blinked
    // while the window slid.
    std::vector<std::string> bottoms;
    bool loading = false;
    for (size_t i = shown_before; i < sc.s.dev.status_shown.size(); ++i) {
        const auto& st = sc.s.dev.status_shown[i];
        if (bottoms.empty() || bottoms.back() != st.bottom_row) bottoms.push_back(st.bottom_row);
        loading |= st.text == padded(kLoadingText) && st.blinking;
    }
    std::vector<std::string> expected;
    for (int n = 370; n <= 380; ++n) expected.push_back(padded(line_text(n)));
    EXPECT_EQ(bottoms, expected);
    EXPECT_TRUE(loading);
}

TEST(Autoscroll, ADigitDiscardedByTheEndWalkStartsItAtTheEnd) {
    Scroll sc(numbered_chapter(1000), {{END, ch('x'), ch('8')}}, 0);
    sc.type_after(Scroll::after_step(4, 8), {ESC}).run();
    EXPECT_EQ(sc.clicks(), steady_clicks(4, 8));
    EXPECT_EQ(sc.s.last().DC, 100);
    expect_picture(sc.s.last().screen, 1000);
    EXPECT_EQ(sc.s.last().U, 126);
}

}  // namespace
