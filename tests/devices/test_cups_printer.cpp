// The CUPS printer against a private print service: the bytes arrive exactly as written,
// the destination is found as `lp` finds it, and every failure ends soon with words for
// the reader instead of a hang or a false success.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/printer/cups_printer.h"
#include "tests/devices/cups_fixture.h"

namespace {

using cups_fixture::CupsServer;
using cups_fixture::ScopedEnv;

// No failure may keep the reader waiting; the printer aims at well under 5 s, and this
// only catches a hang.
constexpr double kHangGuardS = 8.0;

struct Outcome {
    std::string begin, finish;
    double seconds;
};

// Prints bytes in uneven pieces of up to largest_piece bytes; midway runs after about
// half of them.
Outcome print(platform::Printer& printer, const std::string& bytes, const std::function<void()>& midway = {},
              size_t largest_piece = 9973) {
    auto t0 = std::chrono::steady_clock::now();
    Outcome o;
    o.begin = printer.begin_job();
    size_t at = 0, piece = 1;
    bool half = false;
    while (at < bytes.size()) {
        size_t n = std::min(piece, bytes.size() - at);
        printer.write(bytes.data() + at, n);
        at += n;
        piece = piece * 7 % largest_piece + 1;
        if (!half && at >= bytes.size() / 2) {
            half = true;
            if (midway) midway();
        }
    }
    o.finish = printer.finish_job();
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return o;
}

std::string noise(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return s;
}

std::string every_byte_and_lines() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += char(b);
    return s + "first line\r\nsecond line\r\n\r\n" + std::string(70, 'x') + "\r\n";
}

class CupsPrinterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = CupsServer::start(reason_); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_) GTEST_SKIP() << "no private print service: " << reason_;
        server_->use_from_this_process(env_);
        server_->clear_output();
    }

    // Nothing of a failed job may reach the paper.
    void expect_nothing_printed() {
        auto out = server_->wait_for_output();
        ASSERT_TRUE(out.has_value()) << "the service kept a job unfinished";
        EXPECT_EQ(out->size(), 0u);
    }

    static void expect_failure(const Outcome& o, const std::string& words) {
        EXPECT_FALSE(o.finish.empty()) << "reported success";
        EXPECT_NE(o.finish.find(words), std::string::npos) << o.finish;
        EXPECT_LE(o.finish.size(), 78u) << o.finish;
        EXPECT_LT(o.seconds, kHangGuardS);
    }

    static inline std::unique_ptr<CupsServer> server_;
    static inline std::string reason_;
    ScopedEnv env_;
};

TEST_F(CupsPrinterTest, EveryByteArrivesUnchanged) {
    auto printer = platform::make_cups_printer();
    struct Job {
        std::string bytes;
        size_t largest_piece;
    };
    // Several jobs on one printer: none may carry anything of the one before. Pieces of
    // up to a megabyte mix small writes with blocks larger than the printer buffers.
    const Job jobs[] = {{noise(3 << 20, 7), 1 << 20}, {noise(1 << 20, 9), 80}, {every_byte_and_lines(), 9973}};
    for (const Job& job : jobs) {
        const std::string& bytes = job.bytes;
        server_->clear_output();
        Outcome o = print(*printer, bytes, {}, job.largest_piece);
        ASSERT_EQ(o.begin, "");
        ASSERT_EQ(o.finish, "");
        auto out = server_->wait_for_output();
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->size(), bytes.size());
        EXPECT_TRUE(*out == bytes) << "the received bytes differ";
    }
}

