// The line window: up to 400 chapter lines in THING, loaded from the start of the chapter
// and slid through it 300 lines at a time, forward by reading on, back by seeking to the
// recorded start of the earlier window.
#include <algorithm>

#include "menumake/menumake.h"
#include "music/music.h"
#include "platform/console.h"
#include "platform/reader_view.h"
#include "viewer/window/main_state.h"
#include "viewer/window/window.h"

namespace viewer {

LineWindowState line_window;

using namespace platform;
using namespace text;
using menumake::MENUMAKE;
using viewer::MAIN;

namespace {

constexpr int64_t kOpenEnd = 30000;  // LIMIT while more lines may follow slot 400

// Chapter reads test nothing: a failed re-opening or read is taken as the end of the
// file, and its error number is dropped so that no later check halts on it.
void drop_read_errors() { result_code(); }

// Remembers where window j (starting at line 1 + 300j) begins in the file.
void note_window_start(size_t j, uint64_t offset) {
    line_window.positions.note_window_start(static_cast<int64_t>(j) * kStep, offset);
}

// The chapter is the file opened when it was chosen: every re-reading seeks on it, so a
// file deleted or replaced while shown reads on as it was until the chapter is chosen
// again. A reader that refuses the seek is read on at offsets instead; the chapter is
// never opened again by its name, which may stand for another file by now.
bool seek_chapter(uint64_t offset) {
    if (seek_to(MAIN.INFILE, offset)) return true;
    if (!MAIN.INFILE.reader) return false;
    open_on(MAIN.INFILE, std::make_unique<ReaderView>(std::move(MAIN.INFILE.reader)));
    drop_read_errors();  // a place lost by the refused seek is found again here
    return seek_to(MAIN.INFILE, offset);
}

void rewind_chapter() { seek_chapter(0); }

// A window of lines and a block of the index, with room for long ones: reading more than
// this from memory lasts long enough for the loading message to be seen.
constexpr uint64_t kQuietReadBytes = 1u << 20;

// While it stands, the screen is shown before a read of the chapter that must wait for the
// disk, or that goes on past kQuietReadBytes (a very long line); a stretch of reading that
// may last whatever the disk shows it at once.
class WaitShowsLoading {
public:
    explicit WaitShowsLoading(bool short_reading) {
        if (short_reading) {
            MAIN.INFILE.before_wait = show_before_work;
            MAIN.INFILE.quiet_bytes = kQuietReadBytes;
        } else {
            show_before_work();
        }
    }
    ~WaitShowsLoading() { MAIN.INFILE.before_wait = nullptr; }
    WaitShowsLoading(const WaitShowsLoading&) = delete;
    WaitShowsLoading& operator=(const WaitShowsLoading&) = delete;
};

// Positions INFILE before chapter line lines_before + 1: from the nearest known place
// before it, or else from the chapter's start.
void position_after(int64_t lines_before) {
    if (line_window.positions.position(MAIN.INFILE, lines_before, seek_chapter)) return;
    rewind_chapter();
    skip_lines(MAIN.INFILE, lines_before);
}

// The chapter holds fewer lines than the window's counters say: it was cut while shown.
// The window becomes the last one of what remains, with the counters the slides would
// have left there, and the current line is the chapter's last, as after End. So the
// viewing area is never empty while the chapter has lines.
void load_last_window() {
    show_before_work();  // a walk through the whole chapter
    rewind_chapter();
    LinePositions& positions = line_window.positions;
    positions.restart();
    int64_t lines = 0;
    for (;;) {
        const int64_t n = skip_lines(MAIN.INFILE, kStep);
        lines += n;
        if (n < kStep) break;
        positions.note_window_start(lines, tell(MAIN.INFILE));
    }
    // Window j is reached once window j - 1 is full (300j + 100 lines) and is the last
    // one while it is not full itself.
    const size_t window = lines < kSlots ? 0 : static_cast<size_t>((lines - (kSlots - kStep)) / kStep);
    const auto start = positions.window_start(static_cast<int64_t>(window) * kStep);
    if (!start || !seek_chapter(*start)) close(MAIN.INFILE);
    MAIN.LIMIT = 0;
    for (MENUMAKE.TEMP = 1; MENUMAKE.TEMP <= kSlots && !at_end(MAIN.INFILE); ++MENUMAKE.TEMP) {
        read_line(MAIN.INFILE, MAIN.THING[MENUMAKE.TEMP], viewer::kLineCells);
        MAIN.LIMIT = MENUMAKE.TEMP;
    }
    drop_read_errors();
    MAIN.MORE = false;
    MAIN.LESS = window > 0;
    MAIN.FILECOUNT = window > 0 ? static_cast<int64_t>(window) * kStep + kSlots : MAIN.LIMIT;
    MAIN.DC = MAIN.LIMIT;
}

// Reads every waiting key into U, so U is left holding the last one.
void discard_waiting_keys() {
    while (KEYPRESSED()) MENUMAKE.U = READKEY();
}

// The same, leaving the screen unshown: a backward slide that did not last shows its
// loading message never, not for the moment before the repaint.
void discard_waiting_keys_unseen() {
    while (key_waiting()) MENUMAKE.U = READKEY();
}

// The End walk to the chapter's end, with the slides it has made so far. A search's walk
// is one that also stops at the first window whose unsearched lines may hold its text.
struct EndWalk {
    int64_t slides = 0;
    const TextFilter* filter = nullptr;  // the search's text; null in the End walk
    int64_t found_slot = 0;              // the slot of the line the search's walk stopped at; 0 while none
    bool fill_next = false;              // that line lies in the next window's first slots: its slide fills it
    bool started = false;                // its first slide has begun
    uint64_t shown_end = 0;              // where the lines after the window shown before the walk begin
    int64_t filecount_after_one = 0;     // FILECOUNT after the walk's first slide
};

// Keys typed during the walk are discarded by a later slide of it, its last one at the
// latest, and U ends holding the last of them whichever slides read them. Testing the
// keyboard also shows the screen, so the walk does it now and then: at its first slide,
// which brings the loading message up, every 64th, and at its last.
constexpr int64_t kWalkKeyTestEvery = 64;

// Fills window `window` from its recorded start, as its ordinary slide would have left it.
void fill_window(size_t window) {
    position_after(static_cast<int64_t>(window) * kStep);
    int64_t read = 0;
    for (MENUMAKE.TEMP = 1; MENUMAKE.TEMP <= kSlots && !at_end(MAIN.INFILE); ++MENUMAKE.TEMP) {
        read_line(MAIN.INFILE, MAIN.THING[MENUMAKE.TEMP], viewer::kLineCells);
        read = MENUMAKE.TEMP;
        if (MENUMAKE.TEMP == kStep) note_window_start(window + 1, tell(MAIN.INFILE));
    }
    drop_read_errors();
    if (read == kSlots) {
        MAIN.MORE = true;
    } else {
        MAIN.MORE = false;
        MAIN.LIMIT = read;
        MENUBAR();
    }
    discard_waiting_keys();
}

// Skips up to n lines of INFILE; in a search's walk it stops at a line that may hold the
// text, setting found.
int64_t walk_lines(const EndWalk& walk, int64_t n, bool& found) {
    found = false;
    return walk.filter ? skip_lines_until(MAIN.INFILE, n, *walk.filter, found) : skip_lines(MAIN.INFILE, n);
}

// The End walk's only slide, from the window shown: as an ordinary slide, the window's
// last lines stay and the lines after them are read on, from `from`, up to `lines` of
// them. A chapter cut meanwhile, even to nothing, leaves the lines the window holds. False
// if the reading cannot go back there; nothing has changed then.
bool read_on_from_window(uint64_t from, int64_t lines) {
    if (!seek_chapter(from)) return false;
    std::copy(&MAIN.THING[kStep + 1], &MAIN.THING[kSlots + 1], &MAIN.THING[1]);
    MAIN.LIMIT = kSlots - kStep;
    for (MENUMAKE.TEMP = kSlots - kStep + 1; MENUMAKE.TEMP <= kSlots - kStep + lines && !at_end(MAIN.INFILE);
         ++MENUMAKE.TEMP) {
        read_line(MAIN.INFILE, MAIN.THING[MENUMAKE.TEMP], viewer::kLineCells);
        MAIN.LIMIT = MENUMAKE.TEMP;
    }
    drop_read_errors();
    return true;
}

// A forward slide inside the End walk. Nothing shows the window until the walk's last
// slide, so the lines of the windows passed through are only counted, and the last slide
// reads its window once, from the recorded start of that window. The window, the line
// counters, the recorded starts and the key left in U are those of the ordinary slides.
// In a search's walk the slide that meets a line that may hold the text fills its window.
void slide_in_walk(size_t window, EndWalk& walk) {
    if (walk.fill_next) {
        walk.fill_next = false;
        fill_window(window);
        return;
    }
    // The slide's first line is slot 101 of the new window.
    constexpr int64_t kFirstNew = kSlots - kStep + 1;
    if (!walk.started) {
        walk.started = true;
        walk.shown_end = tell(MAIN.INFILE);
        walk.filecount_after_one = MAIN.FILECOUNT;
    }
    bool found = false;
    int64_t passed = walk_lines(walk, 2 * kStep - kSlots, found);
    if (!found && passed == 2 * kStep - kSlots) {
        note_window_start(window + 1, tell(MAIN.INFILE));
        passed += walk_lines(walk, kSlots - kStep, found);
    }
    drop_read_errors();
    if (found) {
        walk.found_slot = kFirstNew + passed;
        if (walk.found_slot <= kSlideForwardAfter) {
            fill_window(window);
            return;
        }
        // Slots past kSlideForwardAfter are searched in the next window, 300 slots lower.
        walk.found_slot -= kStep;
        walk.fill_next = true;
        MAIN.MORE = true;
        if (walk.slides++ % kWalkKeyTestEvery == 0) discard_waiting_keys();
        return;
    }
    if (passed == kStep) {
        MAIN.MORE = true;
        if (walk.slides++ % kWalkKeyTestEvery == 0) discard_waiting_keys();
        return;
    }
    MAIN.MORE = false;
    // The walk's only slide reads on from the window shown, as an ordinary one would; so does
    // a walk whose chapter was cut below the end of that window, which then stays with the
    // window's lines rather than moving back past them.
    const bool cut_below_shown = MAIN.INFILE.reader && MAIN.INFILE.reader->size() < walk.shown_end;
    if ((walk.slides == 0 || cut_below_shown) &&
        read_on_from_window(walk.shown_end, walk.slides == 0 ? passed : kStep)) {
        MAIN.FILECOUNT = walk.filecount_after_one;
        MAIN.LESS = true;
        MENUBAR();
        discard_waiting_keys();
        return;
    }
    position_after(static_cast<int64_t>(window) * kStep);
    const int64_t lines = kSlots - kStep + passed;
    MAIN.LIMIT = 0;
    for (MENUMAKE.TEMP = 1; MENUMAKE.TEMP <= lines && !at_end(MAIN.INFILE); ++MENUMAKE.TEMP) {
        read_line(MAIN.INFILE, MAIN.THING[MENUMAKE.TEMP], viewer::kLineCells);
        MAIN.LIMIT = MENUMAKE.TEMP;
    }
    drop_read_errors();
    // Fewer lines than were counted: the file was cut during the walk or before it.
    if (MAIN.LIMIT < lines) load_last_window();
    MENUBAR();
    discard_waiting_keys();
}

// A forward slide. An ordinary one (walk null) fills the window with the lines read on;
// one of the End walk counts them instead, but for the walk's last.
void slide_forward(EndWalk* walk) {
    if (!MAIN.MORE) return;
    show_before_work();  // the loading message, while the reading lasts
    MAIN.LESS = true;
    MAIN.DC -= kStep;
    MAIN.FILECOUNT += kStep;
    // The new window starts at line FILECOUNT - 399.
    const size_t window = static_cast<size_t>((MAIN.FILECOUNT - kSlots) / kStep);
    if (walk) {
        slide_in_walk(window, *walk);
        return;
    }
    std::copy(&MAIN.THING[kStep + 1], &MAIN.THING[kSlots + 1], &MAIN.THING[1]);
    for (MENUMAKE.TEMP = kSlots - kStep + 1; MENUMAKE.TEMP <= kSlots; ++MENUMAKE.TEMP) {
        if (at_end(MAIN.INFILE)) {
            MAIN.MORE = false;
            MAIN.LIMIT = MENUMAKE.TEMP - 1;
            drop_read_errors();
            MENUBAR();
            discard_waiting_keys();
            return;
        }
        read_line(MAIN.INFILE, MAIN.THING[MENUMAKE.TEMP], viewer::kLineCells);
        if (MENUMAKE.TEMP == kStep) note_window_start(window + 1, tell(MAIN.INFILE));
    }
    MAIN.MORE = true;
    drop_read_errors();
    discard_waiting_keys();
}

}  // namespace

void GETFIRST() {
    WAIT();
    show_before_work();  // the loading message, while the reading lasts
    MAIN.LIMIT = kOpenEnd;
    MAIN.LESS = false;
    MAIN.DC = 0;
    rewind_chapter();
    line_window.positions.restart();
    while (!at_end(MAIN.INFILE)) {
        ++MAIN.DC;
        read_line(MAIN.INFILE, MAIN.THING[MAIN.DC], viewer::kLineCells);
        if (MAIN.DC == 24 && MAIN.FIRSTTIME) FIRSTDISPLAY();
        if (MAIN.DC == kStep) note_window_start(1, tell(MAIN.INFILE));
        if (MAIN.DC > kSlots - 1) {
            // Slot 400 is filled; whether more lines follow is found out by the next slide.
            MAIN.MORE = true;
            MAIN.FILECOUNT = MAIN.DC;
            drop_read_errors();
            MENUBAR();
            return;
        }
    }
    MAIN.LIMIT = MAIN.FILECOUNT = MAIN.DC;
    MAIN.MORE = false;
    drop_read_errors();
    MENUBAR();
}

void FIRSTDISPLAY() {
    music::SOUNDUP();
    MAIN.FIRSTTIME = false;
    WINDOW(1, 1, 80, 24);
    TEXTCOLOR(MENUMAKE.MAINTEXT);
    TEXTBACKGROUND(MENUMAKE.MAINBACK);
    CLRSCR();
    for (MAIN.DC = 1; MAIN.DC <= 23; ++MAIN.DC) put_slot(MAIN.DC);
    put_last_slot(MAIN.DC);
    show_screen();  // the rest of the window may take long to read
}

void show_first_picture(std::shared_ptr<const text::ArtCanvas> so_far) {
    line_window.art = std::move(so_far);
    WAIT();
    show_before_work();  // the loading message first, as GETFIRST shows it
    MAIN.LESS = false;   // the slots are the picture's first rows
    FIRSTDISPLAY();
}

void GETMORE() { slide_forward(nullptr); }

// Slot kSlots holds line FILECOUNT once the window has slid off the chapter's first line.
int64_t line_of_slot(int64_t k) { return MAIN.LESS ? MAIN.FILECOUNT - kSlots + k : k; }

namespace {

// After the End walk's first slide, which has shown the loading message and read the
// keys typed so far: a long rest of the chapter is counted by several threads at once,
// and the walk jumps over all its whole slides but the last, which it makes itself, as it
// would have. The window starts passed over are found from the count when a backward
// slide wants one. A read that fails or comes up short leaves the walk to one thread, so
// it meets the fault where it always did.
void count_on_in_threads(EndWalk& walk) {
    const LineIndexPlan& plan = line_index_plan();
    if (plan.threads < 2 || !MAIN.INFILE.reader || MAIN.INFILE.finished) return;
    const uint64_t at = tell(MAIN.INFILE);
    const uint64_t size = MAIN.INFILE.reader->size();
    if (size <= at || size - at < plan.min_bytes) return;
    LineIndex index;
    if (!count_line_ends(*MAIN.INFILE.reader, at, plan, index)) return;
    index.lines_before = MAIN.FILECOUNT;
    const int64_t whole = index.ends() / kStep - 1;
    if (whole < 1) return;
    if (!seek_after_line_end(MAIN.INFILE, index, whole * kStep)) {
        // Back where the walk stood, to go on alone.
        if (!seek_chapter(at)) close(MAIN.INFILE);
        return;
    }
    MAIN.FILECOUNT += whole * kStep;
    walk.slides += whole;
    line_window.positions.take_count(std::move(index));
}

}  // namespace

void walk_to_end() {
    EndWalk walk;
    // Up to the first slot past kSlideForwardAfter no slot needs a visit of its own, so
    // DC goes there at once.
    while (MAIN.DC < MAIN.LIMIT) {
        MAIN.DC = std::min(MAIN.LIMIT, std::max<int64_t>(MAIN.DC + 1, kSlideForwardAfter + 1));
        if (MAIN.DC > kSlideForwardAfter) {
            slide_forward(&walk);
            if (walk.slides == 1 && MAIN.MORE) count_on_in_threads(walk);
        }
    }
}

void walk_to_text(const TextFilter& filter) {
    EndWalk walk;
    walk.filter = &filter;
    for (;;) {
        slide_forward(&walk);
        if (!MAIN.MORE || (walk.found_slot > 0 && !walk.fill_next)) break;
        MAIN.DC = kSlideForwardAfter + 1;  // each slide takes DC back by kStep, as the search's own would
    }
    if (walk.found_slot > 0) MAIN.DC = walk.found_slot;
}

void GETLESS() {
    if (!MAIN.LESS) return;
    MAIN.MORE = true;
    MAIN.FILECOUNT -= kSlots;
    if (MAIN.FILECOUNT > kStep) {
        MAIN.REDUCE = kStep;
        MAIN.LESS = true;
    } else {
        MAIN.REDUCE = MAIN.FILECOUNT;
        MAIN.LESS = false;
    }
    MAIN.FILECOUNT -= MAIN.REDUCE;
    // The loading message, while the reading lasts. From a window start it knows, the slide
    // reads a window and at most a block of the index: that lasts only if the disk must be
    // waited for, so the message is shown only then.
    const WaitShowsLoading loading(line_window.positions.near(MAIN.FILECOUNT));
    position_after(MAIN.FILECOUNT);
    const size_t window = static_cast<size_t>(MAIN.FILECOUNT / kStep);
    // The window held these lines before, but the file may have been cut since: the end
    // is tested, and a window that comes up short is replaced by the chapter's last.
    int64_t read = 0;
    for (MENUMAKE.TEMP = 1; MENUMAKE.TEMP <= kSlots && !at_end(MAIN.INFILE); ++MENUMAKE.TEMP) {
        read_line(MAIN.INFILE, MAIN.THING[MENUMAKE.TEMP], viewer::kLineCells);
        read = MENUMAKE.TEMP;
        if (MENUMAKE.TEMP == kStep && MAIN.FILECOUNT % kStep == 0) note_window_start(window + 1, tell(MAIN.INFILE));
    }
    MAIN.FILECOUNT += kSlots;
    MAIN.DC += MAIN.REDUCE;
    drop_read_errors();
    if (read == kSlots) {
        MAIN.LIMIT = kOpenEnd;
    } else {
        load_last_window();
        // The viewer repainted before this slide, from lines that are no longer there.
        DOSOMETHING();
    }
    discard_waiting_keys_unseen();
}

}  // namespace viewer
