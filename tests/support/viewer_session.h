// The viewer on the headless platform: a session that opens the one chapter of
// publication::index_file and types batches of keys, the viewer's state read back at each
// wait for a key, and the expected picture of numbered lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "tests/support/publication.h"
#include "tests/support/sound_cues.h"
#include "tests/support/test_device.h"
#include "viewer/window/main_state.h"

namespace publication {

using namespace testing_platform;
using platform::Screen;

// What the viewer stood at when the program waited for a key.
struct View {
    Screen screen;
    int64_t DC, LIMIT, FILECOUNT, REDUCE;
    bool MORE, LESS, MUSICON;
    uint8_t U;
    int MAINTEXT, MAINBACK, WINTEXT, WINBACK;
    size_t tones;  // dev.tones.size() then
    uint64_t clock;
};

inline View capture(const TestDevice& dev) {
    const auto& M = viewer::MAIN;
    const auto& K = menumake::MENUMAKE;
    return View{
        dev.shown, M.DC,       M.LIMIT,    M.FILECOUNT, M.REDUCE,  M.MORE,           M.LESS,      music::MUSIC.MUSICON,
        K.U,       K.MAINTEXT, K.MAINBACK, K.WINTEXT,   K.WINBACK, dev.tones.size(), dev.clock_ms};
}

// The chapter line in slot 1, and the one on the bottom row.
inline int64_t window_start(const View& v) { return (v.MORE || v.LESS) ? v.FILECOUNT - 399 : 1; }
inline int64_t bottom_line(const View& v) { return window_start(v) + v.DC - 1; }

// The headless device, also noting the status line (and row 24) each time the screen is
// shown, so that what stands there only while the program works can be seen.
class ViewerDevice : public TestDevice {
public:
    struct Status {
        std::string text;
        bool blinking;
        std::string bottom_row;  // row 24 then
    };
    std::vector<Status> status_shown;
    void present(const Screen& s) override {
        status_shown.push_back(Status{row_text(s, 25), blinks(cell(s, 23, 25)), row_text(s, 24)});
        TestDevice::present(s);
    }
    bool showed_status(const std::string& text, bool blinking) const {
        for (const auto& st : status_shown)
            if (st.text == text && st.blinking == blinking) return true;
        return false;
    }
};

// A session: the menu's Enter opens the chapter, then each batch of keys arrives at a
// wait of its own. views[0] is the menu, views[1] the first screen of the chapter,
// views[1 + i] the wait after batch i.
class Session {
public:
    ViewerDevice dev;
    std::vector<View> views;
    int exit_code = 0;
    // Called at each wait with its index in views, after the view is taken.
    std::function<void(size_t, TestDevice&)> at_wait;

    explicit Session(const std::string& chapter, bool sound = true) {
        dev.add_file("zorp.loc", index_file(sound));
        dev.add_file(kChapterFile, chapter);
    }
    // Real files in dir (see write_files), which a test may change between keys.
    struct InDirectory {
        std::string dir;
    };
    explicit Session(InDirectory d) { dev.dir = d.dir; }

    Session& keys(std::vector<Key> batch) {
        batches_.push_back(std::move(batch));
        return *this;
    }
    Session& run() {
        dev.type({ENTER});
        for (auto& b : batches_) dev.type(b);
        dev.on_wait = [this](TestDevice& d) {
            views.push_back(capture(d));
            if (at_wait) at_wait(views.size() - 1, d);
        };
        exit_code = run_program(dev);
        return *this;
    }
    const View& last() const { return views.back(); }
    // The cues played from the wait of views[i] to the next one.
    std::vector<std::string> cues_after(size_t i) const;

private:
    std::vector<std::vector<Key>> batches_;
};

// Rows 1 to 24 show the chapter lines that end with bottom on row rows (24, or fewer for
// a short chapter), blank rows below.
inline void expect_picture(const Screen& s, int64_t bottom, int rows = 24) {
    for (int r = 1; r <= 24; ++r) {
        const int64_t line = bottom - rows + r;
        const std::string want = r <= rows && line >= 1 ? padded(line_text(line)) : padded("");
        EXPECT_EQ(row_text(s, r), want) << "row " << r;
    }
}

inline std::vector<std::string> Session::cues_after(size_t i) const {
    const size_t to = i + 1 < views.size() ? views[i + 1].tones : dev.tones.size();
    return cues(dev.tones, views[i].tones, to);
}

}  // namespace publication
