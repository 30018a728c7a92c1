// Terminal input: standard input is polled and read without waiting, its bytes decoded
// into keys; a wait for a key is a blocking read, every other wait a poll of standard
// input and the signal pipe.
#include "platform/terminal/terminal_input.h"

#include <poll.h>
#include <sys/epoll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

[[gnu::hot]] uint64_t monotonic_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

[[gnu::hot]] uint64_t monotonic_ms() { return monotonic_us() / 1000u; }

[[gnu::hot]] uint64_t coarse_monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

TerminalInput::~TerminalInput() {
    if (epoll_fd_ >= 0) close(epoll_fd_);
}

bool TerminalInput::ready_epoll() {
    if (epoll_failed_) return false;
    if (epoll_fd_ >= 0 && epoll_news_fd_ == news_fd_) return true;
    if (epoll_fd_ >= 0) close(epoll_fd_);
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    bool ok = epoll_fd_ >= 0;
    for (int fd : {STDIN_FILENO, news_fd_}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (ok && fd >= 0) ok = epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) == 0;
    }
    if (!ok) {
        if (epoll_fd_ >= 0) close(epoll_fd_);
        epoll_fd_ = -1;
        epoll_failed_ = true;
        return false;
    }
    epoll_news_fd_ = news_fd_;
    return true;
}

void TerminalInput::start(bool utf8, int news_fd, int key_fd) {
    decoder_ = KeyDecoder(utf8);
    news_fd_ = news_fd;
    key_fd_ = key_fd;
    // Taken together now, the buffers every key passes through lie side by side in memory.
    events_.reserve(kHeldKeys);
    keys_.reserve(kHeldKeys);
}

[[gnu::hot]] void TerminalInput::take(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& e : events) {
        switch (e.kind) {
            case KeyEvent::KEY:
                if (!owner_.screen_hidden()) keys_.push_back(e.key);
                break;
            case KeyEvent::BREAK: owner_.break_now(); break;
            case KeyEvent::SUSPEND: owner_.suspend(); break;
        }
    }
}

// Bytes read from the terminal, decoded into keys.
void TerminalInput::take_bytes(const uint8_t* buf, size_t n, uint64_t now_ms) {
    events_.clear();
    decoder_.feed(buf, n, now_ms, events_);
    take(events_);
    events_.clear();
}

// The decoder's timers, after the input that came.
[[gnu::hot]] void TerminalInput::tick(uint64_t now_ms) {
    events_.clear();
    decoder_.tick(now_ms, events_);
    take(events_);
}

// Reads what the terminal has sent, without waiting, as far as the held keys have room.
[[gnu::hot]] void TerminalInput::read_input(bool readable) {
    uint8_t buf[kReadBytes];
    for (int rounds = 0; rounds < 64; ++rounds) {
        const size_t want = std::min(sizeof buf, room());
        if (want == 0) break;
        if (!readable) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) break;
            if (!(p.revents & POLLIN)) owner_.break_now();  // hung up: nobody is left to read to
        }
        readable = false;
        // Polled readable, so this read returns at once; standard input itself stays
        // blocking, as the shell expects to find it after us.
        ssize_t n = read(STDIN_FILENO, buf, want);
        if (n == 0) owner_.break_now();
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            owner_.break_now();
        }
        const uint64_t now_us = monotonic_us();
        take_bytes(buf, static_cast<size_t>(n), now_us / 1000u);
        if (static_cast<size_t>(n) < want) {  // a short read took all there was
            drained_us_ = now_us;
            break;
        }
    }
    tick(monotonic_ms());
}

