// The terminal session: ncursesw takes the terminal (modes, the program's screen, keypad
// transmit) and the signal handlers give it back as it was found however the program ends.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncurses.h>

#include "platform/terminal/tty_session.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/terminal_bytes.h"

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
int g_pipe[2] = {-1, -1};      // signal handlers tell the program loop through this
bool g_quit_is_break = false;  // SIGQUIT ends the program, so Ctrl+\ may be left to the terminal
struct sigaction g_old_fatal[NSIG];
// Set with every message in the pipe, so the program loop reads the pipe only when there
// is news in it.
volatile sig_atomic_t g_news = 0;
// The descriptor the waits for a key read the terminal through, a duplicate of standard
// input, and /dev/null, which the handlers put in its place: a read that was about to
// begin, or that a signal restarts, then returns at once instead of sleeping on past news.
int g_key_fd = -1;
int g_null_fd = -1;

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Signals whose default does not end the program, or that cannot be caught.
constexpr int kHarmlessSignals[] = {SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGCHLD, SIGURG, SIGWINCH};

// Every other signal that would end the program (SIGUSR1, SIGALRM, SIGXCPU, SIGTRAP, the
// real-time ones ...): the C library's own real-time signals below SIGRTMIN are left alone.
bool ends_by_default(int sig) {
    for (int s : kBreakSignals)
        if (s == sig) return false;
    for (int s : kFatalSignals)
        if (s == sig) return false;
    for (int s : kHarmlessSignals)
        if (s == sig) return false;
    return sig < 32 || (sig >= SIGRTMIN && sig <= SIGRTMAX);
}
constexpr cc_t kCtrlBackslash = 0x1c;

// Alternate scroll (DEC private mode 1007): in the alternate screen the mouse wheel sends
// Up and Down, which scroll the chapter. No mouse reports are asked for, so the terminal's
// own selection keeps working. Only a terminal with an alternate screen is asked.
const char kWheelOn[] = "\x1b[?1007h";
const char kWheelOff[] = "\x1b[?1007l";
bool wheel_mode() { return has_cap("smcup"); }
// Bracketed paste (mode 2004): pasted text comes between two marks, so that it is told
// from typing and never taken for keys. Asked for with the program's screen, as the wheel.
const char kPasteMarksOn[] = "\x1b[?2004h";
const char kPasteMarksOff[] = "\x1b[?2004l";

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

// A crash, or any other signal that ends the program by default.
void on_fatal_signal(int sig) {
    restore_from_signal();
    // The signal is blocked while its handler runs: raised again under the old action, it
    // takes effect (a core dump, a sanitizer's report) as soon as this returns.
    sigaction(sig, &g_old_fatal[sig], nullptr);
    raise(sig);
}

void tell_loop(char c) {
    int saved = errno;
    g_news = 1;
    if (g_pipe[1] >= 0) {
        ssize_t r = write(g_pipe[1], &c, 1);
        (void)r;  // a full pipe already holds the news
    }
    if (g_key_fd >= 0 && g_null_fd >= 0) dup3(g_null_fd, g_key_fd, O_CLOEXEC);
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

void build_restore() {
    std::string s;
    const char* cup = tigetstr("cup");
    if (has_cap("cup")) append_cap(s, tiparm(cup, LINES - 1, 0));
    append_named_cap(s, "op");
    append_named_cap(s, "sgr0");
    append_named_cap(s, "cnorm");
    append_named_cap(s, "rmkx");
    if (wheel_mode()) s += kWheelOff, s += kPasteMarksOff;
    append_named_cap(s, "rmcup");
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    size_t n = std::min(s.size(), sizeof g_restore);
    std::memcpy(g_restore, s.data(), n);
    g_restore_len = n;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

bool TtySession::open(std::string& reason) {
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
    // Without them the waits sleep in a poll of standard input and the news instead.
    g_null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (g_null_fd >= 0) g_key_fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);

    // Handlers first: ncurses leaves alone the signals that already have one.
    for (int sig : kBreakSignals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (old.sa_handler != SIG_IGN || sig == SIGTERM) {
            install(sig, on_break_signal, 0);
            if (sig == SIGQUIT) g_quit_is_break = true;
        }
    }
    for (int sig : kFatalSignals) {
        struct sigaction sa {};
        sa.sa_handler = on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &g_old_fatal[sig]);
    }
    // The others give the terminal back and end as they would have; one that was ignored
    // or handled before us is left as it was.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old {};
        if (!ends_by_default(sig) || sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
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
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    use_tioctl(TRUE);  // the window's size from the terminal, not from stale LINES/COLUMNS
    // From here on the modes are the program's and every way out restores them: newterm
    // itself already turns echo and the line-end mapping off.
    g_active = 1;
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        const char* term = std::getenv("TERM");
        reason = std::string("cannot drive this terminal (TERM=") + (term ? term : "") + ")";
        restore_from_signal();
        return false;
    }
    if (!has_cap("cup")) {
        const char* term = std::getenv("TERM");
        reason = std::string("this terminal cannot place the cursor (TERM=") + (term ? term : "") + ")";
        restore_from_signal();
        return false;
    }
    set_escdelay(25);
    raw();
    noecho();
    nonl();
    typeahead(-1);  // an update cut short by waiting input would leave the screen stale

    // Raw input as the key decoder wants it: every byte as typed, no flow control (Ctrl+C,
    // Ctrl+Z and Ctrl+S arrive as bytes). Only Ctrl+\ is left to the terminal, which turns
    // it into SIGQUIT: the break then ends the program at once, whatever it is doing, not
    // when it next reads the keyboard. Where SIGQUIT was left ignored, it stays a byte.
    termios t;
    if (tcgetattr(STDIN_FILENO, &t) == 0) {
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        if (g_quit_is_break) {
            t.c_lflag |= ISIG;
            for (int c : {VINTR, VSUSP}) t.c_cc[c] = _POSIX_VDISABLE;
            t.c_cc[VQUIT] = kCtrlBackslash;
        }
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        // Output goes out as written: the screen writer places every byte itself, and the
        // line discipline's scan of each byte for line ends and tabs is a quarter of the
        // kernel's cost of a full-screen write.
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(STDIN_FILENO, TCSADRAIN, &t);
    }
    def_prog_mode();
    return true;
}

