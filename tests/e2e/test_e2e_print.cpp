// Printing from the built program through a private print service: the job carries every
// chapter line cut to 70 characters with CR LF, the reader stays where they were, and a
// missing, silent or refusing service is reported on the status line in good time.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "tests/devices/cups_fixture.h"
#include "tests/support/publication.h"

namespace {

using cups_fixture::CupsServer;
using cups_fixture::ScopedEnv;
using e2e::PtyTerminal;
using e2e::RunOptions;
using e2e::TempDir;

const std::string kMenuBar = "     Use arrows & Page keys. Press <F1> for Help & Options. <Esc> to Quit.";
// No failure may keep the reader waiting; the printer gives up within a few seconds, and
// this only catches a hang.
constexpr int kHangGuardMs = 8000;
// More than the line window holds, so the print reads past what the viewer has read.
constexpr int kLines = 450;

std::string letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char('A' + i % 26);
    return s;
}

std::string bytes_from(int first, int last) {
    std::string s;
    for (int b = first; b <= last; ++b) s += char(b);
    return s;
}

// The chapter's lines: one longer than 70, an empty one, one of exactly 70, the bytes 128
// to 255 (the first of their two lines cut), then numbered lines. None reaches 80, which
// the viewer would wrap. The last has no line end.
std::vector<std::string> chapter_lines() {
    std::vector<std::string> lines = {
        "The first line of the chapter", letters(76), "", letters(70), bytes_from(128, 203), bytes_from(204, 255)};
    while (lines.size() < kLines - 1) {
        char text[32];
        std::snprintf(text, sizeof text, "Line %03zu", lines.size() + 1);
        lines.push_back(text);
    }
    lines.push_back("The last line has no line end");
    return lines;
}

// What the printer must receive for them.
std::string job_for(const std::vector<std::string>& lines) {
    std::string job;
    for (const std::string& l : lines) job += l.substr(0, 70) + "\r\n";
    return job;
}

void publish(const TempDir& dir) {
    dir.add("zorp.loc", publication::index_text({{"Printing"}, "no sound", "", {"Chapter"}, {"chapter.txt"}, "\r\n"}));
    std::string chapter;
    for (const std::string& l : chapter_lines()) chapter += l + "\r\n";
    chapter.resize(chapter.size() - 2);
    dir.add("chapter.txt", chapter);
}

std::vector<std::string> viewing_area(const PtyTerminal& t) {
    std::vector<std::string> rows;
    for (int r = 1; r <= 24; ++r) rows.push_back(t.row(r));
    return rows;
}

// Waits until the viewer is back at its key loop with the same lines as before.
bool shows_viewer(PtyTerminal& t, const std::vector<std::string>& before, int max_ms = 5000) {
    return t.wait_until([&] { return t.row(25) == kMenuBar && viewing_area(t) == before; }, max_ms);
}

class Printing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = CupsServer::start(reason_); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_) GTEST_SKIP() << "no private print service: " << reason_;
        // The harness can only add settings to the environment the program inherits, so
        // the choices that would outrank the service's default go from this process.
        env_.unset("LPDEST");
        env_.unset("PRINTER");
        server_->clear_output();
        publish(dir_);
    }

    // The program run as the fixture's own CUPS clients are: the service's socket, and its
    // folder as home and client configuration so the machine's lpoptions choose nothing.
    RunOptions program(const std::string& socket) const {
        RunOptions o;
        o.dir = dir_.path();
        o.env = {"CUPS_SERVER=" + socket, "HOME=" + server_->dir(), "CUPS_SERVERROOT=" + server_->dir() + "/etc"};
        return o;
    }

    // Opens the chapter and returns its first screen.
    std::vector<std::string> open_chapter(PtyTerminal& t) {
        EXPECT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
        t.key(VTERM_KEY_ENTER);
        EXPECT_TRUE(t.wait_until([&] { return t.row(24) == "Line 024" && t.row(25) == kMenuBar; })) << t.screen_text();
        return viewing_area(t);
    }

    void confirm_print(PtyTerminal& t) {
        t.type("p");
        ASSERT_TRUE(t.wait_for_text(7, "Do you want a paper copy?")) << t.screen_text();
        t.type("y");
    }

    static std::unique_ptr<CupsServer> server_;
    static std::string reason_;
    ScopedEnv env_;
    TempDir dir_;
};

