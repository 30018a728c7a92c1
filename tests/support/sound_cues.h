// The program's sound cues told apart in the headless device's tone record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_device.h"

namespace testing_platform {

// The cues in tones[from, to), named by their first tone and stepped over by their length;
// a tone that starts none of them is "?".
inline std::vector<std::string> cues(const std::vector<Tone>& tones, size_t from, size_t to) {
    struct Cue {
        unsigned first;  // hertz of its first tone
        const char* name;
        size_t tones;  // how many tones it records
    };
    static const Cue known[] = {{300, "PINK", 12}, {1000, "TWINKLE", 4}, {100, "SOUNDUP", 61}, {6000, "SOUNDDOWN", 61}};
    std::vector<std::string> out;
    for (size_t i = from; i < to;) {
        const Cue* hit = nullptr;
        for (const auto& c : known)
            if (tones[i].hz == c.first) hit = &c;
        out.push_back(hit ? hit->name : "?");
        i += hit ? hit->tones : 1;
    }
    return out;
}

// The clock times at which each click (PINK) in tones[from, end) began.
inline std::vector<uint64_t> click_times(const std::vector<Tone>& tones, size_t from = 0) {
    std::vector<uint64_t> out;
    for (size_t i = from; i < tones.size(); ++i)
        if (tones[i].hz == 300) out.push_back(tones[i].at_ms);
    return out;
}

}  // namespace testing_platform
