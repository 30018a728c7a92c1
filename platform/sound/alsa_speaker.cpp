// The speaker on ALSA's default PCM. One detached thread makes every ALSA call, so a slow,
// missing or frozen sound server can delay or silence the tones but never hold up the program.
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/sound/alsa_speaker.h"
#include "platform/sound/square_synth.h"

namespace platform {

namespace {

// ALSA is loaded when the first cue plays (never with the sound off), not at start, and
// the audio thread starts then too. Each function is reached through a pointer of the
// same name, which hides the library's own declaration in this file.
#define QUORVANE_ALSA_FUNCTIONS(X)            \
    X(snd_lib_error_set_handler)              \
    X(snd_pcm_avail_update)                   \
    X(snd_pcm_close)                          \
    X(snd_pcm_delay)                          \
    X(snd_pcm_drop)                           \
    X(snd_pcm_hw_params)                      \
    X(snd_pcm_hw_params_any)                  \
    X(snd_pcm_hw_params_free)                 \
    X(snd_pcm_hw_params_get_buffer_size)      \
    X(snd_pcm_hw_params_get_period_size)      \
    X(snd_pcm_hw_params_malloc)               \
    X(snd_pcm_hw_params_set_access)           \
    X(snd_pcm_hw_params_set_buffer_time_near) \
    X(snd_pcm_hw_params_set_channels)         \
    X(snd_pcm_hw_params_set_format)           \
    X(snd_pcm_hw_params_set_period_time_near) \
    X(snd_pcm_hw_params_set_rate_near)        \
    X(snd_pcm_hw_params_set_rate_resample)    \
    X(snd_pcm_open)                           \
    X(snd_pcm_prepare)                        \
    X(snd_pcm_recover)                        \
    X(snd_pcm_sw_params)                      \
    X(snd_pcm_sw_params_current)              \
    X(snd_pcm_sw_params_free)                 \
    X(snd_pcm_sw_params_malloc)               \
    X(snd_pcm_sw_params_set_avail_min)        \
    X(snd_pcm_sw_params_set_start_threshold)  \
    X(snd_pcm_wait)                           \
    X(snd_pcm_writei)
#define QUORVANE_DECLARE(f) decltype(&::f) f = nullptr;
QUORVANE_ALSA_FUNCTIONS(QUORVANE_DECLARE)
#undef QUORVANE_DECLARE

// Whether ALSA and every function used here could be loaded; tried once.
bool load_alsa() {
    static const bool loaded = [] {
        void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        bool all = true;
#define QUORVANE_LOAD(f) all = all && (f = reinterpret_cast<decltype(f)>(dlsym(lib, #f))) != nullptr;
        QUORVANE_ALSA_FUNCTIONS(QUORVANE_LOAD)
#undef QUORVANE_LOAD
        return all;
    }();
    return loaded;
}

constexpr unsigned kWantedRate = 48000;
constexpr unsigned kBufferUs = 10000;
constexpr unsigned kPeriodUs = 2500;
constexpr uint32_t kMinDelayUs = 6000;
// A change is stamped a moment before it is queued; rendering this far behind the clock keeps a
// sample from being made in that moment without the change.
constexpr uint64_t kGuardUs = 200;
// After the last tone, the stream is kept this much longer than the queued audio needs.
constexpr uint64_t kTailMarginUs = 3000;
// How long the program waits at exit for the thread to finish.
constexpr uint64_t kShutdownWaitUs = 50000;
// How long the thread keeps playing after exit was asked before it gives up on the stream.
constexpr uint64_t kStopGraceUs = 40000;

void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

uint64_t monotonic_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

timespec to_timespec(uint64_t us) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(us / 1000000u);
    ts.tv_nsec = static_cast<long>(us % 1000000u) * 1000;
    return ts;
}

void sleep_until(uint64_t us) {
    const timespec ts = to_timespec(us);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// What the program thread and the audio thread share. Either may outlive the other, so it is
// owned by both.
struct Shared {
    ToneQueue queue;
    sem_t wake;  // posted after every change and at stop; the audio thread sleeps on it
    sem_t done;  // posted once when the audio thread has closed everything
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> stop_at_us{0};
    std::atomic<bool> finished{false};  // no device, or closed: changes are no longer wanted

    Shared() {
        sem_init(&wake, 0, 0);
        sem_init(&done, 0, 0);
    }
    ~Shared() {
        sem_destroy(&wake);
        sem_destroy(&done);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
};

struct StreamParams {
    unsigned rate = kWantedRate;
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
};

bool configure(snd_pcm_t* pcm, StreamParams& out) {
    snd_pcm_hw_params_t* hw = nullptr;
    if (snd_pcm_hw_params_malloc(&hw) < 0) return false;
    std::unique_ptr<snd_pcm_hw_params_t, void (*)(snd_pcm_hw_params_t*)> hw_owner(hw, snd_pcm_hw_params_free);
    unsigned rate = kWantedRate;
    unsigned buffer_us = kBufferUs;
    unsigned period_us = kPeriodUs;
    int dir = 0;
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0 || snd_pcm_hw_params_set_channels(pcm, hw, 1) < 0)
        return false;
    // A device that cannot resample still plays at its own rate; the synth renders at that one.
    snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
    if (snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, &dir) < 0) return false;
    // A device that cannot give these sizes gives the nearest; the delay below adapts.
    dir = 0;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_us, &dir);
    dir = 0;
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &period_us, &dir);
    if (snd_pcm_hw_params(pcm, hw) < 0) return false;
    snd_pcm_hw_params_get_buffer_size(hw, &out.buffer);
    snd_pcm_hw_params_get_period_size(hw, &out.period, &dir);
    out.rate = rate;
    if (out.rate == 0 || out.period == 0 || out.buffer < out.period) return false;

    snd_pcm_sw_params_t* sw = nullptr;
    if (snd_pcm_sw_params_malloc(&sw) < 0) return false;
    std::unique_ptr<snd_pcm_sw_params_t, void (*)(snd_pcm_sw_params_t*)> sw_owner(sw, snd_pcm_sw_params_free);
    // Playback starts with the first write: the stream only ever holds about the delay's worth,
    // never a full buffer, so waiting for a full buffer would never start it.
    return snd_pcm_sw_params_current(pcm, sw) >= 0 && snd_pcm_sw_params_set_start_threshold(pcm, sw, out.period) >= 0 &&
           snd_pcm_sw_params_set_avail_min(pcm, sw, out.period) >= 0 && snd_pcm_sw_params(pcm, sw) >= 0;
}

