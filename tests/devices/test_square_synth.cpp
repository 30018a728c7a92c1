// The speaker's sound: the cues rendered offline through the square-wave synth and measured
// from their edges, and the ALSA speaker as it behaves on this machine.
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sound/alsa_speaker.h"
#include "platform/sound/square_synth.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::SquareSynth;
using platform::SynthConfig;
using platform::ToneQueue;

constexpr unsigned kRate = 48000;
constexpr double kSamplesPerMs = kRate / 1000.0;
constexpr size_t kHalfMs = 24;   // samples
constexpr uint64_t kCallUs = 1;  // what one SOUND call takes on the program thread

// ---- Cues as the program plays them ----------------------------------------------------------

struct Step {
    unsigned hz;       // SOUND(hz), 0 for NOSOUND
    unsigned wait_us;  // the DELAY after it
};

std::vector<Step> pink() {
    std::vector<Step> cue;
    for (unsigned k = 1; k <= 10; ++k) cue.push_back({k * 300, 0});
    cue.back().wait_us = 3000;
    cue.push_back({50, 20000});
    cue.push_back({0, 0});
    return cue;
}

std::vector<Step> soundup() {
    std::vector<Step> cue;
    for (unsigned k = 1; k <= 60; ++k) {
        const unsigned ms = k <= 9 ? 5 : k <= 20 ? 3 : k <= 50 ? 2 : 3;
        cue.push_back({k * 100, ms * 1000});
    }
    cue.push_back({0, 0});
    return cue;
}

struct Stamped {
    uint64_t at_us;
    unsigned hz;
};

std::vector<Stamped> stamp(const std::vector<Step>& cue, uint64_t start_us) {
    std::vector<Stamped> out;
    uint64_t t = start_us;
    for (const Step& s : cue) {
        out.push_back({t, s.hz});
        t += kCallUs + s.wait_us;
    }
    return out;
}

// The tones a cue should leave audible: zero-length ones (the click's chirp) are set faster
// than a sample lasts, so they leave at most a sample or two before the next tone.
struct Expected {
    unsigned hz;
    double ms;          // as the cue's waits say
    double stamped_ms;  // as the stamps say, which the synth should keep to the sample
};

std::vector<Expected> audible(const std::vector<Step>& cue) {
    std::vector<Expected> out;
    for (const Step& s : cue)
        if (s.hz != 0 && s.wait_us != 0) out.push_back({s.hz, s.wait_us / 1000.0, (s.wait_us + kCallUs) / 1000.0});
    return out;
}

// ---- The audio side, simulated ---------------------------------------------------------------

// Wakes first pickup_us after the first change, then at the given intervals in turn; each time
// the program has already queued every change stamped up to then. Like the real thread it does
// not render while idle; each new run (after a re-anchor) is returned separately.
std::vector<std::vector<int16_t>> render_offline(const std::vector<Stamped>& changes, uint64_t pickup_us,
                                                 const std::vector<uint64_t>& intervals_us, SynthConfig config = {}) {
    ToneQueue queue;
    SquareSynth synth(queue, config);
    std::vector<std::vector<int16_t>> runs;
    size_t next = 0;
    uint64_t t = changes.front().at_us + pickup_us;
    const uint64_t end = changes.back().at_us + config.delay_us + 20000;
    std::vector<int16_t> buf;
    for (size_t wake = 0; t < end; t += intervals_us[wake++ % intervals_us.size()]) {
        bool pushed = false;
        for (; next < changes.size() && changes[next].at_us <= t; ++next, pushed = true)
            queue.push(changes[next].hz, changes[next].at_us);
        if (synth.idle() && !pushed) continue;
        if (synth.idle() || runs.empty()) runs.emplace_back();
        buf.resize(synth.frames_due(t));
        synth.render(buf.data(), buf.size(), t);
        runs.back().insert(runs.back().end(), buf.begin(), buf.end());
    }
    return runs;
}

// ---- Measuring tones from the samples --------------------------------------------------------

int sign_of(int16_t v) { return (v > 0) - (v < 0); }

// Whether samples [s, e) are a square wave of hz that starts at s: never silent, and its j-th
// edge within a sample of j half-periods from s, with no edge missing before e.
bool is_tone(const std::vector<int16_t>& x, unsigned hz, size_t s, size_t e) {
    if (s >= e || x[s] == 0) return false;
    const double half = kRate / (2.0 * hz);
    size_t last = s;
    int j = 0;
    for (size_t i = s + 1; i < e; ++i) {
        if (x[i] == 0) return false;
        if (sign_of(x[i]) == sign_of(x[i - 1])) continue;
        ++j;
        if (std::fabs(double(i - s) - j * half) > 1.0) return false;
        last = i;
    }
    return double(e - last) <= half + 1.0;
}

