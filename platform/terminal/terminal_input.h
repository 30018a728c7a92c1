// Terminal input: bytes from standard input through the key decoder, the lone Esc's
// deadline, waits that sleep until input, a signal's news or a timeout, and delays that
// keep their pace while the keyboard is still read.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device.h"
#include "platform/key_decoder.h"

namespace platform {

// The monotonic clock the terminal device runs on.
uint64_t monotonic_us();
uint64_t monotonic_ms();
// The clock's last tick: no reading of the processor's counter, a few ms coarse.
uint64_t coarse_monotonic_ms();

class TerminalInput {
public:
    // What the input hands to its owner besides keys.
    class Owner {
    public:
        virtual void service_signals() = 0;         // a signal's news may be waiting
        [[noreturn]] virtual void break_now() = 0;  // the break key, or nobody left to read
        virtual void suspend() = 0;                 // the suspend key
        // The program's screen is hidden (by the too-small notice): keys typed now would
        // act unseen, so they are dropped; the break and the suspend key still act.
        virtual bool screen_hidden() = 0;
        // After a read of 0 from the key descriptor: true if a signal had pointed it away,
        // which is now undone; false if the terminal hung up.
        virtual bool take_key_fd_back() = 0;

    protected:
        ~Owner() = default;
    };

    explicit TerminalInput(Owner& owner) : owner_(owner) {}
    ~TerminalInput();
    TerminalInput(const TerminalInput&) = delete;
    TerminalInput& operator=(const TerminalInput&) = delete;
    // utf8: the terminal sends UTF-8; news_fd: readable when a signal left news; key_fd:
    // the terminal's input for the blocking read of a wait for a key, or -1.
    void start(bool utf8, int news_fd, int key_fd);

    // Keys decoded and not yet handed out, at most (and those a held sequence's bytes
    // make): input past them stays in the kernel's buffer, where flow control holds the
    // terminal, until the program takes these, so a paste of megabytes while it is busy
    // grows no memory and loses no key.
    static constexpr size_t kMaxHeldKeys = 4096;

    // As Device::poll_keys and Device::sleep_ms.
    bool poll_keys(std::vector<Key>& out, int timeout_ms);
    void sleep_ms(unsigned ms);

private:
    Owner& owner_;
    KeyDecoder decoder_;
    int news_fd_ = -1;
    int key_fd_ = -1;  // read, blocking, by a wait without a time limit; -1: those poll too
    static constexpr size_t kReadBytes = 4096;
    // A key's bytes and more: the wait reads into a small buffer, which keeps a key's stack
    // on fewer pages, and reads on with read_input when it fills.
    static constexpr size_t kWaitReadBytes = 256;
    static constexpr size_t kHeldKeys = 64;  // keys the buffers hold before they grow
    std::vector<Key> keys_;                  // decoded, not yet handed out
    std::vector<KeyEvent> events_;           // what the decoder made of the last input, kept to be reused

    // Delays closer than this to the one before keep its pace.
    static constexpr uint64_t kChainUs = 2000;
    uint64_t delay_due_ = 0;  // when the last delay was due to end
    // When a read last took all the input there was. A key test this soon after it needs no
    // poll of its own: a key typed since is read by the wait that follows at once.
    static constexpr uint64_t kFreshUs = 500;
    uint64_t drained_us_ = 0;
    // Where the key descriptor cannot be read blocking (standard input left non-blocking),
    // the waits without a time limit sleep in epoll on standard input and the news: the two
    // stay registered, where each ppoll registers and removes both. -1 until the first such
    // wait; ppoll if it fails.
    int epoll_fd_ = -1;
    int epoll_news_fd_ = -1;  // the news descriptor registered
    bool epoll_failed_ = false;
    bool ready_epoll();

    // Bytes the input may read now: each makes at most one key.
    size_t room() const { return keys_.size() < kMaxHeldKeys ? kMaxHeldKeys - keys_.size() : 0; }
    void read_input(bool readable = false);
    void take_bytes(const uint8_t* buf, size_t n, uint64_t now_ms);
    void tick(uint64_t now_ms);
    void take(const std::vector<KeyEvent>& events);
    int wait(int64_t timeout_us);
    // Out of line, so that the code of a key's wait, the blocking read, stays small.
    [[gnu::noinline]] int wait_polled(int64_t timeout_us);
};

}  // namespace platform
