// The terminal device: ncursesw takes the terminal (modes, the program's screen, keypad
// transmit) and gives its terminfo strings, the screen writer sends the cell model's
// changes with them; keys are read from standard input and decoded here; resize, suspend
// and the break signals; the terminal given back as it was found however the program ends.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncurses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/key_decoder.h"
#include "platform/printer/cups_printer.h"
#include "platform/sound/alsa_speaker.h"
#include "platform/terminal/screen_writer.h"
#include "platform/terminal/terminal_device.h"

namespace platform {

namespace {

// ---- What the signal handlers may touch: plain data, set up before they can run ----

// Set while the terminal is in the program's modes (raw input, perhaps the alternate screen).
volatile sig_atomic_t g_active = 0;
termios g_shell_in, g_shell_out;  // the modes found at start
bool g_same_tty = true;           // standard input and output are one terminal
// What leaves the program's screen: cursor to the last row, colours and attributes off,
// cursor normal, keypad local, back to the normal screen. Empty until the first drawing.
char g_restore[512];
volatile size_t g_restore_len = 0;
int g_pipe[2] = {-1, -1};  // signal handlers tell the program loop through this
struct sigaction g_old_fatal[NSIG];

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Async-signal-safe: only write and tcsetattr.
void restore_from_signal() {
    if (!g_active) return;
    g_active = 0;
    write_all(STDOUT_FILENO, g_restore, g_restore_len);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &g_shell_in);
    if (!g_same_tty) tcsetattr(STDOUT_FILENO, TCSADRAIN, &g_shell_out);
}

void on_break_signal(int) {
    restore_from_signal();
    _exit(255);
}

void on_fatal_signal(int sig) {
    restore_from_signal();
    // The signal is blocked while its handler runs: raised again under the old action, it
    // takes effect (a core dump, a sanitizer's report) as soon as this returns.
    sigaction(sig, &g_old_fatal[sig], nullptr);
    raise(sig);
}

// Set with every message in the pipe, so the program loop reads the pipe only when there
// is news in it.
volatile sig_atomic_t g_news = 0;

void tell_loop(char c) {
    int saved = errno;
    g_news = 1;
    if (g_pipe[1] >= 0) {
        ssize_t r = write(g_pipe[1], &c, 1);
        (void)r;  // a full pipe already holds the news
    }
    errno = saved;
}

void on_winch(int) { tell_loop('W'); }

void on_tstp(int);

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

// A stop from outside (kill -TSTP): give the terminal back, stop, and on continuing have the
// program loop take the terminal again. Ctrl+Z comes here too, after the loop gave it back.
void on_tstp(int) {
    int saved = errno;
    bool was_active = g_active;
    restore_from_signal();
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stopped here until SIGCONT
    install(SIGTSTP, on_tstp, SA_RESTART);
    if (was_active) tell_loop('C');
    errno = saved;
}

// ---- Colours ----

// DOS colour order (blue, green, cyan, red, ...) to the terminal's (red, green, yellow, blue, ...).
constexpr short kDosToAnsi[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};


uint64_t monotonic_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint64_t monotonic_ms() { return monotonic_us() / 1000u; }

// A terminfo string without its padding marks ($<5>), which only real teletypes need.
void append_cap(std::string& s, const char* cap) {
    if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return;
    for (const char* p = cap; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        s += *p;
    }
}

void append_named_cap(std::string& s, const char* name) { append_cap(s, tigetstr(name)); }

const char kNotice[] = "Please make the terminal at least 80x25";

class TerminalDevice : public Device {
public:
    bool open(std::string& reason);

