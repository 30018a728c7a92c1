// The built program in a real pseudo-terminal: what the reader sees, how keys arrive, and
// that the terminal is given back as it was found however the program ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include <string>
#include <vector>

#include "expect_terminal.h"
#include "pty_terminal.h"
#include "tests/support/publication.h"

namespace {

using e2e::expect_terminal_given_back;
using e2e::PtyTerminal;
using e2e::RunOptions;
using e2e::TempDir;

const std::string kMissing1 = "Cannot find file ZORP.LOC, which is essential.";
const std::string kMissing2 = "Press any key to return to DOS";

// An index with two chapters and no sound (no cue delays to wait for).
std::string two_chapter_index() {
    return publication::index_text(
        {{"Title one", "Title two"}, "no sound", "", {"One", "Two"}, {"one.txt", "two.txt"}, "\r\n"});
}

bool shows_missing_index(PtyTerminal& t) {
    return t.wait_until([&] { return t.row(2) == kMissing1 && t.row(3) == kMissing2; });
}

TEST(Terminal, MissingIndexIsReportedWhiteOnBlackAndAKeyEndsTheProgramWithCode1) {
    TempDir dir;
    PtyTerminal t(e2e::in_dir(dir));
    ASSERT_TRUE(shows_missing_index(t)) << t.screen_text();
    t.settle();
    EXPECT_EQ(t.row(1), "");
    for (int r = 4; r <= 25; ++r) EXPECT_EQ(t.row(r), "") << r;
    for (int col : {1, 10, 46, 80}) {
        EXPECT_EQ(t.fg(col, 2), 15) << col;
        EXPECT_EQ(t.bg(col, 2), 0) << col;
    }
    EXPECT_EQ(t.fg(1, 3), 15);
    EXPECT_EQ(t.bg(1, 25), 0);
    EXPECT_TRUE(t.alt_screen());
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_EQ(t.cursor(), std::make_pair(1, 4));

    t.type("x");
    EXPECT_EQ(t.wait_exit(), 1);  // the program could not do its work
    expect_terminal_given_back(t);
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT are the break, as is Ctrl+\ typed.
TEST(Terminal, BreakEndsWithCode255AndGivesTheTerminalBack) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, 0}) {
        SCOPED_TRACE(sig == 0 ? std::string("Ctrl+\\") : std::string(strsignal(sig)));
        TempDir dir;
        PtyTerminal t(e2e::in_dir(dir));
        ASSERT_TRUE(shows_missing_index(t)) << t.screen_text();
        ASSERT_FALSE(e2e::same_modes(t.modes(), t.initial_modes()));  // the program's own modes
        if (sig == 0)
            t.send("\x1c");
        else
            t.signal(sig);
        EXPECT_EQ(t.wait_exit(), 255);
        expect_terminal_given_back(t);
    }
}

TEST(Terminal, BreakEndsTheProgramWhileItSleeps) {
    // The menu's start-up cue is played with delays; the break must not wait for it.
    TempDir dir;
    std::string index = two_chapter_index();
    index.replace(index.find("no sound"), 8, "sound on");
    dir.add("zorp.loc", index);
    PtyTerminal t(e2e::in_dir(dir));
    // The program has taken the terminal, so it is now reading the index or playing the cue.
    ASSERT_TRUE(t.wait_until([&] { return !e2e::same_modes(t.modes(), t.initial_modes()); }));
    t.signal(SIGTERM);
    EXPECT_EQ(t.wait_exit(1000), 255);
    EXPECT_EQ(t.find_text("Use arrow keys"), std::make_pair(0, 0)) << "the menu was drawn first";
    expect_terminal_given_back(t);
}

TEST(Terminal, ACrashStillGivesTheTerminalBack) {
    TempDir dir;
    PtyTerminal t(e2e::in_dir(dir));
    ASSERT_TRUE(shows_missing_index(t)) << t.screen_text();
    t.signal(SIGABRT);
    EXPECT_EQ(t.wait_exit(), 128 + SIGABRT);  // the crash itself is not hidden
    expect_terminal_given_back(t);
}

// Any other signal whose default ends the program gives the terminal back first, then ends
// it as that signal would. (The crashes are the test above's: a sanitizer reports them.)
TEST(Terminal, EverySignalThatEndsTheProgramGivesTheTerminalBack) {
    for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGTRAP, SIGSYS, SIGPIPE, SIGIO,
                    SIGPWR, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        PtyTerminal t(e2e::in_dir(dir));
        ASSERT_TRUE(shows_missing_index(t)) << t.screen_text();
        t.signal(sig);
        EXPECT_EQ(t.wait_exit(), 128 + sig);
        expect_terminal_given_back(t);
    }
}

