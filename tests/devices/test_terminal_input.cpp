// The terminal's input under a flood: megabytes pending on standard input are taken a
// bounded number of keys at a time, the rest left in the kernel's buffer, and every key
// comes out once and in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/terminal/terminal_input.h"

namespace {

using platform::Key;
using platform::TerminalInput;

// The program's side of the input: no signals, no screen to hide; a break or a hang-up
// ends the test with a failure.
class QuietOwner : public TerminalInput::Owner {
public:
    void service_signals() override {}
    [[noreturn]] void break_now() override { throw std::runtime_error("the input broke off"); }
    void suspend() override {}
    bool screen_hidden() override { return false; }
    bool take_key_fd_back() override { return false; }
};

// A pipe as standard input for the test's length, as large as the kernel lets one be.
class PipedStdin {
public:
    PipedStdin() {
        EXPECT_EQ(pipe(fds_), 0);
        capacity_ = fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
        if (capacity_ < 0) capacity_ = fcntl(fds_[1], F_GETPIPE_SZ);
        saved_ = dup(STDIN_FILENO);
        EXPECT_EQ(dup2(fds_[0], STDIN_FILENO), STDIN_FILENO);
    }
    ~PipedStdin() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        close(fds_[0]);
        if (fds_[1] >= 0) close(fds_[1]);
    }
    int writer() const { return fds_[1]; }
    size_t capacity() const { return static_cast<size_t>(capacity_); }
    size_t pending() const {
        int n = 0;
        ioctl(STDIN_FILENO, FIONREAD, &n);
        return static_cast<size_t>(n);
    }

private:
    int fds_[2] = {-1, -1};
    int capacity_ = 0;
    int saved_ = -1;
};

void write_all(int fd, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        ASSERT_GT(n, 0);
        at += static_cast<size_t>(n);
    }
}

// Keys of one byte each, so that no key's bytes wait on a read to come: letters, digits,
// blanks, Enter.
const std::string kPattern = "the quick brown fox jumps over 13 lazy dogs\r";

// The most keys one call hands out: the held keys, and those the bytes of a sequence held
// back when they filled could make.
constexpr size_t kMostKeys = TerminalInput::kMaxHeldKeys + platform::KeyDecoder::kMaxSequenceBytes;

TEST(TerminalInput, PendingInputIsTakenABoundedNumberOfKeysAtATimeTheRestLeftInTheKernel) {
    PipedStdin in;
    ASSERT_GE(in.capacity(), 2 * kMostKeys);
    std::string bytes;
    while (bytes.size() + kPattern.size() <= in.capacity()) bytes += kPattern;
    write_all(in.writer(), bytes);
    ASSERT_EQ(in.pending(), bytes.size());

    QuietOwner owner;
    TerminalInput input(owner);
    input.start(true, -1, -1);
    std::vector<Key> keys;
    ASSERT_TRUE(input.poll_keys(keys, 0));
    EXPECT_LE(keys.size(), kMostKeys);
    EXPECT_EQ(in.pending(), bytes.size() - keys.size());  // the rest is where it was
    // Each call takes its share, in order, to the last byte.
    size_t calls = 1;
    while (keys.size() < bytes.size()) {
        std::vector<Key> more;
        ASSERT_TRUE(input.poll_keys(more, 0)) << keys.size() << " of " << bytes.size();
        EXPECT_LE(more.size(), kMostKeys);
        keys.insert(keys.end(), more.begin(), more.end());
        ++calls;
    }
    ASSERT_EQ(keys.size(), bytes.size());
    for (size_t k = 0; k < keys.size(); ++k)
        ASSERT_EQ(keys[k], (Key{static_cast<uint8_t>(bytes[k]), 0})) << "key " << k;
    EXPECT_EQ(in.pending(), 0u);
    EXPECT_GE(calls, bytes.size() / kMostKeys);
}

// A flood larger than the kernel holds: the writer is held by the full pipe, as a terminal
// is by flow control, while the program takes the keys in its own time.
TEST(TerminalInput, AFloodOfMegabytesComesThroughWholeAndInOrder) {
    PipedStdin in;
    std::string chunk;
    while (chunk.size() + kPattern.size() <= 64 * 1024) chunk += kPattern;
    constexpr size_t kChunks = 256;  // 16 MB
    std::thread writer([&] {
        for (size_t k = 0; k < kChunks; ++k) write_all(in.writer(), chunk);
    });
    QuietOwner owner;
    TerminalInput input(owner);
    input.start(true, -1, -1);
    const size_t total = kChunks * chunk.size();
    size_t got = 0;
    bool in_order = true;
    while (got < total && in_order) {
        std::vector<Key> keys;
        input.poll_keys(keys, -1);  // blocks until input
        EXPECT_LE(keys.size(), kMostKeys);
        for (const Key& k : keys) {
            if (k != Key{static_cast<uint8_t>(kPattern[got % kPattern.size()]), 0}) in_order = false;
            ++got;
        }
    }
    writer.join();
    EXPECT_TRUE(in_order) << "key " << got;
    EXPECT_EQ(got, total);
}

}  // namespace