std::unique_ptr<CupsServer> Printing::server_;
std::string Printing::reason_;

TEST_F(Printing, YesSendsEachLineCutTo70WithCrLfAndTheReaderReadsOnWhereTheyWere) {
    PtyTerminal t(program(server_->socket_path()));
    const std::vector<std::string> before = open_chapter(t);
    ASSERT_EQ(before[2], "");  // the empty line
    ASSERT_EQ(before[3], letters(70));

    confirm_print(t);
    ASSERT_TRUE(shows_viewer(t, before)) << t.screen_text();
    std::optional<std::string> job = server_->wait_for_output();
    ASSERT_TRUE(job.has_value()) << "the service did not finish the job";
    EXPECT_EQ(*job, job_for(chapter_lines()));

    // The print read the chapter through a reader of its own: the window's next slide
    // still goes on with the line after its last one.
    t.key(VTERM_KEY_END);
    ASSERT_TRUE(t.wait_until([&] {
        return t.row(24) == "The last line has no line end" && t.row(1) == "Line 427" && t.row(25) == kMenuBar;
    })) << t.screen_text();

    t.key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
    t.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.wait_exit(), 0);
}

// Each failure shows its reason on the status line over the unchanged chapter until a key,
// sends nothing to the paper, and leaves the next print, once the service is well, whole.
TEST_F(Printing, FailuresAreReportedInGoodTimeUntilTheNextKey) {
    struct Case {
        const char* what;
        const char* reason;
        bool server_reachable;
        std::function<void(CupsServer&)> fault, repair;
    };
    const Case cases[] = {
        {"no service", "the print service is not running.", false, {}, {}},
        {"service stopped", "the print service did not answer.", true, [](CupsServer& s) { s.freeze(); },
         [](CupsServer& s) { s.resume(); }},
        {"queue rejecting jobs", "the printer is not accepting jobs.", true,
         [](CupsServer& s) { EXPECT_TRUE(s.reject_jobs()); }, [](CupsServer& s) { EXPECT_TRUE(s.accept_jobs()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->clear_output();
        const std::string socket = c.server_reachable ? server_->socket_path() : dir_.path() + "/no-such-service.sock";
        PtyTerminal t(program(socket));
        const std::vector<std::string> before = open_chapter(t);

        // The service is put right once, whatever the checks below find.
        struct Repair {
            std::function<void(CupsServer&)> undo;
            void now() {
                if (undo) undo(*server_);
                undo = nullptr;
            }
            ~Repair() { now(); }
        } repair{c.repair};
        if (c.fault) c.fault(*server_);

        confirm_print(t);
        const std::string shown = " Printing failed: " + std::string(c.reason) + "  Press any key.";
        ASSERT_TRUE(t.wait_until([&] { return t.row(25) == shown; }, kHangGuardMs)) << t.screen_text();
        t.settle();
        EXPECT_EQ(viewing_area(t), before);
        EXPECT_EQ(t.fg(2, 25), 15);
        EXPECT_EQ(t.bg(2, 25), 1);

        // PgDn dismisses the message and nothing else: its second code is that of Q, which
        // would leave the chapter, and the page would move.
        t.key(VTERM_KEY_PAGEDOWN);
        ASSERT_TRUE(shows_viewer(t, before)) << t.screen_text();

        if (c.server_reachable) {
            repair.now();
            std::optional<std::string> paper = server_->wait_for_output();
            ASSERT_TRUE(paper.has_value());
            EXPECT_EQ(*paper, "") << "a failed job reached the paper";
            confirm_print(t);
            ASSERT_TRUE(shows_viewer(t, before)) << t.screen_text();
            std::optional<std::string> job = server_->wait_for_output();
            ASSERT_TRUE(job.has_value());
            EXPECT_EQ(*job, job_for(chapter_lines()));
        }

        t.key(VTERM_KEY_ESCAPE);
        ASSERT_TRUE(t.wait_for_text(22, "Use arrow keys")) << t.screen_text();
        t.key(VTERM_KEY_ESCAPE);
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

}  // namespace
