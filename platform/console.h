// The 80x25 colour text console: current window, cursor, colours, writing with wrap and
// scroll, the keyboard buffer with extended keys, line input, speaker and delay.
// All console rules live here; the device shows the result when the program waits, and
// during long work a screen that has waited kPresentAfterMs to be shown.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.h"
#include "platform/keys.h"

namespace platform {

// A screen changed this long ago and not yet shown is shown at the next console call, so
// long work does not leave the terminal behind; shorter work stays unseen until the wait.
constexpr uint64_t kPresentAfterMs = 30;

// An empty buffer with room for n keys.
inline std::vector<Key> key_buffer(size_t n) {
    std::vector<Key> keys;
    keys.reserve(n);
    return keys;
}
constexpr size_t kPolledKeys = 64;
// The keys the keyboard buffer holds, as the PC's did; keys typed while it is full are lost.
constexpr size_t kKeyBufferKeys = 15;

// Marks a typed character CP437 has no code for in the key buffer.
constexpr char32_t kTypedChar = 0x1000000;

// The console's whole state, so that a test resets it with CRT = {}.
struct Crt {
    Screen screen;           // the cells as the program has drawn them
    int wx1, wy1, wx2, wy2;  // current window, 1-based screen coordinates, inclusive
    int cx, cy;              // cursor, 1-based screen coordinates
    uint8_t attr;            // current text attribute
    // Typed codes not yet read; an extended key is 0, scan code; a character CP437 has no
    // code for is kTypedChar with its code point.
    std::deque<char32_t> keys;
    size_t held_keys;   // keys whose first code is still in keys
    bool scan_next;     // keys begins with the scan code of an extended key half read
    bool pasting;       // between the marks of a paste
    size_t paste_room;  // characters a paste may still type: a line input's room, else 0
    // What a poll brought, kept so that reading keys allocates nothing; its room is taken
    // with the key buffer's, so that both lie on one page.
    std::vector<Key> polled = key_buffer(kPolledKeys);
    std::u32string last_line;  // the characters typed at the previous line input, for recall
    bool drawn;                // something has been drawn since the start
    bool changed;              // the screen differs from the one last presented
    uint64_t changed_at_ms;    // when it first differed
    int drawing_from_memory;   // DrawingFromMemory stretches open: their calls skip the clock
    uint64_t scrolls;          // rows windows scrolled up, less those a line input brought back
};
extern Crt CRT;

// A stretch of console calls that draw from memory and never wait on a file or a key (a
// repaint): the screen left unshown for long is shown once at its start, not looked for
// at every call in it.
class DrawingFromMemory {
public:
    DrawingFromMemory();
    ~DrawingFromMemory();
    DrawingFromMemory(const DrawingFromMemory&) = delete;
    DrawingFromMemory& operator=(const DrawingFromMemory&) = delete;
};

// Sets the start state: whole screen as window, light grey on black, cursor at 1,1.
// The screen's cells are left as they are (nothing is drawn before the program draws).
void console_start();

struct WindPos {
    uint8_t x;  // column, from 0
    uint8_t y;  // row, from 0
};

void WINDOW(int x1, int y1, int x2, int y2);
WindPos WINDMIN();
WindPos WINDMAX();
void CLRSCR();
void GOTOXY(int x, int y);
int where_x();
int WHEREY();
void TEXTCOLOR(int c);
void TEXTBACKGROUND(int c);

// Writing at the cursor in the current colours, with the control codes 7, 8, 10 and 13.
void write_text(uint8_t c);
void write_text(std::string_view s);
void write_line(std::string_view s = {});
// Writing a UTF-8 text at the cursor: plain bytes as write_text's, every other grapheme
// in one cell or, a wide character, in two; a character that shows nothing takes none, one
// that cannot be shown and a bad byte show as the substitute. Wrapping counts cells.
void write_utf8(std::string_view s);
// Places the first grapheme of a UTF-8 text at the cursor without moving it, as
// write_last_cell does (a wide one in the cursor's cell and the next).
void write_utf8_in_place(std::string_view s);
// Places a character at the cursor without moving it: the way to fill a window's
// bottom-right cell without scrolling the window.
void write_last_cell(uint8_t c);
// Places n code page 437 characters on the cursor's row from the cursor on as they stand,
// no code acted on and none past the window's right edge, each in its own attribute (in the
// current one when attrs is null); the cursor then goes to the start of the next row of the
// window, or of its last row, which never scrolls.
void write_cells(const uint8_t* chars, const uint8_t* attrs, int n);
// Attribute bit 7 is a bright background from now on (on), or blink again (off).
void set_bright_backgrounds(bool on);

uint8_t READKEY();
// The next key as the character typed: ASCII and control codes as READKEY gives them, a
// CP437 code as its Unicode character, a character CP437 has not as itself; 0 for an
// extended key, whose scan code READKEY then gives.
char32_t read_key_char();
bool KEYPRESSED();
// KEYPRESSED without showing the screen when no key is waiting: a key test amid a change
// of the screen that is not finished yet.
bool key_waiting();
// Reads one line from the keyboard with echo and editing, up to 126 characters, in
// UTF-8; Backspace takes off the last whole character, marks and all.
std::string read_typed_line();

// The keys typed and not yet read, taken out of the keyboard buffer, and put back in
// front of it: a prompt that waits for a key of its own keeps those typed before it.
std::deque<char32_t> take_typed_keys();
void put_back_keys(const std::deque<char32_t>& keys);

// Shows the screen now, as a wait would.
void show_screen();
// Work that makes no console call for long (reading a chapter, printing) is about to
// begin: a screen changed since it was last shown is shown now, so the terminal does not
// lag behind during it. Work that never begins shows nothing.
void show_before_work();

void SOUND(unsigned hz);
void NOSOUND();
void DELAY(unsigned ms);

}  // namespace platform
