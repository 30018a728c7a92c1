// The pseudo-terminal harness: forks the program onto a pty, feeds its output to libvterm.
#include "pty_terminal.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace e2e {

namespace {

// Runs a child on the slave side of a pty and keeps the master side, which only pump reads. settle
// and wait_until loop on pump, so the child's output reaches the emulated screen, the flags and
// the output log only while one of them runs; the queries see what has been parsed so far. Raw
// bytes, encoded keys and the emulator's own replies all go back through on_output. reap stores
// the child's end once in status_, and from then on its pid is left alone. run_without_terminal is
// separate and uses pipes.
uint64_t now_ms() {
    timespec ts;
    // A monotonic clock keeps the deadlines right when the system time is changed.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Terminal palette order (red, green, yellow, blue, ...) to DOS order (blue, green, cyan, red, ...).
constexpr int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Gives 0-15, or -1 for a direct RGB colour or a palette index above 15. The low three bits go
// through the table and bit 3, brightness, is kept: index 9 (bright red) becomes 4 + 8 = 12.
int dos_colour(const VTermColor& c, int default_colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return default_colour;
    if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx > 15) return -1;
    return kAnsiToDos[c.indexed.idx & 7] + (c.indexed.idx & 8);
}

// Runs in the forked child, so the tests' own environment stays as it is. The LC_ variables would
// override LANG, and LINES and COLUMNS the pty's size. o.env is applied last, so it can replace
// TERM or LANG or put back a removed name.
void set_child_environment(const RunOptions& o) {
    for (const char* name :
         {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "ESCDELAY", "LINES", "COLUMNS", "TERMINFO", "TERMCAP"})
        unsetenv(name);
    setenv("TERM", o.term.c_str(), 1);
    setenv("LANG", o.lang.c_str(), 1);
    for (const std::string& kv : o.env) {
        // Split at the first '=', so "A=b=c" sets A to "b=c"; an entry without '=' is skipped.
        size_t eq = kv.find('=');
        if (eq != std::string::npos) setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
    }
}

// Ends the child with 126 if the folder cannot be entered and 127 if the program cannot be
// started. _exit is used so that the forked copy does not run the test process's exit handlers or
// flush its buffers a second time.
[[noreturn]] void exec_program(const RunOptions& o) {
    if (chdir(o.dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(o.binary.c_str()));
    for (const std::string& a : o.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(o.binary.c_str(), argv.data());
    _exit(127);
}

// A pipe reports its end only when every write end is closed, so the caller must close its own
// copies first. An error other than EINTR ends the text like an end of file.
std::string read_all(int fd) {
    std::string s;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            s.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return s;
        }
    }
}

}  // namespace

// The modes are saved before the fork, so initial_ holds them as they were before the program
// could change them. What the program writes before the emulator is ready waits in the pty until
// the first pump.
PtyTerminal::PtyTerminal(const RunOptions& o) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(o.rows);
    ws.ws_col = static_cast<unsigned short>(o.cols);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    // Neither descriptor may survive an exec: a program holding the master would keep its own
    // terminal open.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave_, &initial_);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(master_);
        // login_tty closes the descriptor it is given after copying it to 0, 1 and 2, so it gets a
        // duplicate, which also lacks slave_'s close-on-exec flag.
        int s = dup(slave_);
        if (login_tty(s) != 0) _exit(125);  // own session, the pty as controlling terminal
        if (o.nonblocking_input) fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        // Ignored signals and the blocked mask pass through exec, so both are reset here, whatever
        // the test runner had set. The :: is needed because the member signal hides the library
        // function.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGPIPE, SIGCHLD}) ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        set_child_environment(o);
        exec_program(o);
    }

    vt_ = vterm_new(o.rows, o.cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &PtyTerminal::on_output, this);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to this table, so it must outlive every terminal; one static
    // table serves them all, with the object passed as user data.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks cb{};
        cb.settermprop = &PtyTerminal::on_termprop;
        cb.bell = &PtyTerminal::on_bell;
        return cb;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without this libvterm keeps no second buffer and refuses the switch, and on_termprop would
    // not hear of it.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    // 8-colour terminals show bright text as bold: count it as the bright colour.
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
}