// Sleeps until input, a signal's news or timeout_us (-1: no limit), no longer than the
// decoder's Esc timer; then handles what came. Returns the poll result.
[[gnu::hot]] int TerminalInput::wait(int64_t timeout_us) {
    uint64_t dl = decoder_.deadline();
    if (dl != UINT64_MAX) {
        uint64_t now = monotonic_ms();
        int64_t until = dl > now ? static_cast<int64_t>(dl - now) * 1000 : 0;
        if (timeout_us < 0 || until < timeout_us) timeout_us = until;
    }
    if (timeout_us < 0 && key_fd_ >= 0) {
        // The wait for a key is the read itself: one system call where a poll and a read
        // took two. A signal's handler points the descriptor away, so news never waits
        // for the next key.
        uint8_t buf[kWaitReadBytes];
        const ssize_t n = read(key_fd_, buf, sizeof buf);
        const int error = n < 0 ? errno : 0;
        owner_.service_signals();
        if (n > 0) {
            const uint64_t now_us = monotonic_us();
            take_bytes(buf, static_cast<size_t>(n), now_us / 1000u);
            if (static_cast<size_t>(n) == sizeof buf) {
                read_input();  // more may be waiting
            } else {
                drained_us_ = now_us;
                tick(now_us / 1000u);
            }
            return 1;
        }
        if (n == 0 && owner_.take_key_fd_back()) {
            owner_.service_signals();
            tick(monotonic_ms());
            return 0;
        }
        if (n < 0 && error == EINTR) {
            tick(monotonic_ms());
            return 0;
        }
        // Standard input was left non-blocking by whoever started the program: the waits
        // sleep in a poll from now on.
        if (n < 0 && error == EAGAIN) key_fd_ = -1;
        if (n == 0 || (n < 0 && error != EAGAIN)) owner_.break_now();  // hung up: nobody is left to read to
    }
    return wait_polled(timeout_us);
}

// A wait in a poll: one with a time limit, or any wait once standard input was found
// non-blocking.
int TerminalInput::wait_polled(int64_t timeout_us) {
    if (timeout_us < 0 && ready_epoll()) {
        epoll_event ev[2];
        const int r = epoll_wait(epoll_fd_, ev, 2, -1);
        owner_.service_signals();
        uint32_t input = 0;
        for (int i = 0; i < r; ++i)
            if (ev[i].data.fd == STDIN_FILENO) input = ev[i].events;
        if (input != 0) {
            read_input((input & EPOLLIN) != 0);
        } else {
            tick(monotonic_ms());
        }
        return r;
    }
    // With the held keys full the input is left where it is, and only the news and the time
    // are waited for: a readable descriptor would end the wait at once, again and again.
    pollfd p[2] = {{room() > 0 ? STDIN_FILENO : -1, POLLIN, 0}, {news_fd_, POLLIN, 0}};
    timespec ts{static_cast<time_t>(timeout_us / 1000000), static_cast<long>(timeout_us % 1000000) * 1000};
    int r = ppoll(p, 2, timeout_us < 0 ? nullptr : &ts, nullptr);
    owner_.service_signals();
    if (r > 0 && p[0].revents != 0) {
        read_input((p[0].revents & POLLIN) != 0);
    } else {
        tick(monotonic_ms());  // a lone Esc's time may be up
    }
    return r;
}

[[gnu::hot]] bool TerminalInput::poll_keys(std::vector<Key>& out, int timeout_ms) {
    owner_.service_signals();
    // A wait needs no look of its own first: the poll it sleeps in returns at once when
    // input is already there.
    if (timeout_ms == 0 && monotonic_us() - drained_us_ >= kFreshUs) read_input();
    // A wait without a time limit needs no clock.
    const uint64_t start = timeout_ms > 0 ? monotonic_ms() : 0;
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
    // One key at a time: a range insert is code of its own, away from the rest of a key's.
    for (const Key k : keys_) out.push_back(k);
    keys_.clear();
    return true;
}

// Sleeps, yet keeps reading the keyboard: keys get their true arrival times (an Esc stays
// an Esc), and the break ends the program at once.
void TerminalInput::sleep_ms(unsigned ms) {
    const uint64_t now = monotonic_us();
    // Delays that follow one another closely keep their pace: each counts from where the
    // one before was due to end, so the little work between them (a repaint, a key test)
    // does not add up over a sound cue or an autoscroll.
    const uint64_t from = (now >= delay_due_ && now - delay_due_ < kChainUs) ? delay_due_ : now;
    delay_due_ = from + static_cast<uint64_t>(ms) * 1000u;
    owner_.service_signals();
    for (;;) {
        uint64_t t = monotonic_us();
        if (t >= delay_due_) return;
        wait(static_cast<int64_t>(delay_due_ - t));
    }
}

}  // namespace platform
