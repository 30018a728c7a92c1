// The sound cues on the virtual clock: their tones, their lengths, the switch.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "music/music.h"
#include "tests/support/test_device.h"

using namespace testing_platform;
using music::MUSIC;

namespace {

struct CueCase {
    const char* name;
    void (*play)();
    uint64_t total_ms;
    size_t tone_changes;  // SOUND calls plus the final NOSOUND
    int16_t soundcount;
};
// The case's name stands for it in test names and failure messages.
[[maybe_unused]] void PrintTo(const CueCase& c, std::ostream* os) { *os << c.name; }

class Cues : public ::testing::TestWithParam<CueCase> {};

TEST_P(Cues, LengthTonesAndSilenceAfter) {
    TestDevice dev;
    reset_system(dev);
    MUSIC.MUSICON = true;
    GetParam().play();
    EXPECT_EQ(dev.clock_ms, GetParam().total_ms);
    ASSERT_EQ(dev.tones.size(), GetParam().tone_changes);
    EXPECT_EQ(dev.tones.back().hz, 0u);
    EXPECT_EQ(dev.tones.back().at_ms, GetParam().total_ms);
    EXPECT_EQ(MUSIC.SOUNDCOUNT, GetParam().soundcount);
}

TEST_P(Cues, SilentAndUntouchedWhenSwitchedOff) {
    TestDevice dev;
    reset_system(dev);
    MUSIC.MUSICON = false;
    MUSIC.SOUNDCOUNT = -7;
    GetParam().play();
    EXPECT_TRUE(dev.tones.empty());
    EXPECT_EQ(dev.clock_ms, 0u);
    EXPECT_EQ(MUSIC.SOUNDCOUNT, -7);
}

INSTANTIATE_TEST_SUITE_P(All, Cues,
                         ::testing::Values(CueCase{"PINK", music::PINK, 23, 12, 10},
                                           CueCase{"TWINKLE", music::TWINKLE, 240, 4, 0},
                                           CueCase{"SOUNDUP", music::SOUNDUP, 168, 61, 60},
                                           CueCase{"SOUNDDOWN", music::SOUNDDOWN, 141, 61, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each tone as (hz, how long it sounds) from the recorded changes.
std::vector<std::pair<unsigned, uint64_t>> spans(const TestDevice& dev) {
    std::vector<std::pair<unsigned, uint64_t>> out;
    for (size_t i = 0; i + 1 < dev.tones.size(); ++i)
        out.emplace_back(dev.tones[i].hz, dev.tones[i + 1].at_ms - dev.tones[i].at_ms);
    return out;
}

TEST(CueSequences, PinkChirpsThenThuds) {
    TestDevice dev;
    reset_system(dev);
    MUSIC.MUSICON = true;
    music::PINK();
    auto s = spans(dev);
    for (unsigned k = 1; k <= 9; ++k) EXPECT_EQ(s[k - 1], std::make_pair(k * 300, uint64_t{0}));
    EXPECT_EQ(s[9], std::make_pair(3000u, uint64_t{3}));
    EXPECT_EQ(s[10], std::make_pair(50u, uint64_t{20}));
}

// The sweeps as they are heard, in runs of tones 100 Hz apart that each sound as long:
// the falling sweep is not the rising one played backwards (its lowest run is 2 ms a tone).
struct Run {
    unsigned from_hz, to_hz;
    uint64_t ms;
};
const Run kSoundupRuns[] = {{100, 900, 5}, {1000, 2000, 3}, {2100, 5000, 2}, {5100, 6000, 3}};
const Run kSounddownRuns[] = {{6000, 5100, 3}, {5000, 2100, 2}, {2000, 1000, 3}, {900, 100, 2}};

std::vector<std::pair<unsigned, uint64_t>> heard(const std::vector<Run>& runs) {
    std::vector<std::pair<unsigned, uint64_t>> out;
    for (const Run& r : runs) {
        const int step = r.to_hz >= r.from_hz ? 100 : -100;
        for (int hz = static_cast<int>(r.from_hz); hz != static_cast<int>(r.to_hz) + step; hz += step)
            out.emplace_back(static_cast<unsigned>(hz), r.ms);
    }
    return out;
}

TEST(CueSequences, SweepsAreNotMirrorImages) {
    TestDevice dev;
    reset_system(dev);
    MUSIC.MUSICON = true;
    music::SOUNDUP();
    const auto up = spans(dev);
    dev.tones.clear();
    music::SOUNDDOWN();
    const auto down = spans(dev);
    EXPECT_EQ(up, heard({std::begin(kSoundupRuns), std::end(kSoundupRuns)}));
    EXPECT_EQ(down, heard({std::begin(kSounddownRuns), std::end(kSounddownRuns)}));
    // Spot checks against the table's ends: the first and last tones of each sweep.
    ASSERT_EQ(up.size(), 60u);
    ASSERT_EQ(down.size(), 60u);
    EXPECT_EQ(up.front(), std::make_pair(100u, uint64_t{5}));
    EXPECT_EQ(up.back(), std::make_pair(6000u, uint64_t{3}));
    EXPECT_EQ(down.front(), std::make_pair(6000u, uint64_t{3}));
    EXPECT_EQ(down.back(), std::make_pair(100u, uint64_t{2}));
}

}  // namespace