// Sleeps until a change is queued, stop is asked or the deadline (0: none) passes. True when a
// change is waiting. Once stop is asked, a deadline is still slept out so the last tone's end
// is heard.
bool wait_for_change(Shared& sh, uint64_t deadline_us) {
    for (;;) {
        // Take the pending wake-ups first, then look: a change queued after the look posts again.
        while (sem_trywait(&sh.wake) == 0) {
        }
        if (sh.queue.front() != nullptr) return true;
        if (sh.stop.load(std::memory_order_acquire)) {
            if (deadline_us != 0) sleep_until(deadline_us);
            return false;
        }
        if (deadline_us == 0) {
            sem_wait(&sh.wake);
        } else {
            const timespec ts = to_timespec(deadline_us);
            if (sem_clockwait(&sh.wake, CLOCK_MONOTONIC, &ts) != 0 && errno == ETIMEDOUT)
                return sh.queue.front() != nullptr;
        }
    }
}

// Writes all n samples, waiting for room as needed. False when the stream broke and was recovered,
// so the synth must find its place again.
bool write_all(Shared& sh, snd_pcm_t* pcm, const int16_t* samples, size_t n) {
    while (n > 0) {
        const snd_pcm_sframes_t r = snd_pcm_writei(pcm, samples, n);
        if (r == -EAGAIN) {
            if (sh.stop.load(std::memory_order_acquire) && monotonic_us() > sh.stop_at_us.load() + kStopGraceUs)
                return true;
            snd_pcm_wait(pcm, 10);
            continue;
        }
        if (r < 0) {
            snd_pcm_recover(pcm, static_cast<int>(r), 1);
            return false;
        }
        samples += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

void play(Shared& sh) {
    snd_pcm_t* pcm = nullptr;
    StreamParams params;
    // The only attempt: without a device the speaker stays silent for the whole run.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
    if (!configure(pcm, params)) {
        snd_pcm_close(pcm);
        return;
    }

    SynthConfig config;
    config.rate = params.rate;
    const uint64_t period_us = uint64_t{params.period} * 1000000u / params.rate;
    // The delay covers one period of rendering plus the thread's wake-up lateness.
    config.delay_us = std::max<uint32_t>(kMinDelayUs, static_cast<uint32_t>(2 * period_us + 1000));
    SquareSynth synth(sh.queue, config);
    const size_t period = params.period;
    const size_t first_fill = synth.frames_due(0);
    std::vector<int16_t> buf(std::max(4 * period, first_fill));
    // Far behind the clock (a stalled server, a suspended process): skip the stale part.
    const size_t max_behind = std::max<size_t>(params.rate / 10, 2 * params.buffer);

    bool live = false;  // the stream is prepared and being fed
    for (;;) {
        const bool stopping = sh.stop.load(std::memory_order_acquire);
        if (!live) {
            if (stopping || !wait_for_change(sh, 0) || sh.stop.load(std::memory_order_acquire)) break;
            if (snd_pcm_prepare(pcm) < 0) break;
            live = true;
        }
        if (stopping && monotonic_us() > sh.stop_at_us.load() + kStopGraceUs) break;

        const uint64_t now = monotonic_us() - kGuardUs;
        const size_t due = synth.frames_due(now);
        if (due > max_behind) {
            synth.resync();
            continue;
        }
        if (due < period) {
            sleep_until(monotonic_us() + (period - due) * 1000000u / params.rate + 1);
            continue;
        }
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        if (avail < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(avail), 1) < 0) break;
            synth.resync();
            continue;
        }
        if (static_cast<size_t>(avail) < period) {
            const int w = snd_pcm_wait(pcm, 10);
            if (w < 0) {
                if (snd_pcm_recover(pcm, w, 1) < 0) break;
                synth.resync();
            } else if (w > 0 && snd_pcm_avail_update(pcm) < static_cast<snd_pcm_sframes_t>(period)) {
                // Some plugins report ready before a period is free; don't spin on them.
                sleep_until(monotonic_us() + period_us / 2);
            }
            continue;
        }
        const size_t n = std::min({due, static_cast<size_t>(avail), buf.size()});
        synth.render(buf.data(), n, now);
        if (!write_all(sh, pcm, buf.data(), n)) {
            synth.resync();
            continue;
        }
        if (synth.idle()) {
            // Let what is queued play out, then stop the stream so an idle speaker costs nothing.
            snd_pcm_sframes_t queued = 0;
            if (snd_pcm_delay(pcm, &queued) < 0 || queued < 0) queued = 0;
            const uint64_t tail_end = monotonic_us() + uint64_t(queued) * 1000000u / params.rate + kTailMarginUs;
            if (wait_for_change(sh, tail_end)) continue;  // the next tone joins this stream
            snd_pcm_drop(pcm);
            live = false;
        }
    }
    if (live) snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
}