// Ctrl+Z under a shell with job control: the shell gets its terminal back as it had it, and
// fg brings the program's screen back as it was.
TEST(Terminal, CtrlZSuspendsUnderAShellAndFgBringsTheScreenBack) {
    TempDir dir;
    PtyTerminal t(e2e::shell_in_dir(dir));
    auto screen_has = [&](const std::string& text) { return t.wait_for_screen_text(text); };
    ASSERT_TRUE(screen_has("$")) << t.screen_text();
    t.settle();
    const termios shell_modes = t.modes();

    t.send(std::string(QUORVANE_BINARY) + "\r");
    ASSERT_TRUE(shows_missing_index(t)) << t.screen_text();
    t.send("\x1a");
    ASSERT_TRUE(screen_has("Stopped")) << t.screen_text();
    t.settle();
    EXPECT_FALSE(t.alt_screen());
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_TRUE(e2e::same_modes(t.modes(), shell_modes));

    t.send("fg\r");
    ASSERT_TRUE(shows_missing_index(t)) << t.screen_text();
    EXPECT_TRUE(t.alt_screen());
    EXPECT_EQ(t.fg(1, 2), 15);
    EXPECT_EQ(t.bg(1, 2), 0);

    t.send("x");  // still reading keys: this one ends it
    ASSERT_TRUE(t.wait_until([&] { return !t.alt_screen(); })) << t.screen_text();
    t.send("echo rc=$?\r");
    EXPECT_TRUE(screen_has("rc=1")) << t.screen_text();  // a missing index is a failure
    t.send("exit\r");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Terminal, WithoutATerminalTheProgramSaysWhyOnOneLineAndEndsWithCode1) {
    TempDir dir;
    for (bool stdin_tty : {false, true}) {
        SCOPED_TRACE(stdin_tty ? "output on a pipe" : "input and output on pipes");
        e2e::PlainRun r = e2e::run_without_terminal(dir.path(), stdin_tty);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.rfind("quorvane: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

TEST(Terminal, ATerminalTypeThatCannotBeDrivenIsRefusedWithCode1) {
    for (const char* term : {"no-such-terminal", "dumb"}) {
        SCOPED_TRACE(term);
        TempDir dir;
        RunOptions o = e2e::in_dir(dir);
        o.term = term;
        PtyTerminal t(o);
        EXPECT_EQ(t.wait_exit(), 1);
        EXPECT_EQ(t.row(1).rfind("quorvane: ", 0), 0u) << t.screen_text();
        EXPECT_EQ(t.row(2), "");
        EXPECT_TRUE(e2e::same_modes(t.modes(), t.initial_modes()));
    }
}

// TERM is quoted escaped: an OSC sequence in it is shown, not obeyed.
TEST(Terminal, ATerminalTypeInTheRefusalIsEscaped) {
    TempDir dir;
    RunOptions o = e2e::in_dir(dir);
    o.term = "x\x1b]2;title\a";
    PtyTerminal t(o);
    EXPECT_EQ(t.wait_exit(), 1);
    EXPECT_EQ(t.row(1), "quorvane: cannot drive this terminal (TERM=x\\x1B]2;title\\x07)") << t.screen_text();
}

TEST(Terminal, TooSmallATerminalShowsANoticeUntilItIsBigEnough) {
    TempDir dir;
    PtyTerminal t(e2e::in_dir(dir));
    ASSERT_TRUE(shows_missing_index(t)) << t.screen_text();

    t.resize(20, 70);
    ASSERT_TRUE(t.wait_for_text(1, "Please make the terminal at least 80x25")) << t.screen_text();
    EXPECT_EQ(t.row(2), "");

    t.resize(25, 79);  // one column short is still too small
    ASSERT_TRUE(t.wait_for_text(1, "Please make the terminal at least 80x25")) << t.screen_text();

    t.resize(25, 80);
    ASSERT_TRUE(shows_missing_index(t)) << t.screen_text();
    t.settle();
    EXPECT_EQ(t.row(1), "");
    EXPECT_EQ(t.fg(1, 2), 15);

    // Bigger: the screen at the top left, the rest blank.
    t.resize(30, 100);
    ASSERT_TRUE(shows_missing_index(t)) << t.screen_text();
    t.settle();
    for (int r = 26; r <= 30; ++r) EXPECT_EQ(t.row(r), "") << r;

    t.type("x");
    EXPECT_EQ(t.wait_exit(), 1);  // the program could not do its work
    expect_terminal_given_back(t);
}

// A wait for a key sleeps in the read of the key itself; a resize that comes just before
// that read, or during it, is still shown at once, every time.
TEST(Terminal, EveryResizeWhileWaitingForAKeyIsShownWithoutAKey) {
    TempDir dir;
    PtyTerminal t(e2e::in_dir(dir));
    ASSERT_TRUE(shows_missing_index(t)) << t.screen_text();
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        t.resize(20, 70);
        ASSERT_TRUE(t.wait_for_text(1, "Please make the terminal at least 80x25")) << t.screen_text();
        t.resize(25, 80);
        ASSERT_TRUE(shows_missing_index(t)) << t.screen_text();
    }
    t.type("x");
    EXPECT_EQ(t.wait_exit(), 1);
    expect_terminal_given_back(t);
}

long processor_ms(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

// Standard input left non-blocking by whoever started the program: the keys still work,
// resizes still show, and waiting for a key still sleeps rather than spinning.
TEST(Terminal, ANonBlockingStandardInputIsWaitedOnAsleep) {
    TempDir dir;
    RunOptions o = e2e::in_dir(dir);
    o.nonblocking_input = true;
    PtyTerminal t(o);
    ASSERT_TRUE(shows_missing_index(t)) << t.screen_text();
    t.resize(20, 70);
    ASSERT_TRUE(t.wait_for_text(1, "Please make the terminal at least 80x25")) << t.screen_text();
    t.resize(25, 80);
    ASSERT_TRUE(shows_missing_index(t)) << t.screen_text();
    const long before = processor_ms(t.pid());
    const auto start = std::chrono::steady_clock::now();
    t.settle(300, 1000);  // nothing is drawn: the whole time passes waiting for a key
    const long waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(processor_ms(t.pid()) - before, waited / 2) << "the wait for a key spins";
    t.type("x");
    EXPECT_EQ(t.wait_exit(), 1);
    expect_terminal_given_back(t);
}

struct LookCase {
    const char* term;
    const char* lang;
    uint32_t corner, line, bar;
};

// The box of the chapter menu: Unicode box lines in a UTF-8 locale, ASCII stand-ins
// elsewhere, and the same colours on 256-, 8-colour and console terminals.
TEST(Terminal, BoxCharactersAndColoursOnEachTerminal) {
    const LookCase cases[] = {
        {"xterm-256color", "C.UTF-8", 0x2554, 0x2550, 0x2551},
        {"screen", "C.UTF-8", 0x2554, 0x2550, 0x2551},
        {"linux", "C.UTF-8", 0x2554, 0x2550, 0x2551},
        {"xterm-256color", "C", '+', '-', '|'},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + c.lang);
        TempDir dir;
        dir.add("zorp.loc", two_chapter_index());
        RunOptions o = e2e::in_dir(dir);
        o.term = c.term;
        o.lang = c.lang;
        PtyTerminal t(o);
        ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys to select chapter,")) << t.screen_text();
        t.settle();
        EXPECT_EQ(t.glyph(3, 21), c.corner);
        EXPECT_EQ(t.glyph(4, 21), c.line);
        EXPECT_EQ(t.glyph(38, 21), c.line);
        EXPECT_EQ(t.glyph(3, 22), c.bar);
        // The main colours: black on light grey.
        EXPECT_EQ(t.fg(5, 22), 0);
        EXPECT_EQ(t.bg(5, 22), 7);
        t.signal(SIGTERM);
        EXPECT_EQ(t.wait_exit(), 255);
    }
}

TEST(Terminal, ArrowKeysMoveTheMenuAndALoneEscEndsIt) {
    TempDir dir;
    dir.add("zorp.loc", two_chapter_index());
    PtyTerminal t(e2e::in_dir(dir));
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.settle();
    auto [col, one] = t.find_text("One");
    const int two = t.find_text("Two").second;
    ASSERT_GT(one, 0);
    ASSERT_EQ(two, one + 1);
    const int bg_one = t.bg(col, one), bg_two = t.bg(col, two);
    ASSERT_NE(bg_one, bg_two);  // the highlight is on the first entry

    t.key(VTERM_KEY_DOWN);
    EXPECT_EQ(t.bg(col, two), bg_one) << t.screen_text();
    EXPECT_EQ(t.bg(col, one), bg_two);

    t.key(VTERM_KEY_UP);
    EXPECT_EQ(t.bg(col, one), bg_one);

    t.key(VTERM_KEY_ESCAPE);  // alone: the Esc key once its short wait has passed
    EXPECT_EQ(t.wait_exit(), 0);
    expect_terminal_given_back(t);
}

}  // namespace