// The kill is skipped once the status has been collected, since the system may have given the pid
// to another process. Waiting after SIGKILL leaves no zombie.
PtyTerminal::~PtyTerminal() {
    if (!status_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        int st;
        waitpid(pid_, &st, 0);
    }
    if (vt_) vterm_free(vt_);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

// Called by libvterm while it parses output. Returning 1 accepts the property, also for those not
// recorded here; 0 would make libvterm refuse the change.
int PtyTerminal::on_termprop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<PtyTerminal*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = val->boolean;
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
    return 1;
}

int PtyTerminal::on_bell(void* user) {
    ++static_cast<PtyTerminal*>(user)->bells_;
    return 1;
}

// Serves both as libvterm's output callback and as the writer for send. A write may take only part
// of the bytes, hence the loop; on an error other than EINTR the rest is dropped.
void PtyTerminal::on_output(const char* s, size_t len, void* user) {
    auto* self = static_cast<PtyTerminal*>(user);
    while (len > 0) {
        ssize_t w = write(self->master_, s, len);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        s += w;
        len -= static_cast<size_t>(w);
    }
}

// One step of reading: at most one chunk, then false if nothing came in time. Because slave_ stays
// open here, the master gives no hangup when the program ends, so a quiet spell is used to ask
// reap instead.
bool PtyTerminal::pump(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) {
        reap();
        return false;
    }
    char buf[8192];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    bytes_ += static_cast<uint64_t>(n);
    // The whole log is kept so that a mode sequence split between two reads is still found by the
    // searches below.
    output_.append(buf, static_cast<size_t>(n));
    // Parsing may call on_termprop and on_bell, and on_output when the program has asked the
    // terminal something.
    vterm_input_write(vt_, buf, static_cast<size_t>(n));
    vterm_screen_flush_damage(screen_);
    return true;
}

// Does not block. The pid_ guard matters, as waitpid(-1) would collect any child. A signal is
// stored as 128 plus its number, so SIGKILL (9) gives 137.
void PtyTerminal::reap() {
    if (status_ || pid_ <= 0) return;
    int st;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        if (WIFEXITED(st))
            status_ = WEXITSTATUS(st);
        else if (WIFSIGNALED(st))
            status_ = 128 + WTERMSIG(st);
    }
}

// Each chunk starts the quiet time anew. The deadline is checked only between pumps, so the call
// can last up to about quiet_ms longer than max_ms.
void PtyTerminal::settle(int quiet_ms, int max_ms) {
    const uint64_t end = now_ms() + static_cast<uint64_t>(max_ms);
    while (now_ms() < end && pump(quiet_ms)) {
    }
}

// pred is tested before anything is read, then after each chunk or at most about 20 ms of silence,
// so a condition that does not depend on output is noticed too.
bool PtyTerminal::wait_until(const std::function<bool()>& pred, int max_ms) {
    const uint64_t end = now_ms() + static_cast<uint64_t>(max_ms);
    for (;;) {
        if (pred()) return true;
        uint64_t now = now_ms();
        if (now >= end) return false;
        // A program that has ended and said all it had to say will show nothing more.
        if (!pump(static_cast<int>(std::min<uint64_t>(20, end - now))) && status_) return pred();
    }
}

bool PtyTerminal::wait_for_text(int r, const std::string& text, int max_ms) {
    return wait_until([&] { return row(r).find(text) != std::string::npos; }, max_ms);
}

bool PtyTerminal::wait_for_screen_text(const std::string& text, int max_ms) {
    return wait_until([&] { return screen_text().find(text) != std::string::npos; }, max_ms);
}

// libvterm encodes the key by the modes it has parsed so far and hands the bytes to on_output, so
// output that switches a mode must have been read before.
void PtyTerminal::key(VTermKey k, VTermModifier mod) {
    vterm_keyboard_key(vt_, k, mod);
    settle();
}