class AlsaSpeaker final : public Speaker {
public:
    explicit AlsaSpeaker(std::shared_ptr<Shared> shared) : sh_(std::move(shared)) {}
    ~AlsaSpeaker() override { shutdown(); }

    // Program thread only: the queue has a single producer.
    void tone(unsigned hz) override {
        if (closed_ || sh_->finished.load(std::memory_order_acquire)) return;
        sh_->queue.push(hz, monotonic_us());
        sem_post(&sh_->wake);
    }

    void shutdown() override {
        if (closed_) return;
        closed_ = true;
        const uint64_t now = monotonic_us();
        // A tone still sounding at exit ends here rather than when the stream is cut.
        if (!sh_->finished.load(std::memory_order_acquire)) sh_->queue.push(0, now);
        sh_->stop_at_us.store(now);
        sh_->stop.store(true, std::memory_order_release);
        sem_post(&sh_->wake);
        const timespec deadline = to_timespec(now + kShutdownWaitUs);
        while (sem_clockwait(&sh_->done, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR) {
        }
    }

private:
    std::shared_ptr<Shared> sh_;
    bool closed_ = false;
};

}  // namespace

namespace {

std::unique_ptr<Speaker> start_alsa_speaker() {
    if (!load_alsa()) return nullptr;
    // Without a device ALSA would print several lines onto the terminal; nothing of it is wanted.
    snd_lib_error_set_handler(ignore_alsa_message);
    auto shared = std::make_shared<Shared>();
    // Signals go to the program thread: the audio thread, and any thread ALSA starts from it,
    // block them all.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        std::thread([shared] {
            play(*shared);
            shared->finished.store(true, std::memory_order_release);
            sem_post(&shared->done);
        }).detach();
    } catch (...) {
        shared->finished.store(true, std::memory_order_release);
        sem_post(&shared->done);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return std::make_unique<AlsaSpeaker>(std::move(shared));
}

// Starts the ALSA speaker at the first tone; silent when ALSA cannot be loaded.
class LazySpeaker final : public Speaker {
public:
    void tone(unsigned hz) override {
        if (!tried_) {
            tried_ = true;
            real_ = start_alsa_speaker();
        }
        if (real_) real_->tone(hz);
    }
    void shutdown() override {
        if (real_) real_->shutdown();
    }

private:
    bool tried_ = false;             // the real speaker has been asked for
    std::unique_ptr<Speaker> real_;  // null until the first tone, or when ALSA is missing
};

}  // namespace

std::unique_ptr<Speaker> open_alsa_speaker() { return std::make_unique<LazySpeaker>(); }

}  // namespace platform
