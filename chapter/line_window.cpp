// The line window: up to 400 chapter lines in THING, loaded from the start of the chapter
// and slid through it 300 lines at a time, forward by reading on, back by seeking to the
// recorded start of the earlier window.
#include <algorithm>

#include "chapter/chapter.h"
#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "shell/main_state.h"

namespace chapter {

using namespace platform;
using menumake::MENUMAKE;
using shell::MAIN;

namespace {

constexpr int64_t kOpenEnd = 30000;  // LIMIT while more lines may follow slot 400

// Chapter reads test nothing: a failed re-opening or read is taken as the end of the
// file, and its error number is dropped so that no later check halts on it.
void drop_read_errors() { result_code(); }

// Remembers where window j (starting at line 1 + 300j) begins in the file. A start that
// differs from the one recorded means the file changed, so the later ones are dropped.
void note_window_start(size_t j, uint64_t offset) {
    auto& starts = MAIN.window_offsets;
    if (j < starts.size()) {
        if (starts[j] == offset) return;
        starts.resize(j);
    }
    if (j == starts.size()) starts.push_back(offset);
}

// Positions INFILE, just re-opened, before chapter line lines_before + 1.
void position_after(int64_t lines_before) {
    auto& M = MAIN;
    if (lines_before == 0) return;
    if (lines_before % kStep == 0) {
        const size_t j = static_cast<size_t>(lines_before / kStep);
        if (j < M.window_offsets.size() && seek_to(M.INFILE, M.window_offsets[j])) return;
        open_for_reading(M.INFILE);  // a failed seek may have left the reader anywhere
    }
    for (int64_t k = 0; k < lines_before && !at_end(M.INFILE); ++k) skip_line(M.INFILE);
}

// Reads every waiting key into U, so U is left holding the last one.
void discard_waiting_keys() {
    while (KEYPRESSED()) MENUMAKE.U = READKEY();
}

// The End walk to the chapter's end, with the slides it has made so far.
struct EndWalk {
    int64_t slides = 0;
};

// Keys typed during the walk are discarded by a later slide of it, its last one at the
// latest, and U ends holding the last of them whichever slides read them. Testing the
// keyboard also shows the screen, so the walk does it now and then: at its first slide,
// which brings the loading message up, every 64th, and at its last.
constexpr int64_t kWalkKeyTestEvery = 64;

// A forward slide inside the End walk. Nothing shows the window until the walk's last
// slide, so the lines of the windows passed through are only counted, and the last slide
// reads its window once, from the recorded start of that window. The window, the line
// counters, the recorded starts and the key left in U are those of the ordinary slides.
void slide_in_walk(size_t window, EndWalk& walk) {
    auto& M = MAIN;
    auto& K = MENUMAKE;
    int64_t passed = skip_lines(M.INFILE, 2 * kStep - kSlots);
    if (passed == 2 * kStep - kSlots) {
        note_window_start(window + 1, tell(M.INFILE));
        passed += skip_lines(M.INFILE, kSlots - kStep);
    }
    drop_read_errors();
    if (passed == kStep) {
        M.MORE = true;
        if (walk.slides++ % kWalkKeyTestEvery == 0) discard_waiting_keys();
        return;
    }
    M.MORE = false;
    open_for_reading(M.INFILE);
    position_after(static_cast<int64_t>(window) * kStep);
    const int64_t lines = kSlots - kStep + passed;
    M.LIMIT = 0;
    for (K.TEMP = 1; K.TEMP <= lines && !at_end(M.INFILE); ++K.TEMP) {
        read_line(M.INFILE, M.THING[K.TEMP]);
        M.LIMIT = K.TEMP;
    }
    drop_read_errors();
    MENUBAR();
    discard_waiting_keys();
}

// A forward slide. An ordinary one (walk null) fills the window with the lines read on;
// one of the End walk counts them instead, but for the walk's last.
void slide_forward(EndWalk* walk) {
    auto& M = MAIN;
    auto& K = MENUMAKE;
    if (!M.MORE) return;
    M.LESS = true;
    M.DC -= kStep;
    M.FILECOUNT += kStep;
    // The new window starts at line FILECOUNT - 399.
    const size_t window = static_cast<size_t>((M.FILECOUNT - kSlots) / kStep);
    if (walk) {
        slide_in_walk(window, *walk);
        return;
    }
    std::copy(&M.THING[kStep + 1], &M.THING[kSlots + 1], &M.THING[1]);
    for (K.TEMP = kSlots - kStep + 1; K.TEMP <= kSlots; ++K.TEMP) {
        if (at_end(M.INFILE)) {
            M.MORE = false;
            M.LIMIT = K.TEMP - 1;
            drop_read_errors();
            MENUBAR();
            discard_waiting_keys();
            return;
        }
        read_line(M.INFILE, M.THING[K.TEMP]);
        if (K.TEMP == kStep) note_window_start(window + 1, tell(M.INFILE));
    }
    M.MORE = true;
    drop_read_errors();
    discard_waiting_keys();
}

}  // namespace

void GETFIRST() {
    auto& M = MAIN;
    WAIT();
    M.LIMIT = kOpenEnd;
    M.LESS = false;
    M.DC = 0;
    open_for_reading(M.INFILE);
    M.window_offsets.assign(1, 0);
    while (!at_end(M.INFILE)) {
        ++M.DC;
        read_line(M.INFILE, M.THING[M.DC]);
        if (M.DC == 24 && M.FIRSTTIME) FIRSTDISPLAY();
        if (M.DC == kStep) note_window_start(1, tell(M.INFILE));
        if (M.DC > kSlots - 1) {
            // Slot 400 is filled; whether more lines follow is found out by the next slide.
            M.MORE = true;
            M.FILECOUNT = M.DC;
            drop_read_errors();
            MENUBAR();
            return;
        }
    }
    M.LIMIT = M.FILECOUNT = M.DC;
    M.MORE = false;
    drop_read_errors();
    MENUBAR();
}

void FIRSTDISPLAY() {
    auto& M = MAIN;
    music::SOUNDUP();
    M.FIRSTTIME = false;
    WINDOW(1, 1, 80, 24);
    TEXTCOLOR(MENUMAKE.MAINTEXT);
    TEXTBACKGROUND(MENUMAKE.MAINBACK);
    CLRSCR();
    for (M.DC = 1; M.DC <= 23; ++M.DC) put_line(M.THING[M.DC]);
    put_last_line(M.THING[M.DC]);
}

void GETMORE() { slide_forward(nullptr); }

void walk_to_end() {
    auto& M = MAIN;
    EndWalk walk;
    // Up to the first slot past kSlideForwardAfter no slot needs a visit of its own, so
    // DC goes there at once.
    while (M.DC < M.LIMIT) {
        M.DC = std::min(M.LIMIT, std::max<int64_t>(M.DC + 1, kSlideForwardAfter + 1));
        if (M.DC > kSlideForwardAfter) slide_forward(&walk);
    }
}

void GETLESS() {
    auto& M = MAIN;
    auto& K = MENUMAKE;
    if (!M.LESS) return;
    M.MORE = true;
    M.FILECOUNT -= kSlots;
    if (M.FILECOUNT > kStep) {
        M.REDUCE = kStep;
        M.LESS = true;
    } else {
        M.REDUCE = M.FILECOUNT;
        M.LESS = false;
    }
    M.FILECOUNT -= M.REDUCE;
    open_for_reading(M.INFILE);
    position_after(M.FILECOUNT);
    const size_t window = static_cast<size_t>(M.FILECOUNT / kStep);
    // The window held these lines before, but the file may have shrunk since: the end
    // is tested, and what was read is taken as the end of the chapter.
    int64_t read = 0;
    for (K.TEMP = 1; K.TEMP <= kSlots && !at_end(M.INFILE); ++K.TEMP) {
        read_line(M.INFILE, M.THING[K.TEMP]);
        read = K.TEMP;
        if (K.TEMP == kStep && M.FILECOUNT % kStep == 0) note_window_start(window + 1, tell(M.INFILE));
    }
    M.FILECOUNT += kSlots;
    M.DC += M.REDUCE;
    if (read == kSlots) {
        M.LIMIT = kOpenEnd;
    } else {
        M.MORE = false;
        M.LIMIT = read;
        M.DC = std::min(M.DC, M.LIMIT);
    }
    drop_read_errors();
    discard_waiting_keys();
}

}  // namespace chapter