bool is_silent(const std::vector<int16_t>& x, size_t s, size_t e) {
    for (size_t i = s; i < e; ++i)
        if (x[i] != 0) return false;
    return true;
}

struct Measured {
    unsigned hz;
    size_t start;
    size_t length;  // samples
};

struct Analysis {
    std::vector<Measured> tones;
    std::string error;  // empty when every expected tone was found, then silence
};

// Finds the expected tones one after another. Each ends at the edge nearest its nominal end
// (searched within half a millisecond) after which the next tone, or for the last one silence
// to the end, follows.
Analysis find_tones(const std::vector<int16_t>& x, const std::vector<Expected>& want) {
    Analysis a;
    size_t onset = 0;
    while (onset < x.size() && x[onset] == 0) ++onset;
    if (onset == x.size()) {
        a.error = "no sound at all";
        return a;
    }
    const auto is_edge = [&](size_t i) { return i == x.size() || sign_of(x[i]) != sign_of(x[i - 1]); };
    // At most two samples of the chirp before the first tone.
    size_t b = onset;
    const size_t first_probe = std::min<size_t>(96, size_t(want[0].ms * kSamplesPerMs));
    while (b < onset + 2 && !is_tone(x, want[0].hz, b, std::min(x.size(), b + first_probe))) ++b;
    for (size_t k = 0; k < want.size(); ++k) {
        const size_t nominal = size_t(std::lround(want[k].ms * kSamplesPerMs));
        const bool last = k + 1 == want.size();
        size_t best = 0;
        const size_t hi = std::min(x.size(), b + nominal + kHalfMs);
        for (size_t e = b + 1; e <= hi; ++e) {
            if (!is_edge(e) || !is_tone(x, want[k].hz, b, e)) continue;
            bool next_ok;
            if (last) {
                next_ok = is_silent(x, e, x.size());
            } else {
                const size_t next_nominal = size_t(want[k + 1].ms * kSamplesPerMs);
                const size_t probe = std::clamp<size_t>(next_nominal / 2, 1, 96);
                next_ok = e < x.size() && is_tone(x, want[k + 1].hz, e, std::min(x.size(), e + probe));
            }
            const auto off = [&](size_t end) {
                return std::llabs(static_cast<long long>(end - b) - static_cast<long long>(nominal));
            };
            if (next_ok && (best == 0 || off(e) < off(best))) best = e;
        }
        if (best == 0) {
            a.error = "tone " + std::to_string(k + 1) + " (" + std::to_string(want[k].hz) + " Hz) not found at " +
                      std::to_string(double(b - onset) / kSamplesPerMs) + " ms";
            return a;
        }
        a.tones.push_back({want[k].hz, b, best - b});
        b = best;
    }
    return a;
}

void expect_cue(const std::vector<int16_t>& samples, const std::vector<Expected>& want, const std::string& what) {
    const Analysis a = find_tones(samples, want);
    ASSERT_EQ(a.error, "") << what;
    ASSERT_EQ(a.tones.size(), want.size()) << what;
    for (size_t k = 0; k < want.size(); ++k) {
        const double got_ms = a.tones[k].length / kSamplesPerMs;
        EXPECT_NEAR(got_ms, want[k].ms, 0.5) << what << ": tone " << k + 1 << ", " << want[k].hz << " Hz";
        // The stamps are kept to the sample, however the rendering was sliced.
        EXPECT_NEAR(got_ms, want[k].stamped_ms, 1.5 / kSamplesPerMs)
            << what << ": tone " << k + 1 << ", " << want[k].hz << " Hz";
    }
}

// ---- Offline rendering -----------------------------------------------------------------------

struct WakePattern {
    const char* name;
    uint64_t pickup_us;  // first wake after the first change; under D
    std::vector<uint64_t> intervals_us;
};

const std::vector<WakePattern> kWakePatterns = {
    {"every period, on time", 0, {2500}},
    {"ragged wake-ups", 3100, {700, 2900, 1300, 4100, 500, 2500}},
    {"picked up just inside the delay", 5900, {2500}},
    {"coarse slices", 1000, {5500}},
    {"one sample at a time", 200, {21}},
};