void PtyTerminal::type(const std::string& text) {
    // Decode UTF-8 so each character goes out as the terminal would send it.
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        int len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for two, three or four bytes.
        // For C3 A9, 0xC3 gives 3, and 3 << 6 | 0x29 is U+00E9.
        uint32_t u = len == 1 ? b : b & (0x3f >> (len - 1));
        for (int k = 1; k < len && i + k < text.size(); ++k)
            u = (u << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        i += static_cast<size_t>(len);
        vterm_keyboard_unichar(vt_, u, VTERM_MOD_NONE);
        settle();
    }
}

void PtyTerminal::send(const std::string& bytes) {
    on_output(bytes.data(), bytes.size(), this);
    settle();
}

// A row outside the screen gives an empty string. The rectangle counts from 0 and excludes its
// end, so row 2 is {1, 2}.
std::string PtyTerminal::row(int r) const {
    int rows, cols;
    vterm_get_size(vt_, &rows, &cols);
    if (r < 1 || r > rows) return {};
    std::string buf(static_cast<size_t>(cols) * 8, '\0');
    VTermRect rect{r - 1, r, 0, cols};
    size_t n = vterm_screen_get_text(screen_, buf.data(), buf.size(), rect);
    buf.resize(n);
    while (!buf.empty() && buf.back() == ' ') buf.pop_back();
    return buf;
}

std::string PtyTerminal::screen_text() const {
    int rows, cols;
    vterm_get_size(vt_, &rows, &cols);
    std::string s;
    for (int r = 1; r <= rows; ++r) s += row(r) + "\n";
    return s;
}

VTermScreenCell PtyTerminal::cell(int col, int row) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    return c;
}

// Only the cell's first code point is given; combining marks after it are left out.
uint32_t PtyTerminal::glyph(int col, int row) const {
    uint32_t u = cell(col, row).chars[0];
    return u == 0 ? ' ' : u;
}

int PtyTerminal::fg(int col, int row) const { return dos_colour(cell(col, row).fg, 7); }
int PtyTerminal::bg(int col, int row) const { return dos_colour(cell(col, row).bg, 0); }
bool PtyTerminal::blink(int col, int row) const { return cell(col, row).attrs.blink; }

PtyTerminal::Rgb PtyTerminal::rgb(int col, int row) const {
    VTermScreenCell c = cell(col, row);
    // The direct flags are taken first, because the conversion below turns both colours into RGB.
    Rgb out{0, 0, VTERM_COLOR_IS_RGB(&c.fg), VTERM_COLOR_IS_RGB(&c.bg)};
    vterm_screen_convert_color_to_rgb(screen_, &c.fg);
    vterm_screen_convert_color_to_rgb(screen_, &c.bg);
    out.fg = static_cast<uint32_t>(c.fg.rgb.red) << 16 | static_cast<uint32_t>(c.fg.rgb.green) << 8 | c.fg.rgb.blue;
    out.bg = static_cast<uint32_t>(c.bg.rgb.red) << 16 | static_cast<uint32_t>(c.bg.rgb.green) << 8 | c.bg.rgb.blue;
    return out;
}

bool PtyTerminal::default_colours(int col, int row) const {
    const VTermScreenCell c = cell(col, row);
    return VTERM_COLOR_IS_DEFAULT_FG(&c.fg) || VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
}

// Reverse is tested as well, since a reversed blank shows the default colours swapped although
// both still count as default.
bool PtyTerminal::untouched(int col, int row) const {
    const VTermScreenCell c = cell(col, row);
    return (c.chars[0] == 0 || c.chars[0] == ' ') && VTERM_COLOR_IS_DEFAULT_FG(&c.fg) &&
           VTERM_COLOR_IS_DEFAULT_BG(&c.bg) && !c.attrs.reverse;
}

std::pair<int, int> PtyTerminal::find(uint32_t u) const {
    int rows, cols;
    vterm_get_size(vt_, &rows, &cols);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            if (glyph(c, r) == u) return {c, r};
    return {0, 0};
}

// Compares one byte with one cell, so only ASCII can match, and only within a row: on 80 columns a
// five-letter text starts at column 76 at the latest. Empty text matches at {1, 1}.
std::pair<int, int> PtyTerminal::find_text(const std::string& text) const {
    int rows, cols;
    vterm_get_size(vt_, &rows, &cols);
    const int len = static_cast<int>(text.size());
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c + len - 1 <= cols; ++c) {
            int k = 0;
            while (k < len && glyph(c + k, r) == static_cast<unsigned char>(text[k])) ++k;
            if (k == len) return {c, r};
        }
    return {0, 0};
}

