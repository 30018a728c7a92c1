// The four sound cues, each a fixed sequence of tones and waits that ends in silence.
#include "music/music.h"

#include "platform/console.h"

namespace music {

using platform::DELAY;
using platform::NOSOUND;
using platform::SOUND;

MusicState MUSIC;

[[gnu::hot]] void PINK() {
    if (!MUSIC.MUSICON) return;
    // The ten tones follow one another with no wait: only the last, 3000 Hz, is heard long.
    for (MUSIC.SOUNDCOUNT = 1; MUSIC.SOUNDCOUNT <= 10; ++MUSIC.SOUNDCOUNT)
        SOUND(static_cast<unsigned>(MUSIC.SOUNDCOUNT) * 300);
    MUSIC.SOUNDCOUNT = 10;
    DELAY(3);
    SOUND(50);
    DELAY(20);
    NOSOUND();
}

void TWINKLE() {
    if (!MUSIC.MUSICON) return;
    SOUND(1000);
    DELAY(80);
    SOUND(2000);
    DELAY(80);
    SOUND(4000);
    DELAY(80);
    NOSOUND();
}

void SOUNDUP() {
    if (!MUSIC.MUSICON) return;
    for (MUSIC.SOUNDCOUNT = 1; MUSIC.SOUNDCOUNT <= 60; ++MUSIC.SOUNDCOUNT) {
        int k = MUSIC.SOUNDCOUNT;
        SOUND(static_cast<unsigned>(k) * 100);
        DELAY(k <= 9 ? 5 : k <= 20 ? 3 : k <= 50 ? 2 : 3);
    }
    MUSIC.SOUNDCOUNT = 60;
    NOSOUND();
}

void SOUNDDOWN() {
    if (!MUSIC.MUSICON) return;
    // Not the mirror of the rising sweep: the lowest stage waits 2 ms, not 5.
    for (MUSIC.SOUNDCOUNT = 60; MUSIC.SOUNDCOUNT >= 1; --MUSIC.SOUNDCOUNT) {
        int k = MUSIC.SOUNDCOUNT;
        SOUND(static_cast<unsigned>(k) * 100);
        DELAY(k >= 51 ? 3 : k >= 21 ? 2 : k >= 10 ? 3 : 2);
    }
    MUSIC.SOUNDCOUNT = 1;
    NOSOUND();
}

}  // namespace music
