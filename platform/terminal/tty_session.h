// The terminal session: the program's modes taken and given back, the bytes that leave
// the program's screen, the break, fatal, resize and stop signals, suspend and resume.
// The only owner of what the signal handlers touch.
#pragma once

#include <string>

namespace platform {

class TtySession {
public:
    // Takes the terminal: standard input and output must be one; handlers in place, ncurses
    // set up on it, raw input. False, with a one-line reason, when that cannot be done.
    bool open(std::string& reason);
    // The locale's character set is UTF-8.
    bool utf8() const { return utf8_; }

    // Readable when a signal has left news; take_news() reads it without waiting.
    int news_fd() const;
    struct News {
        bool resized = false;  // the window changed size
        bool resumed = false;  // the program went on after a stop from outside
    };
    News take_news();
    // The terminal's input, to be read in a blocking read while waiting for a key; -1 when
    // there is none. A signal's handler points it at /dev/null, so such a read returns 0 at
    // once however close before it the signal came. After a read of 0, take_key_fd_back()
    // points it at the terminal again and says whether it had been pointed away (news, not
    // a hang-up).
    int key_fd() const;
    bool take_key_fd_back();

    // The first drawing enters the program's screen; until then the terminal shows what it showed.
    void enter_screen();
    bool shown() const { return shown_; }

    // After a resize or a stop: ncurses takes the window's size, and, once the program's
    // screen is shown, the terminal's modes and screen again.
    void fit_window();
    void retake_screen();
    // Taking the terminal again after a stop.
    void resume();
    // keypad-transmit mode again, which endwin left.
    void keypad_transmit();

    // The terminal as it was found; a signal from here on only exits.
    void give_back();
    // Gives the terminal back and stops; returns once the program goes on.
    void stop();

private:
    void ask_input_modes();  // the wheel as arrows, pasted text between marks

    bool utf8_ = false;   // the locale's character set is UTF-8
    bool shown_ = false;  // the program's screen has been entered
};

}  // namespace platform
