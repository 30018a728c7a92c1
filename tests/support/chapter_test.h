// A fixture for the viewer's commands on the headless platform: the one chapter of
// publication::index_file opened from the menu, the screen at each wait, the cues between.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menumake/menumake.h"
#include "platform/console.h"
#include "tests/support/publication.h"
#include "tests/support/screen_rows.h"
#include "tests/support/sound_cues.h"
#include "tests/support/test_device.h"
#include "viewer/window/main_state.h"

namespace chapter_fixture {

using namespace testing_platform;
using platform::Screen;

using namespace publication;

class ChapterTest : public ::testing::Test {
protected:
    TestDevice dev;
    // dev.tones.size() at each wait for a key, in the order of dev.waits.
    std::vector<size_t> tones_at;

    // The chapter is opened by the Enter that the first batch of keys brings to the menu.
    void publish(const std::string& chapter, bool sound = true) {
        dev.add_file("zorp.loc", index_file(sound));
        dev.add_file(kChapterFile, chapter);
        dev.type({ENTER});
        dev.on_wait = [this](TestDevice& d) { tones_at.push_back(d.tones.size()); };
    }
    void publish(const std::vector<std::string>& lines, bool sound = true) { publish(join_lines(lines), sound); }

    // Runs until the script is used up; the program is then waiting for a key.
    void run() { ASSERT_EQ(run_program(dev), -1); }

    // The screen at the k-th wait of the viewer and its commands (0: the first viewer
    // screen, before the keys of the second batch).
    const Screen& at(size_t k) { return dev.waits.at(k + 1); }
    const Screen& last() { return dev.waits.back(); }

    // The cues played between two waits of the viewer.
    std::vector<std::string> cues_between(size_t k1, size_t k2) {
        return cues(dev.tones, tones_at.at(k1 + 1), tones_at.at(k2 + 1));
    }
};

}  // namespace chapter_fixture