    void present(const Screen& screen) override;
    bool poll_keys(std::vector<Key>& out, int timeout_ms) override;
    uint64_t now_ms() override { return monotonic_ms(); }
    void sleep_ms(unsigned ms) override;
    void tone(unsigned hz) override {
        if (speaker_) speaker_->tone(hz);
    }
    std::unique_ptr<Reader> open_file(const std::string& name, int& error) override {
        return open_in_directory(".", name, error);
    }
    Printer& printer() override { return *printer_; }
    [[noreturn]] void end_program(int code, const std::string& text) override;

private:
    SCREEN* scr_ = nullptr;
    KeyDecoder decoder_;
    std::deque<Key> keys_;  // decoded, not yet handed out
    std::unique_ptr<Speaker> speaker_;
    std::unique_ptr<Printer> printer_;

    wchar_t glyph_[256];  // what each code shows as
    Pen pens_[256];       // how each attribute byte is drawn
    ScreenWriter writer_;

    bool shown_ = false;       // the program's screen has been entered
    bool have_model_ = false;  // model_ holds the last screen asked for
    Screen model_{};
    bool notice_shown_ = false;

    static constexpr uint64_t kChainUs = 2000;
    uint64_t delay_due_ = 0;  // when the last delay was due to end

    void set_up_colours();
    void set_up_glyphs(bool utf8);
    void build_restore();
    void enter_screen();
    void draw();
    bool too_small() const { return LINES < kScreenH || COLS < kScreenW; }

    void service_signals();
    void after_resize();
    void resume();
    void read_input(bool readable = false);
    void take(const std::vector<KeyEvent>& events);
    int wait(int64_t timeout_us);
    void give_back_terminal();
    [[noreturn]] void break_now();
    void suspend();
};

bool TerminalDevice::open(std::string& reason) {
    if (!isatty(STDIN_FILENO)) {
        reason = "standard input is not a terminal";
        return false;
    }
    if (!isatty(STDOUT_FILENO)) {
        reason = "standard output is not a terminal";
        return false;
    }
    if (tcgetattr(STDIN_FILENO, &g_shell_in) != 0 || tcgetattr(STDOUT_FILENO, &g_shell_out) != 0) {
        reason = std::string("cannot read the terminal modes: ") + std::strerror(errno);
        return false;
    }
    {
        const char* a = ttyname(STDIN_FILENO);
        std::string in = a ? a : "";
        const char* b = ttyname(STDOUT_FILENO);
        g_same_tty = in == (b ? b : "");
    }
    if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        reason = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }

    // Handlers first: ncurses leaves alone the signals that already have one.
    for (int sig : kBreakSignals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (old.sa_handler != SIG_IGN || sig == SIGTERM) install(sig, on_break_signal, 0);
    }
    for (int sig : kFatalSignals) {
        struct sigaction sa {};
        sa.sa_handler = on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &g_old_fatal[sig]);
    }
    install(SIGWINCH, on_winch, SA_RESTART);
    {
        struct sigaction old {};
        sigaction(SIGTSTP, nullptr, &old);
        if (old.sa_handler != SIG_IGN) install(SIGTSTP, on_tstp, SA_RESTART);
    }

    std::setlocale(LC_ALL, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    decoder_ = KeyDecoder(utf8);

    use_tioctl(TRUE);  // the window's size from the terminal, not from stale LINES/COLUMNS
    scr_ = newterm(nullptr, stdout, stdin);
    if (scr_ == nullptr) {
        const char* term = std::getenv("TERM");
        reason = std::string("cannot drive this terminal (TERM=") + (term ? term : "") + ")";
        return false;
    }
    const char* cup = tigetstr("cup");
    if (cup == nullptr || cup == reinterpret_cast<const char*>(-1)) {
        const char* term = std::getenv("TERM");
        reason = std::string("this terminal cannot place the cursor (TERM=") + (term ? term : "") + ")";
        tcsetattr(STDIN_FILENO, TCSADRAIN, &g_shell_in);
        return false;
    }
    g_active = 1;  // from here on the modes are the program's: every way out restores them
    set_escdelay(25);
    raw();
    noecho();
    nonl();
    typeahead(-1);  // an update cut short by waiting input would leave the screen stale

    // Raw input as the key decoder wants it: every byte as typed, no flow control, no signals
    // from keys (Ctrl+C, Ctrl+Z, Ctrl+\ and Ctrl+S arrive as bytes).
    termios t;
    if (tcgetattr(STDIN_FILENO, &t) == 0) {
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSADRAIN, &t);
    }
    def_prog_mode();

    set_up_colours();
    set_up_glyphs(utf8);
    {
        TerminalCaps caps;
        auto cap = [](const char* name) {
            std::string v;
            append_named_cap(v, name);
            return v;
        };
        caps.cup = cap("cup");
        caps.home = cap("home");
        caps.clear = cap("clear");
        caps.el = cap("el");
        caps.sgr0 = cap("sgr0");
        caps.op = cap("op");
        caps.bold = cap("bold");
        caps.blink = cap("blink");
        caps.rev = cap("rev");
        caps.setaf = cap("setaf");
        caps.setab = cap("setab");
        caps.dl = cap("dl");
        caps.il = cap("il");
        caps.dl1 = cap("dl1");
        caps.il1 = cap("il1");
        caps.rmam = cap("rmam");
        caps.smam = cap("smam");
        caps.bce = tigetflag("bce") > 0;
        caps.utf8 = utf8;
        writer_.set_up(caps, pens_, glyph_);
    }

    speaker_ = open_alsa_speaker();
    printer_ = make_cups_printer();
    return true;
}