int TtySession::news_fd() const { return g_pipe[0]; }

[[gnu::hot]] TtySession::News TtySession::take_news() {
    News news;
    if (!g_news) return news;
    g_news = 0;  // cleared before the pipe is read, so news that comes meanwhile is not lost
    char buf[64];
    for (;;) {
        ssize_t n = read(g_pipe[0], buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == 'W') news.resized = true;
            if (buf[i] == 'C') news.resumed = true;
        }
    }
    return news;
}

int TtySession::key_fd() const { return g_null_fd >= 0 ? g_key_fd : -1; }

bool TtySession::take_key_fd_back() {
    struct stat now {
    }, null{};
    if (g_key_fd < 0 || fstat(g_key_fd, &now) != 0 || fstat(g_null_fd, &null) != 0) return false;
    if (now.st_dev != null.st_dev || now.st_ino != null.st_ino) return false;
    dup3(STDIN_FILENO, g_key_fd, O_CLOEXEC);
    return true;
}

void TtySession::enter_screen() {
    shown_ = true;
    keypad(stdscr, TRUE);  // only sends keypad-transmit mode: keys are decoded by the input
    curs_set(1);
    ask_input_modes();
    build_restore();
}

void TtySession::ask_input_modes() {
    if (!wheel_mode()) return;
    write_all(STDOUT_FILENO, kWheelOn, sizeof kWheelOn - 1);
    write_all(STDOUT_FILENO, kPasteMarksOn, sizeof kPasteMarksOn - 1);
}

void TtySession::fit_window() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
}

void TtySession::retake_screen() {
    build_restore();
    // An update of ncurses' own (blank) screen takes the terminal back after a stop:
    // program modes and the program's screen.
    werase(stdscr);
    clearok(curscr, TRUE);
    wrefresh(stdscr);
    ask_input_modes();
}

namespace {

// ncurses's own ending with its output dropped, after a stop from outside that gave the
// terminal back behind it: ending again on the shell's screen would leave an alternate
// screen that is no longer there, which puts the shell's cursor back where it stood when
// the program started, and the shell's next lines would land over its own.
void endwin_unseen() {
    std::fflush(stdout);
    const int out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (out >= 0 && null >= 0 && dup2(null, STDOUT_FILENO) == STDOUT_FILENO) {
        endwin();
        dup2(out, STDOUT_FILENO);
    } else {
        endwin();
    }
    if (out >= 0) ::close(out);
    if (null >= 0) ::close(null);
}

}  // namespace

// ncurses re-enters its modes and screen on the next update after endwin.
void TtySession::resume() {
    if (shown_) {
        if (!isendwin()) endwin_unseen();
    } else {
        reset_prog_mode();
    }
    g_active = 1;
}

void TtySession::keypad_transmit() {
    if (shown_) keypad(stdscr, TRUE);
}

void TtySession::give_back() {
    if (!g_active) return;
    g_active = 0;  // a signal from here on only exits
    if (shown_) {
        // ncurses does not know the colours the screen writer left in force, nor the
        // wheel's mode.
        std::string normal;
        append_named_cap(normal, "sgr0");
        append_named_cap(normal, "op");
        if (wheel_mode()) normal += kWheelOff, normal += kPasteMarksOff;
        write_all(STDOUT_FILENO, normal.data(), normal.size());
        endwin();
    }
    tcsetattr(STDIN_FILENO, TCSADRAIN, &g_shell_in);
    if (!g_same_tty) tcsetattr(STDOUT_FILENO, TCSADRAIN, &g_shell_out);
}

void TtySession::stop() {
    give_back();
    raise(SIGTSTP);  // the handler stops the program; it goes on here after SIGCONT
}

}  // namespace platform