TEST(SquareSynthCues, SoundupKeepsAllSixtyTonesAtTheirLengths) {
    const auto cue = soundup();
    for (const WakePattern& w : kWakePatterns) {
        const auto runs = render_offline(stamp(cue, 1000000), w.pickup_us, w.intervals_us);
        ASSERT_EQ(runs.size(), 1u) << w.name;
        const auto want = audible(cue);
        ASSERT_EQ(want.size(), 60u);
        expect_cue(runs[0], want, w.name);
    }
}

TEST(SquareSynthCues, PinkKeepsItsHighToneAndItsThud) {
    const auto cue = pink();
    for (const WakePattern& w : kWakePatterns) {
        const auto runs = render_offline(stamp(cue, 1000000), w.pickup_us, w.intervals_us);
        ASSERT_EQ(runs.size(), 1u) << w.name;
        const auto want = audible(cue);  // 3000 Hz for 3 ms, 50 Hz for 20 ms
        ASSERT_EQ(want.size(), 2u);
        expect_cue(runs[0], want, w.name);
    }
}

TEST(SquareSynthCues, ToneLengthsFollowTheStampsNotTheWaits) {
    // A DELAY that oversleeps stretches its tone by just that much, and no other.
    const std::vector<Step> cue = {{1000, 3000}, {2000, 2000}, {4000, 3000}, {0, 0}};
    auto stamps = stamp(cue, 500000);
    for (size_t i = 1; i < stamps.size(); ++i) stamps[i].at_us += 1200;
    const auto runs = render_offline(stamps, 1500, {2500});
    ASSERT_EQ(runs.size(), 1u);
    auto want = audible(cue);
    want[0].ms += 1.2;
    want[0].stamped_ms += 1.2;
    expect_cue(runs[0], want, "overslept");
}

TEST(SquareSynthCues, APickupLaterThanTheDelayLosesOnlyTheStart) {
    // The audio side woke 3 ms too late: what was due then sounds at once, so the first tone
    // is 3 ms short and everything after it is untouched.
    const SynthConfig config;
    const auto cue = soundup();
    const auto runs = render_offline(stamp(cue, 1000000), config.delay_us + 3000, {2500}, config);
    ASSERT_EQ(runs.size(), 1u);
    auto want = audible(cue);
    want[0].ms -= 3;
    want[0].stamped_ms -= 3;
    expect_cue(runs[0], want, "late pickup");
}

TEST(SquareSynthCues, EachCueAfterSilenceStartsAFreshRun) {
    // Two clicks 200 ms apart: the synth goes idle between them, the thread stops rendering, and
    // the second click is anchored to its own pickup.
    auto changes = stamp(pink(), 1000000);
    const auto second = stamp(pink(), 1200000);
    changes.insert(changes.end(), second.begin(), second.end());
    const auto runs = render_offline(changes, 2000, {1000, 3000});
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& run : runs) expect_cue(run, audible(pink()), "click");
    // Only the delay's worth of silence leads each run; the idle time itself is not rendered.
    for (const auto& run : runs) {
        size_t lead = 0;
        while (lead < run.size() && run[lead] == 0) ++lead;
        EXPECT_LE(lead, size_t(SynthConfig{}.delay_us * kSamplesPerMs / 1000) + 1);
    }
}

TEST(SquareSynthCues, SilenceAndInaudibleTonesRenderAsZero) {
    ToneQueue queue;
    SquareSynth synth(queue);
    queue.push(30000, 100);  // above hearing: nothing to render, though the speaker is "on"
    std::vector<int16_t> buf(2000, 1);
    synth.render(buf.data(), buf.size(), 100);
    EXPECT_TRUE(is_silent(buf, 0, buf.size()));
    EXPECT_FALSE(synth.idle());
    queue.push(0, 200);
    synth.render(buf.data(), buf.size(), 50000);
    EXPECT_TRUE(is_silent(buf, 0, buf.size()));
    EXPECT_TRUE(synth.idle());
}

TEST(ToneQueue, OverflowKeepsOrderAndTheLastWord) {
    ToneQueue queue;
    const uint32_t n = ToneQueue::kCapacity + 500;
    for (uint32_t i = 1; i <= n; ++i) queue.push(i, i);
    queue.push(0, n + 1);  // NOSOUND after a flood must still arrive
    std::vector<uint32_t> got;
    while (const auto* c = queue.front()) {
        got.push_back(c->hz);
        queue.pop();
    }
    ASSERT_EQ(got.size(), ToneQueue::kCapacity + 1);
    for (uint32_t i = 0; i < ToneQueue::kCapacity; ++i) ASSERT_EQ(got[i], i + 1);
    EXPECT_EQ(got.back(), 0u);
    // Drained, it queues normally again.
    queue.push(440, 7);
    ASSERT_NE(queue.front(), nullptr);
    EXPECT_EQ(queue.front()->hz, 440u);
    EXPECT_EQ(queue.front()->at_us, 7u);
}