// The emulator changes size first, so that what the program redraws on SIGWINCH is parsed at the
// new size. Nothing is read here; the caller waits for the redraw.
void PtyTerminal::resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    vterm_set_size(vt_, rows, cols);
    ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends the program SIGWINCH
}

// Reaches the program's own process, not its process group, and does nothing once its end has been
// collected.
void PtyTerminal::signal(int sig) {
    if (pid_ > 0 && !status_) kill(pid_, sig);
}

// The condition calls reap itself, as pump does so only when no output comes. Later calls return
// the stored status.
std::optional<int> PtyTerminal::wait_exit(int max_ms) {
    wait_until(
        [&] {
            reap();
            return status_.has_value();
        },
        max_ms);
    settle(20, 500);  // what it wrote on its way out
    return status_;
}

termios PtyTerminal::modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

// The later of the last "on" and the last "off" decides: on at byte 10 and off at byte 200 gives
// false. Only a sequence setting this mode alone is matched.
bool PtyTerminal::alternate_scroll() const {
    const size_t on = output_.rfind("\x1b[?1007h"), off = output_.rfind("\x1b[?1007l");
    return on != std::string::npos && (off == std::string::npos || off < on);
}

bool PtyTerminal::bracketed_paste() const {
    const size_t on = output_.rfind("\x1b[?2004h"), off = output_.rfind("\x1b[?2004l");
    return on != std::string::npos && (off == std::string::npos || off < on);
}

// Looks for a request anywhere in the log, so switching the reports off later does not undo it.
bool PtyTerminal::mouse_reports_asked() const {
    for (const char* mode : {"1000", "1001", "1002", "1003", "1005", "1006", "1015", "1016"})
        if (output_.find(std::string("\x1b[?") + mode + "h") != std::string::npos) return true;
    return false;
}

std::pair<int, int> PtyTerminal::cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return {p.col + 1, p.row + 1};
}

// Compared field by field because the structure can hold padding bytes, which a memcmp of the
// whole would include.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

PlainRun run_without_terminal(const std::string& dir, bool stdin_tty, const std::vector<std::string>& args,
                              unsigned as_uid, const std::string& binary) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
    int master = -1, slave = -1;
    if (stdin_tty && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(stdin_tty ? slave : in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The originals must go: a child still holding in[1] would never see the end of its own
        // input. The test for above 2 spares the standard descriptors and skips the -1 of an
        // unused pty.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], master, slave})
            if (fd > 2) close(fd);
        RunOptions o;
        o.dir = dir;
        o.args = args;
        o.binary = binary;
        set_child_environment(o);
        // The user is changed last, since without root the groups could no longer be set.
        // exec_program enters the folder afterwards, so this user must have access to it.
        if (as_uid != 0 && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(as_uid) != 0 || setuid(as_uid) != 0))
            _exit(127);
        exec_program(o);
    }
    // With the parent's write ends closed, read_all sees the end once the program's side is closed
    // too.
    for (int fd : {in[0], out[1], err[1], slave})
        if (fd >= 0) close(fd);
    close(in[1]);  // the program finds its input at its end at once
    PlainRun r;
    r.err = read_all(err[0]);
    r.out = read_all(out[0]);
    close(err[0]);
    close(out[0]);
    // Kept open until the output has ended, so that the program's terminal input does not vanish
    // while it runs.
    if (master >= 0) close(master);
    int st = 0;
    waitpid(pid, &st, 0);
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

RunOptions in_dir(const TempDir& d, const std::string& term) {
    RunOptions o;
    o.dir = d.path();
    o.term = term;
    return o;
}

RunOptions shell_in_dir(const TempDir& d) {
    RunOptions o = in_dir(d);
    o.binary = "/bin/bash";
    // Without its startup files bash keeps the prompt given in PS1, which tests can then wait for.
    o.args = {"--norc", "--noprofile", "-i"};
    o.env = {"PS1=$ ", "HISTFILE=/dev/null"};
    return o;
}

}  // namespace e2e
