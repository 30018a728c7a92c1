// The one door between the program and the machine: the screen is shown, keys come in,
// time passes, tones sound, files open and the printer takes bytes only through Device.
// A terminal version and a headless test version stand side by side behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One cell of the 80x25 text screen: a character and a DOS attribute (bits 0-3 text
// colour, bits 4-6 background, bit 7 blink). The character is a code page 437 code
// (0-255), or a character of any script, a grapheme of several code points, or the right
// half of a wide character (the codes of platform/unicode.h). Four bytes, compared whole.
struct Cell {
    uint32_t ch : 24;
    uint32_t attr : 8;
    bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 4);

constexpr int kScreenW = 80;
constexpr int kScreenH = 25;

struct Screen {
    Cell cells[kScreenH][kScreenW];
    int cursor_x;  // 0-based screen column of the cursor
    int cursor_y;  // 0-based screen row of the cursor
    bool bell;     // code 7 was written since the last presentation: ring once with it
    // Attribute bit 7 gives a bright background instead of blink, as on a console with
    // blinking turned off (the iCE colours of ANSI art).
    bool bright_backgrounds;
};

// A key as the keyboard delivers it: a plain key is its character code (ch != 0);
// an extended key has ch == 0 and its PC scan code in scan. A character typed that code
// page 437 has no code for has ch == key::NOT_CP437 and the character in u.
struct Key {
    uint8_t ch;
    uint8_t scan;
    char32_t u = 0;
    bool operator==(const Key&) const = default;
};
// The marks a device puts around text the reader pasted (the characters between them):
// no key of the PC's, they are taken by the console's key buffer and never read as keys.
constexpr Key kPasteBegin{0, 250}, kPasteEnd{0, 251};

// A file opened for reading.
class Reader {
public:
    virtual ~Reader() = default;
    // Reads up to n bytes; returns the count, 0 at the end, -1 on a read error.
    virtual long read(char* buf, size_t n) = 0;
    // Positions the next read at a byte offset from the start; false on failure.
    virtual bool seek(uint64_t offset) = 0;
    // Reads up to n bytes at a byte offset, leaving the position of read alone; threads may
    // call it at once, while no read or seek runs. Returns as read does, or kNoReadAt when
    // this reader reads only in order.
    virtual long read_at(uint64_t offset, char* buf, size_t n) {
        (void)offset, (void)buf, (void)n;
        return kNoReadAt;
    }
    // Reads as read does, but only what is already in memory: kWouldWait, reading nothing,
    // when the bytes must first come from the disk or this reader cannot tell.
    virtual long read_if_ready(char* buf, size_t n) {
        (void)buf, (void)n;
        return kWouldWait;
    }
    // The file's size in bytes, 0 when not known.
    virtual uint64_t size() { return 0; }
    static constexpr long kNoReadAt = -2;
    static constexpr long kWouldWait = -3;
};

// The printer: one job per print. Messages are the reader-facing reason of a failure;
// an empty string means success.
class Printer {
public:
    virtual ~Printer() = default;
    virtual std::string begin_job() = 0;
    virtual void write(const char* bytes, size_t n) = 0;
    // Ends the job; success only when the printer has accepted the job.
    virtual std::string finish_job() = 0;
};

class Device {
public:
    virtual ~Device() = default;

    // Shows the screen model, and rings the bell once when screen.bell is set. Called when
    // the program waits, and during long work (see the console).
    virtual void present(const Screen& screen) = 0;

    // Appends the keys that have arrived to out. timeout_ms 0 polls without waiting,
    // -1 waits until at least one key arrives. Returns true when out grew.
    virtual bool poll_keys(std::vector<Key>& out, int timeout_ms) = 0;

    // Milliseconds on a monotonic clock.
    virtual uint64_t now_ms() = 0;
    // The same clock read cheaply, up to a few milliseconds behind: for the console's test,
    // at each of its calls, of how long a changed screen has waited to be shown.
    virtual uint64_t coarse_now_ms() { return now_ms(); }
    // Waits ms milliseconds without using the processor.
    virtual void sleep_ms(unsigned ms) = 0;

    // A square-wave tone of hz hertz until changed; 0 is silence.
    virtual void tone(unsigned hz) = 0;

    // Opens a regular file of the current directory by name, ignoring letter case
    // (an exact-case match wins). On failure returns null and sets error non-zero.
    virtual std::unique_ptr<Reader> open_file(const std::string& name, int& error) = 0;

    virtual Printer& printer() = 0;

    // Ends the program with an exit code, the terminal restored first; text, if any,
    // is then written to standard output.
    [[noreturn]] virtual void end_program(int code, const std::string& text) = 0;
};

// The device in use; set once at start (or by a test).
Device& device();
void set_device(Device* d);

}  // namespace platform