// ---- The ALSA speaker --------------------------------------------------------------------------

// Whatever reaches file descriptor 2 while it lives.
class StderrCapture {
public:
    StderrCapture() {
        int fds[2];
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) std::abort();
        read_ = fds[0];
        std::fflush(stderr);
        saved_ = dup(2);
        dup2(fds[1], 2);
        close(fds[1]);
    }
    ~StderrCapture() { finish(); }
    std::string finish() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
            char buf[4096];
            ssize_t n;
            while ((n = read(read_, buf, sizeof buf)) > 0) text_.append(buf, size_t(n));
            close(read_);
        }
        return text_;
    }

private:
    int read_ = -1;
    int saved_ = -1;
    std::string text_;
};

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Hang guards only: each of these normally takes well under a few milliseconds.
constexpr double kHangMs = 1000;

TEST(AlsaSpeaker, OnThisMachineItIsQuietPromptAndNeverBlocks) {
    StderrCapture capture;
    // Back to ALSA's own printing, so only the speaker can have silenced it.
    snd_lib_error_set_handler(nullptr);
    auto t = std::chrono::steady_clock::now();
    auto speaker = platform::open_alsa_speaker();
    EXPECT_LT(ms_since(t), kHangMs);
    t = std::chrono::steady_clock::now();
    for (int round = 0; round < 20; ++round)
        for (unsigned k = 1; k <= 60; ++k) speaker->tone(k * 100);
    speaker->tone(0);
    EXPECT_LT(ms_since(t), kHangMs);
    t = std::chrono::steady_clock::now();
    speaker->shutdown();
    speaker.reset();
    EXPECT_LT(ms_since(t), kHangMs);
    EXPECT_EQ(capture.finish(), "");
}

// A config whose default PCM records everything written to it into a file.
class AlsaFileRig : public ::testing::Test {
protected:
    void SetUp() override {
        raw_ = dir_ + "/out.raw";
        conf_ = dir_ + "/asound.conf";
        std::ofstream(conf_) << "pcm.!default {\n  type file\n  slave.pcm { type null }\n"
                             << "  file \"" << raw_ << "\"\n  format \"raw\"\n}\n";
        if (const char* old = std::getenv("ALSA_CONFIG_PATH")) old_ = old, had_old_ = true;
        setenv("ALSA_CONFIG_PATH", conf_.c_str(), 1);
    }
    void TearDown() override {
        if (had_old_)
            setenv("ALSA_CONFIG_PATH", old_.c_str(), 1);
        else
            unsetenv("ALSA_CONFIG_PATH");
    }
    std::vector<int16_t> recorded() const {
        std::ifstream in(raw_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(bytes.size() / 2);
        if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    test_support::TempDir tmp_{"quorvane-alsa"};
    std::string dir_ = tmp_.path(), raw_, conf_, old_;
    bool had_old_ = false;
};

struct Burst {
    size_t start, length;
};

// The stretches of sound between silences.
std::vector<Burst> bursts(const std::vector<int16_t>& x) {
    std::vector<Burst> out;
    for (size_t i = 0; i < x.size();) {
        if (x[i] == 0) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < x.size() && x[j] != 0) ++j;
        out.push_back({i, j - i});
        i = j;
    }
    return out;
}

// Waits, without a timer, until the recorded samples pass test: each change to the rig's
// folder wakes it. False if that has not happened within a hang guard.
template <class Test>
bool wait_for_recording(const std::string& dir, const std::function<std::vector<int16_t>()>& recorded, Test test) {
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0 || inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE) < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(kHangMs) * 5);
    bool passed = false;
    for (;;) {
        if ((passed = test(recorded()))) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) > 0) {
            char events[4096];
            while (read(fd, events, sizeof events) > 0) {
            }
        }
    }
    close(fd);
    return passed;
}

// The last burst of x has lasted at least ms and is still sounding.
bool sounding_for(const std::vector<int16_t>& x, size_t burst_index, double ms) {
    const auto b = bursts(x);
    return b.size() == burst_index + 1 && b.back().length >= size_t(ms * kSamplesPerMs);
}

