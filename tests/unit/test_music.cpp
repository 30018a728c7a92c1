// The sound cues on the virtual clock: their tones, their lengths, the switch.
#include <gtest/gtest.h>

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

TEST(CueSequences, SweepsAreNotMirrorImages) {
    TestDevice dev;
    reset_system(dev);
    MUSIC.MUSICON = true;
    music::SOUNDUP();
    auto up = spans(dev);
    dev.tones.clear();
    music::SOUNDDOWN();
    auto down = spans(dev);
    ASSERT_EQ(up.size(), 60u);
    ASSERT_EQ(down.size(), 60u);
    for (unsigned k = 1; k <= 60; ++k) {
        uint64_t up_wait = k <= 9 ? 5 : k <= 20 ? 3 : k <= 50 ? 2 : 3;
        uint64_t down_wait = k >= 51 ? 3 : k >= 21 ? 2 : k >= 10 ? 3 : 2;
        EXPECT_EQ(up[k - 1], std::make_pair(k * 100, up_wait)) << k;
        EXPECT_EQ(down[60 - k], std::make_pair(k * 100, down_wait)) << k;
    }
}

}  // namespace