void TerminalDevice::set_up_colours() {
    enum { MONO, EIGHT, SIXTEEN } scheme = MONO;
    if (has_colors() && start_color() == OK) scheme = COLORS >= 16 ? SIXTEEN : EIGHT;
    for (int a = 0; a < 256; ++a) {
        const int fg = a & 15, bg = (a >> 4) & 7;
        Pen& p = pens_[a];
        p.blink = (a & 0x80) != 0;
        if (scheme == SIXTEEN) {
            p.fg = static_cast<short>(kDosToAnsi[fg & 7] + (fg & 8));
            p.bg = kDosToAnsi[bg];
        } else if (scheme == EIGHT) {
            // Light grey on black is the terminal's own default colours, which lets
            // terminals without background-colour erase (screen) clear such rows cheaply.
            if (bg != 0 || (fg & 7) != 7) {
                p.fg = kDosToAnsi[fg & 7];
                p.bg = kDosToAnsi[bg];
            }
            p.bold = (fg & 8) != 0;
        } else {
            p.rev = bg != 0;
            p.bold = (fg & 8) != 0;
        }
    }
}

void TerminalDevice::set_up_glyphs(bool utf8) {
    for (int c = 0; c < 256; ++c) {
        char32_t u = cp437_to_unicode(static_cast<uint8_t>(c));
        // A glyph the terminal cannot show in one cell would shift the rest of the row.
        if (utf8 && wcwidth(static_cast<wchar_t>(u)) == 1)
            glyph_[c] = static_cast<wchar_t>(u);
        else
            glyph_[c] = static_cast<wchar_t>(cp437_to_ascii(static_cast<uint8_t>(c)));
    }
}

