// The sound cues: the key click, the three-note twinkle and the rising and falling sweeps,
// with the switch that silences them all.
#pragma once

#include <cstdint>

namespace music {

// Each field: what it holds and, in brackets, who writes it.
struct MusicState {
    bool MUSICON;        // the sound switch (start value, the index's "no sound", the T key)
    int16_t SOUNDCOUNT;  // the step counter of the cues' sweeps (the cues)
};
extern MusicState MUSIC;

void PINK();
void TWINKLE();
void SOUNDUP();
void SOUNDDOWN();

}  // namespace music
