// The end-to-end harness: the built program runs in a pseudo-terminal whose output libvterm
// turns back into a screen; tests type keys, resize, signal, and read rows, glyphs, DOS
// colours and the terminal's modes.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace e2e {

struct RunOptions {
    std::string dir = ".";  // the program's current directory
    std::string term = "xterm-256color";
    std::string lang = "C.UTF-8";
    int rows = 25;
    int cols = 80;
    std::vector<std::string> env;  // more NAME=value settings
    std::string binary = QUORVANE_BINARY;
    std::vector<std::string> args;   // arguments after the program's name
    bool nonblocking_input = false;  // standard input left non-blocking, as some launchers leave it
};

class PtyTerminal {
public:
    explicit PtyTerminal(const RunOptions& options = {});
    ~PtyTerminal();  // a program still running is killed
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Reads output until there has been none for quiet_ms, or max_ms have passed.
    void settle(int quiet_ms = 50, int max_ms = 5000);
    // Reads output until pred holds; false if it still does not after max_ms.
    bool wait_until(const std::function<bool()>& pred, int max_ms = 5000);
    // Waits until 1-based row shows text somewhere in it.
    bool wait_for_text(int row, const std::string& text, int max_ms = 5000);
    // Waits until text stands anywhere on the screen.
    bool wait_for_screen_text(const std::string& text, int max_ms = 5000);

    // Keys as the terminal sends them (following the program's keypad modes), then settle.
    void key(VTermKey k, VTermModifier mod = VTERM_MOD_NONE);
    void type(const std::string& utf8_text);  // each character typed on its own
    void send(const std::string& bytes);      // raw bytes, as if typed at once

    // 1-based rows and columns. Text is UTF-8 with trailing blanks removed.
    std::string row(int row) const;
    std::string screen_text() const;         // every row, for failure messages
    uint32_t glyph(int col, int row) const;  // code point; an erased cell is a blank
    // DOS colour numbers; the terminal's default colours count as light grey on black.
    int fg(int col, int row) const;
    int bg(int col, int row) const;
    bool blink(int col, int row) const;
    // The cell's colours as red, green and blue (0xRRGGBB), a palette colour or a default
    // one by libvterm's own palette; and whether the program sent each as red, green and
    // blue itself.
    struct Rgb {
        uint32_t fg, bg;
        bool fg_direct, bg_direct;
    };
    Rgb rgb(int col, int row) const;
    // The cell's text or background is in the terminal's own default colours (SGR 39, 49).
    bool default_colours(int col, int row) const;
    // The cell is blank in the terminal's default colours, as a terminal starts.
    bool untouched(int col, int row) const;
    // Finds the first cell showing code point u: {col, row}, 1-based; {0, 0} if none.
    std::pair<int, int> find(uint32_t u) const;
    // Finds the first cells showing the ASCII text: {col, row} of its start; {0, 0} if none.
    std::pair<int, int> find_text(const std::string& text) const;

    void resize(int rows, int cols);
    void signal(int sig);

    // Waits for the program to end: its exit code, or 128 + the signal that ended it;
    // nothing if it still runs after max_ms.
    std::optional<int> wait_exit(int max_ms = 5000);

    termios initial_modes() const { return initial_; }
    termios modes() const;  // the terminal's modes now
    bool alt_screen() const { return alt_screen_; }
    bool cursor_visible() const { return cursor_visible_; }
    std::pair<int, int> cursor() const;  // {col, row}, 1-based
    uint64_t bytes_read() const { return bytes_; }
    unsigned bells() const { return bells_; }  // times the program rang the bell
    // The wheel's alternate-scroll mode (DEC private mode 1007) as the program last set
    // it, and whether it ever asked for mouse reports.
    bool bracketed_paste() const;  // mode 2004 is on: pasted text comes between marks
    bool alternate_scroll() const;
    bool mouse_reports_asked() const;
    pid_t pid() const { return pid_; }

private:
    int master_ = -1;
    int slave_ = -1;  // kept open so the modes can be read after the program has gone
    pid_t pid_ = -1;
    std::optional<int> status_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    termios initial_{};
    bool alt_screen_ = false;
    bool cursor_visible_ = true;
    uint64_t bytes_ = 0;
    std::string output_;  // every byte the program wrote
    unsigned bells_ = 0;

    bool pump(int timeout_ms);  // true if output arrived
    void reap();
    VTermScreenCell cell(int col, int row) const;
    static int on_termprop(VTermProp prop, VTermValue* val, void* user);
    static int on_bell(void* user);
    static void on_output(const char* s, size_t len, void* user);
};

// True when the two sets of modes are the same in every field a program may change.
bool same_modes(const termios& a, const termios& b);

// The program run without a terminal: standard output on a pipe, standard input on a pipe
// or, with stdin_tty, on a pseudo-terminal.
struct PlainRun {
    int code;
    std::string out;
    std::string err;
};
// as_uid: when the tests run as root, the program runs as this user, to whom permissions
// apply; binary: the program to run, which that user must be able to reach.
PlainRun run_without_terminal(const std::string& dir, bool stdin_tty, const std::vector<std::string>& args = {},
                              unsigned as_uid = 0, const std::string& binary = QUORVANE_BINARY);

// A directory of its own for one test, removed afterwards.
using test_support::TempDir;

// The options that run the program in d, under the given terminal type.
RunOptions in_dir(const TempDir& d, const std::string& term = "xterm-256color");
// The options that run an interactive bash with job control in d, prompt "$ ", no history.
RunOptions shell_in_dir(const TempDir& d);

}  // namespace e2e
