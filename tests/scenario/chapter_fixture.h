// A one-chapter publication opened in the viewer on the headless platform, with readers
// for what the viewer's commands leave on screen and for the sound cues they play.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "menumake/menumake.h"
#include "platform/console.h"
#include "shell/main_state.h"
#include "tests/support/test_device.h"

namespace chapter_fixture {

using namespace testing_platform;
using platform::Screen;

constexpr const char* kMenuBar = "     Use arrows & Page keys. Press <F1> for Help & Options. <Esc> to Quit. ";

// "Line 0007" and so on, padded to width with dots when width is given.
inline std::string numbered_line(int n, size_t width = 0) {
    char text[16];
    std::snprintf(text, sizeof text, "Line %04d", n);
    std::string s = text;
    if (s.size() < width) s.resize(width, '.');
    return s;
}

inline std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

inline std::vector<std::string> numbered_lines(int count, size_t width = 0) {
    std::vector<std::string> v;
    for (int n = 1; n <= count; ++n) v.push_back(numbered_line(n, width));
    return v;
}

// The four cues told apart by their first tone; a run of tones that fits none is "?".
inline std::vector<std::string> cues(const std::vector<Tone>& tones, size_t from, size_t to) {
    std::vector<std::string> out;
    size_t i = from;
    while (i < to) {
        const unsigned hz = tones[i].hz;
        size_t n = 1;
        const char* name = "?";
        if (hz == 300) name = "PINK", n = 12;
        else if (hz == 1000) name = "TWINKLE", n = 4;
        else if (hz == 100) name = "SOUNDUP", n = 61;
        else if (hz == 6000) name = "SOUNDDOWN", n = 61;
        out.push_back(name);
        i += n;
    }
    return out;
}

// The index of a publication whose one chapter is the file chap.txt.
inline std::string index_of_one_chapter(bool sound) {
    std::string index = "Title\n\n\n\n\n";
    index += sound ? "\n" : "no sound\n";
    index += "\n";
    index += "The chapter\n";
    for (int k = 2; k <= 20; ++k) index += "\n";
    index += "chap.txt\n";
    return index;
}

class ChapterTest : public ::testing::Test {
protected:
    TestDevice dev;
    // dev.tones.size() at each wait for a key, in the order of dev.waits.
    std::vector<size_t> tones_at;

    // The chapter is opened by the Enter that the first batch of keys brings to the menu.
    void publish(const std::string& chapter, bool sound = true) {
        dev.add_file("zorp.loc", index_of_one_chapter(sound));
        dev.add_file("chap.txt", chapter);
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

    // Rows 1 to 24 read as chapter lines: the row's text without its trailing blanks.
    static std::vector<std::string> rows(const Screen& s) {
        std::vector<std::string> out;
        for (int r = 1; r <= 24; ++r) {
            std::string t = row_text(s, r);
            t.erase(t.find_last_not_of(' ') + 1);
            out.push_back(t);
        }
        return out;
    }
    // What the viewing area shows when it holds lines first to last of the chapter from
    // row 1 and nothing below.
    static std::vector<std::string> showing(const std::vector<std::string>& chapter, int first, int last) {
        std::vector<std::string> out;
        for (int n = first; n <= last; ++n) out.push_back(chapter.at(static_cast<size_t>(n - 1)).substr(0, 80));
        out.resize(24);
        return out;
    }
};

}  // namespace chapter_fixture
