// The checker and a file that looks regular but never answers (a link to /proc/kmsg, a
// hung mount): it gives the file up after its time limit with a finding and goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/patient_reader.h"
#include "shell/publication_check.h"
#include "tests/support/publication.h"
#include "tests/support/temp_dir.h"

namespace {

// A read that answers only when the test lets it, or after a minute: a checker without a
// time limit waits for it that long and reports nothing.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void release() {
        std::lock_guard<std::mutex> hold(m);
        open = true;
        cv.notify_all();
    }
};

class SilentReader : public platform::Reader {
public:
    explicit SilentReader(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    long read(char*, size_t) override { return wait(); }
    long read_at(uint64_t, char*, size_t) override { return wait(); }
    bool seek(uint64_t) override { return true; }

private:
    std::shared_ptr<Gate> gate_;
    long wait() {
        std::unique_lock<std::mutex> lock(gate_->m);
        gate_->cv.wait_for(lock, std::chrono::minutes(1), [&] { return gate_->open; });
        return 0;
    }
};

// Two chapters, the first of which never answers; the index itself in a second case.
TEST(CheckPatience, AFileThatNeverAnswersIsGivenUpAndTheCheckGoesOn) {
    test_support::TempDir dir;
    dir.add("zorp.loc", publication::index_text({{"T"}, "", "", {"Silent", "Plain"}, {"silent.txt", "plain.txt"}}));
    dir.add("silent.txt", "");
    dir.add("plain.txt", "A line\twith a tab\r\n");
    auto gate = std::make_shared<Gate>();
    for (const std::string silent : {"silent.txt", "zorp.loc"}) {
        SCOPED_TRACE(silent);
        const shell::CheckOpener open = [&](const std::string& d, const std::string& name,
                                            int& error) -> std::unique_ptr<platform::Reader> {
            if (name == silent) return std::make_unique<SilentReader>(gate);
            return platform::open_in_directory(d, name, error);
        };
        const shell::CheckReport r = shell::check_publication(dir.path(), "pub", true, open, 100);
        if (silent == "zorp.loc") {
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.error, "cannot read pub/zorp.loc: it does not answer (its reading was given up after 100 ms)");
            continue;
        }
        EXPECT_EQ(r.code, 1);
        ASSERT_EQ(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[0].rfind("pub/silent.txt: does not answer: its reading was given up", 0), 0u) << r.lines[0];
        EXPECT_EQ(r.lines[1].rfind("pub/plain.txt:1: tab", 0), 0u) << r.lines[1];
    }
    gate->release();  // the threads left blocked end now
}

// Only files off a local disk are read with the limit: /proc's may block, a file of the
// test's folder answers.
TEST(CheckPatience, FilesOfProcAndOfNoKnownFileSystemAreReadWithTheLimit) {
    test_support::TempDir dir;
    dir.add("plain.txt", "text\n");
    EXPECT_FALSE(platform::may_not_answer(dir.path() + "/plain.txt"));
    EXPECT_TRUE(platform::may_not_answer("/proc/self/status"));
    EXPECT_TRUE(platform::may_not_answer("/proc/kmsg"));
    EXPECT_TRUE(platform::may_not_answer(dir.path() + "/no-such-file"));
}

}  // namespace