TEST_F(CupsPrinterTest, RefusedBeforeAnyByteIsSent) {
    struct Case {
        const char* name;
        std::function<void(ScopedEnv&)> arrange;
        std::function<void()> undo;
        const char* words;
    };
    CupsServer& s = *server_;
    const Case cases[] = {
        {"no service at the address", [&](ScopedEnv& e) { e.set("CUPS_SERVER", s.dir() + "/missing.sock"); }, [] {},
         "not running"},
        {"service takes the connection and never answers", [&](ScopedEnv&) { s.freeze(); }, [&] { s.resume(); },
         "did not answer"},
        {"queue rejects jobs", [&](ScopedEnv&) { ASSERT_TRUE(s.reject_jobs()); }, [&] { s.accept_jobs(); },
         "not accepting"},
        {"no default destination", [&](ScopedEnv&) { ASSERT_TRUE(s.remove_default()); }, [&] { s.restore_default(); },
         "no printer is set up"},
        {"LPDEST names a printer the service lacks", [&](ScopedEnv& e) { e.set("LPDEST", "nosuchqueue"); }, [] {},
         "no printer named \"nosuchqueue\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        {
            ScopedEnv env;
            c.arrange(env);
            o = print(*platform::make_cups_printer(), every_byte_and_lines());
            c.undo();
        }
        expect_failure(o, c.words);
        // The writes after a failed start are dropped, and the finish repeats its reason.
        EXPECT_EQ(o.begin, o.finish);
        expect_nothing_printed();
    }
}

TEST_F(CupsPrinterTest, ServiceLostDuringTheJob) {
    // Far more than the socket buffers hold, so the writes after the midway point meet
    // the stopped service.
    const std::string bytes = noise(8 << 20, 11);
    {
        SCOPED_TRACE("service stops answering");
        Outcome o = print(*platform::make_cups_printer(), bytes, [&] { server_->freeze(); });
        server_->resume();
        EXPECT_EQ(o.begin, "");
        expect_failure(o, "did not answer");
        expect_nothing_printed();
    }
    {
        SCOPED_TRACE("service dies");
        Outcome o = print(*platform::make_cups_printer(), bytes, [&] { server_->kill_now(); });
        std::string reason;
        ASSERT_TRUE(server_->restart(reason)) << reason;
        EXPECT_EQ(o.begin, "");
        expect_failure(o, "stopped during the job");
        expect_nothing_printed();
    }
}

TEST_F(CupsPrinterTest, DestinationChosenAsLpChoosesIt) {
    ASSERT_TRUE(server_->remove_default());
    const std::string q = server_->queue();
    struct Case {
        const char* name;
        std::function<void(ScopedEnv&)> arrange;
    };
    auto lpoptions = [&](const std::string& text) {
        std::filesystem::create_directories(server_->dir() + "/.cups");
        std::ofstream(server_->dir() + "/.cups/lpoptions") << text;
    };
    const Case cases[] = {
        {"LPDEST", [&](ScopedEnv& e) { e.set("LPDEST", q); }},
        {"LPDEST with an instance", [&](ScopedEnv& e) { e.set("LPDEST", q + "/draft"); }},
        {"PRINTER", [&](ScopedEnv& e) { e.set("PRINTER", q); }},
        {"LPDEST before PRINTER", [&](ScopedEnv& e) { e.set("LPDEST", q), e.set("PRINTER", "nosuchqueue"); }},
        {"the user's lpoptions", [&](ScopedEnv&) { lpoptions("Dest other\nDefault " + q + " sides=one-sided\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->clear_output();
        Outcome o;
        {
            ScopedEnv env;
            c.arrange(env);
            o = print(*platform::make_cups_printer(), every_byte_and_lines());
        }
        std::filesystem::remove_all(server_->dir() + "/.cups");
        EXPECT_EQ(o.finish, "");
        auto out = server_->wait_for_output();
        ASSERT_TRUE(out.has_value());
        EXPECT_TRUE(*out == every_byte_and_lines());
    }
    EXPECT_TRUE(server_->restore_default());
}

// Variables that are set but empty choose nothing: the server's default prints.
TEST_F(CupsPrinterTest, EmptyChoiceVariablesLeaveTheServerDefault) {
    server_->clear_output();
    Outcome o;
    {
        ScopedEnv env;
        env.set("LPDEST", "");
        env.set("PRINTER", "");
        o = print(*platform::make_cups_printer(), every_byte_and_lines());
    }
    EXPECT_EQ(o.finish, "");
    auto out = server_->wait_for_output();
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(*out == every_byte_and_lines());
}

}  // namespace
