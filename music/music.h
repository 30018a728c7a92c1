// The sound cues: the key click, the three-note twinkle and the rising and falling sweeps,
// with the switch that silences them all.
#pragma once

#include <cstdint>

namespace music {

struct MusicState {
    bool MUSICON;
    int16_t SOUNDCOUNT;
};
extern MusicState MUSIC;

void PINK();
void TWINKLE();
void SOUNDUP();
void SOUNDDOWN();

}  // namespace music