// Idle cost and pacing are figures for the bench (bench/speaker_idle.cpp); here the tones
// and the silence between them are waited for as they reach the device.
TEST_F(AlsaFileRig, TonesReachTheDeviceAsSquareWavesWithSilenceBetween) {
    StderrCapture capture;
    const auto recording = [this] { return recorded(); };
    auto speaker = platform::open_alsa_speaker();

    auto t = std::chrono::steady_clock::now();
    speaker->tone(1000);
    ASSERT_TRUE(wait_for_recording(dir_, recording, [](const auto& x) { return sounding_for(x, 0, 20); }));
    speaker->tone(0);
    const double first_ms = ms_since(t);
    // The stream renders silence from the moment of the change.
    ASSERT_TRUE(wait_for_recording(dir_, recording, [](const auto& x) {
        const auto b = bursts(x);
        return b.size() == 1 && b[0].start + b[0].length < x.size();
    }));

    t = std::chrono::steady_clock::now();
    speaker->tone(2000);
    ASSERT_TRUE(wait_for_recording(dir_, recording, [](const auto& x) { return sounding_for(x, 1, 20); }));
    speaker->tone(0);
    const double second_ms = ms_since(t);
    ASSERT_TRUE(wait_for_recording(dir_, recording, [](const auto& x) {
        const auto b = bursts(x);
        return b.size() == 2 && b[1].start + b[1].length < x.size();
    }));
    speaker->shutdown();
    speaker.reset();
    EXPECT_EQ(capture.finish(), "");

    const std::vector<int16_t> x = recorded();
    const std::vector<Burst> b = bursts(x);
    ASSERT_EQ(b.size(), 2u) << x.size() << " samples recorded";
    const struct {
        unsigned hz;
        double played_ms;
    } want[] = {{1000, first_ms}, {2000, second_ms}};
    for (int k = 0; k < 2; ++k) {
        const Burst& burst = b[size_t(k)];
        EXPECT_TRUE(is_tone(x, want[k].hz, burst.start, burst.start + burst.length)) << want[k].hz << " Hz";
        const double ms = burst.length / kSamplesPerMs;
        EXPECT_LE(ms, want[k].played_ms + 1.0) << want[k].hz << " Hz";
        EXPECT_GE(ms, 20.0) << want[k].hz << " Hz";
    }
}

// Whether a thread of this process is blocked in open() or openat(), as the speaker's thread
// is once it opens a pipe that nobody reads; watched through /proc rather than by sleeping.
static bool a_thread_waits_in_open() {
    constexpr long kOpen = 2, kOpenat = 257;  // x86-64 system call numbers
    const auto start = std::chrono::steady_clock::now();
    while (ms_since(start) < 5000) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream in(task.path() / "syscall");
            long number = -1;
            if (in >> number && (number == kOpen || number == kOpenat)) return true;
        }
        std::this_thread::yield();
    }
    return false;
}

TEST_F(AlsaFileRig, ADeviceThatNeverOpensHoldsUpNothing) {
    using namespace std::chrono_literals;
    // The recording file is a pipe nobody reads, so opening the device waits forever, as it
    // does on a sound server that accepts and never answers.
    ASSERT_EQ(mkfifo(raw_.c_str(), 0600), 0);
    StderrCapture capture;
    auto t = std::chrono::steady_clock::now();
    auto speaker = platform::open_alsa_speaker();
    speaker->tone(1000);  // the speaker starts its thread and opens the device at the first tone
    EXPECT_LT(ms_since(t), kHangMs);
    ASSERT_TRUE(a_thread_waits_in_open()) << "the speaker's thread never reached the device's open";
    t = std::chrono::steady_clock::now();
    for (unsigned i = 0; i < 5000; ++i) speaker->tone(i % 2 ? 1000 : 0);
    EXPECT_LT(ms_since(t), kHangMs);
    t = std::chrono::steady_clock::now();
    speaker->shutdown();
    speaker.reset();
    EXPECT_LT(ms_since(t), kHangMs);
    EXPECT_EQ(capture.finish(), "");

    // Let the stuck thread go; it finds the speaker shut and closes the device.
    const int fd = open(raw_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    char buf[4096];
    for (auto start = std::chrono::steady_clock::now(); ms_since(start) < 2000;) {
        if (poll(&p, 1, 100) > 0) {
            while (read(fd, buf, sizeof buf) > 0) {
            }
            if (p.revents & POLLHUP) break;
        }
    }
    close(fd);
}

}  // namespace