void TerminalDevice::build_restore() {
    std::string s;
    const char* cup = tigetstr("cup");
    if (cup && cup != reinterpret_cast<const char*>(-1)) append_cap(s, tiparm(cup, LINES - 1, 0));
    append_named_cap(s, "op");
    append_named_cap(s, "sgr0");
    append_named_cap(s, "cnorm");
    append_named_cap(s, "rmkx");
    append_named_cap(s, "rmcup");
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    size_t n = std::min(s.size(), sizeof g_restore);
    std::memcpy(g_restore, s.data(), n);
    g_restore_len = n;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The first drawing enters the program's screen; until then the terminal shows what it showed.
void TerminalDevice::enter_screen() {
    shown_ = true;
    keypad(stdscr, TRUE);  // only sends keypad-transmit mode: keys are decoded here
    curs_set(1);
    build_restore();
}

void TerminalDevice::present(const Screen& screen) {
    model_ = screen;
    have_model_ = true;
    if (!shown_) enter_screen();
    service_signals();  // a resize shows this screen at the new size
    draw();
}

void TerminalDevice::draw() {
    if (too_small()) {
        if (notice_shown_) return;
        std::string notice;
        append_named_cap(notice, "sgr0");
        append_named_cap(notice, "op");
        append_named_cap(notice, "clear");
        notice.append(kNotice, std::min<size_t>(sizeof kNotice - 1, static_cast<size_t>(COLS)));
        write_all(STDOUT_FILENO, notice.data(), notice.size());
        notice_shown_ = true;
        writer_.forget();
        writer_.attributes_reset();
        return;
    }
    notice_shown_ = false;
    // One write for the whole update: the terminal (and whoever reads it) is woken once.
    const std::string bytes = writer_.update(model_, COLS, LINES);
    write_all(STDOUT_FILENO, bytes.data(), bytes.size());
}

void TerminalDevice::service_signals() {
    if (!g_news) return;
    g_news = 0;  // cleared before the pipe is read, so news that comes meanwhile is not lost
    char buf[64];
    bool resized = false, resumed = false;
    for (;;) {
        ssize_t n = read(g_pipe[0], buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == 'W') resized = true;
            if (buf[i] == 'C') resumed = true;
        }
    }
    if (resumed) resume();
    if (resized || resumed) after_resize();
    if (resumed && shown_) keypad(stdscr, TRUE);  // endwin left keypad-transmit mode
}

void TerminalDevice::after_resize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    // What was shown may be clipped or moved: everything is sent again.
    writer_.forget();
    writer_.attributes_reset();
    notice_shown_ = false;
    if (!shown_) return;
    build_restore();
    // An update of ncurses' own (blank) screen takes the terminal back after a stop:
    // program modes and the program's screen.
    werase(stdscr);
    clearok(curscr, TRUE);
    wrefresh(stdscr);
    if (have_model_) draw();
}

// Taking the terminal again after a stop: ncurses re-enters its modes and screen on the
// next update after endwin.
void TerminalDevice::resume() {
    if (shown_) {
        if (!isendwin()) endwin();  // a stop from outside gave the terminal back behind ncurses
        writer_.forget();
    } else {
        reset_prog_mode();
    }
    g_active = 1;
}

void TerminalDevice::give_back_terminal() {
    if (!g_active) return;
    g_active = 0;  // a signal from here on only exits
    if (shown_) {
        // ncurses does not know the colours the screen writer left in force.
        std::string normal;
        append_named_cap(normal, "sgr0");
        append_named_cap(normal, "op");
        write_all(STDOUT_FILENO, normal.data(), normal.size());
        endwin();
    }
    tcsetattr(STDIN_FILENO, TCSADRAIN, &g_shell_in);
    if (!g_same_tty) tcsetattr(STDOUT_FILENO, TCSADRAIN, &g_shell_out);
}

void TerminalDevice::break_now() {
    if (speaker_) speaker_->shutdown();
    give_back_terminal();
    _exit(255);
}

void TerminalDevice::suspend() {
    give_back_terminal();
    raise(SIGTSTP);  // the handler stops the program; it goes on here after SIGCONT
    resume();
    after_resize();
    if (shown_) keypad(stdscr, TRUE);  // endwin left keypad-transmit mode
}

void TerminalDevice::take(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& e : events) {
        switch (e.kind) {
            case KeyEvent::KEY: keys_.push_back(e.key); break;
            case KeyEvent::BREAK: break_now();
            case KeyEvent::SUSPEND: suspend(); break;
        }
    }
}

