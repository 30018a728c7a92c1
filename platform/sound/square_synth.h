// The speaker's square-wave renderer: the program stamps each tone change with the time it
// happened, and the audio side replays the changes at exactly those times, a fixed delay later.
// No sound library here, so tests can feed stamped changes and render to a buffer offline.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

struct ToneChange {
    uint64_t at_us;  // monotonic microseconds; 0 means "as soon as possible"
    uint32_t hz;     // 0 is silence
};

// Tone changes from the program thread (the only producer) to the audio thread (the only
// consumer). Pushing never blocks and never fails: when the ring is full the newest change is
// kept aside and delivered after the queued ones, so the last word, usually silence, is never lost.
class ToneQueue {
public:
    static constexpr size_t kCapacity = 1024;  // a power of two

    // Producer side.
    void push(uint32_t hz, uint64_t at_us);

    // Consumer side: the oldest change not yet taken, or null.
    const ToneChange* front();
    void pop();

private:
    static constexpr uint64_t kSpareValid = uint64_t{1} << 63;

    std::array<ToneChange, kCapacity> ring_{};
    alignas(64) std::atomic<size_t> head_{0};  // next slot to read; written by the consumer
    alignas(64) std::atomic<size_t> tail_{0};  // next slot to write; written by the producer
    // The newest change that did not fit, as kSpareValid | hz; its stamp is dropped, it is
    // already late.
    alignas(64) std::atomic<uint64_t> spare_{0};
    // Consumer only: the change front() returned, taken out of the ring or the spare.
    ToneChange taken_{};
    bool has_taken_ = false;
};

struct SynthConfig {
    unsigned rate = 48000;     // samples per second, mono
    uint32_t delay_us = 6000;  // D: how long after its stamp a change is heard
    int16_t amplitude = 6000;  // about a fifth of full scale
    uint32_t max_hz = 20000;   // above this nothing audible is made, so render silence
};

// Sample n of a run has the time anchor + n/rate - D; each change is applied at the first
// sample whose time is at or past its stamp, so tones keep the lengths the program gave them
// however the audio side slices its work, provided it picks changes up within D.
class SquareSynth {
public:
    explicit SquareSynth(ToneQueue& queue, SynthConfig config = {});

    // How many samples may be rendered at now_us: those whose time has come. Rendering later
    // is harmless; rendering earlier could miss a change the program has not made yet.
    size_t frames_due(uint64_t now_us) const;

    // Renders n samples. A run that is silent with nothing queued is idle; the first render
    // after that starts a new run anchored at now_us.
    void render(int16_t* out, size_t n, uint64_t now_us);

    // Silent and nothing queued after the last render.
    bool idle() const { return idle_; }

    // The output stream lost its place (an underrun, a stall): anchor afresh at the next render,
    // applying at once whatever is already overdue.
    void resync() { anchored_ = false; }

    unsigned rate() const { return config_.rate; }

private:
    void apply_due_changes();

    ToneQueue& queue_;
    SynthConfig config_;
    bool anchored_ = false;
    bool idle_ = true;
    int64_t base_us_ = 0;  // time of sample 0 of the run: anchor - D
    uint64_t pos_ = 0;     // samples rendered in this run
    uint32_t hz_ = 0;
    uint32_t acc_ = 0;    // phase within the half-period, in units of 1/(2 * hz * rate) s
    int sign_ = 1;        // sign of the next sample while a tone sounds
    int last_sign_ = -1;  // sign of the last sample that sounded
};

}  // namespace platform