// Reads what the terminal has sent, without waiting.
void TerminalDevice::read_input(bool readable) {
    std::vector<KeyEvent> events;
    uint8_t buf[4096];
    for (int rounds = 0; rounds < 64; ++rounds) {
        if (!readable) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) break;
            if (!(p.revents & POLLIN)) break_now();  // hung up: nobody is left to read to
        }
        readable = false;
        // Polled readable, so this read returns at once; standard input itself stays
        // blocking, as the shell expects to find it after us.
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n == 0) break_now();
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break_now();
        }
        decoder_.feed(buf, static_cast<size_t>(n), monotonic_ms(), events);
        take(events);
        events.clear();
        if (static_cast<size_t>(n) < sizeof buf) break;  // a short read took all there was
    }
    decoder_.tick(monotonic_ms(), events);
    take(events);
}

// Sleeps until input, a signal's news or timeout_us (-1: no limit), no longer than the
// decoder's Esc timer; then handles what came. Returns the poll result.
int TerminalDevice::wait(int64_t timeout_us) {
    uint64_t dl = decoder_.deadline();
    if (dl != UINT64_MAX) {
        uint64_t now = monotonic_ms();
        int64_t until = dl > now ? static_cast<int64_t>(dl - now) * 1000 : 0;
        if (timeout_us < 0 || until < timeout_us) timeout_us = until;
    }
    pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
    timespec ts{static_cast<time_t>(timeout_us / 1000000), static_cast<long>(timeout_us % 1000000) * 1000};
    int r = ppoll(p, 2, timeout_us < 0 ? nullptr : &ts, nullptr);
    service_signals();
    if (r > 0 && p[0].revents != 0) {
        read_input((p[0].revents & POLLIN) != 0);
    } else {
        std::vector<KeyEvent> events;
        decoder_.tick(monotonic_ms(), events);  // a lone Esc's time may be up
        take(events);
    }
    return r;
}

bool TerminalDevice::poll_keys(std::vector<Key>& out, int timeout_ms) {
    service_signals();
    // A wait needs no look of its own first: the poll it sleeps in returns at once when
    // input is already there.
    if (timeout_ms == 0) read_input();
    const uint64_t start = monotonic_ms();
    while (keys_.empty()) {
        if (timeout_ms == 0) return false;
        int left = -1;
        if (timeout_ms > 0) {
            uint64_t now = monotonic_ms();
            if (now >= start + static_cast<uint64_t>(timeout_ms)) return false;
            left = static_cast<int>(start + static_cast<uint64_t>(timeout_ms) - now);
        }
        wait(left < 0 ? -1 : static_cast<int64_t>(left) * 1000);
    }
    out.insert(out.end(), keys_.begin(), keys_.end());
    keys_.clear();
    return true;
}

// Sleeps, yet keeps reading the keyboard: keys get their true arrival times (an Esc stays
// an Esc), and the break ends the program at once.
void TerminalDevice::sleep_ms(unsigned ms) {
    const uint64_t now = monotonic_us();
    // Delays that follow one another closely keep their pace: each counts from where the
    // one before was due to end, so the little work between them (a repaint, a key test)
    // does not add up over a sound cue or an autoscroll.
    const uint64_t from = (now >= delay_due_ && now - delay_due_ < kChainUs) ? delay_due_ : now;
    delay_due_ = from + static_cast<uint64_t>(ms) * 1000u;
    service_signals();
    for (;;) {
        uint64_t t = monotonic_us();
        if (t >= delay_due_) return;
        wait(static_cast<int64_t>(delay_due_ - t));
    }
}

void TerminalDevice::end_program(int code, const std::string& text) {
    if (speaker_) speaker_->shutdown();
    give_back_terminal();
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    _exit(code);  // the sound thread may still be ending: no destructors may run under it
}

}  // namespace

std::unique_ptr<Device> open_terminal_device(std::string& reason) {
    auto dev = std::make_unique<TerminalDevice>();
    if (!dev->open(reason)) return nullptr;
    return dev;
}

}  // namespace platform
