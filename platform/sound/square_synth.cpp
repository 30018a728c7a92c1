// Square-wave rendering of stamped tone changes, and the queue that carries them.
#include "platform/sound/square_synth.h"

#include <algorithm>

namespace platform {

namespace {
constexpr int64_t kUsPerS = 1000000;
}

void ToneQueue::push(uint32_t hz, uint64_t at_us) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    // Once something waits aside, later changes wait there too, or they would overtake it.
    if (spare_.load(std::memory_order_acquire) == 0 && tail - head_.load(std::memory_order_acquire) < kCapacity) {
        ring_[tail & (kCapacity - 1)] = ToneChange{at_us, hz};
        tail_.store(tail + 1, std::memory_order_release);
        return;
    }
    spare_.store(kSpareValid | hz, std::memory_order_release);
}

const ToneChange* ToneQueue::front() {
    if (has_taken_) return &taken_;
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head != tail_.load(std::memory_order_acquire)) {
        taken_ = ring_[head & (kCapacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        has_taken_ = true;
        return &taken_;
    }
    // The spare is newer than everything in the ring, so it comes out only once the ring is empty.
    if (spare_.load(std::memory_order_acquire) != 0) {
        const uint64_t spare = spare_.exchange(0, std::memory_order_acq_rel);
        if (spare != 0) {
            taken_ = ToneChange{0, static_cast<uint32_t>(spare)};
            has_taken_ = true;
            return &taken_;
        }
    }
    return nullptr;
}

void ToneQueue::pop() { has_taken_ = false; }

SquareSynth::SquareSynth(ToneQueue& queue, SynthConfig config) : queue_(queue), config_(config) {
    if (config_.rate < 2) config_.rate = 2;
    // One phase step per sample must stay below a half-period, or the wave would alias.
    config_.max_hz = std::min(config_.max_hz, (config_.rate - 1) / 2);
}

size_t SquareSynth::frames_due(uint64_t now_us) const {
    const int64_t rate = config_.rate;
    if (!anchored_ || idle_) return static_cast<size_t>(config_.delay_us * rate / kUsPerS + 1);
    const int64_t scaled = (static_cast<int64_t>(now_us) - base_us_) * rate;
    if (scaled < 0) return 0;
    const uint64_t last_due = static_cast<uint64_t>(scaled / kUsPerS);
    return last_due + 1 > pos_ ? static_cast<size_t>(last_due + 1 - pos_) : 0;
}

void SquareSynth::apply_due_changes() {
    const int64_t sample_scaled = static_cast<int64_t>(pos_) * kUsPerS;
    while (const ToneChange* c = queue_.front()) {
        // Due when its stamp is at or before this sample's time: (at - base) * rate <= pos * 1e6.
        if ((static_cast<int64_t>(c->at_us) - base_us_) * static_cast<int64_t>(config_.rate) > sample_scaled) break;
        hz_ = c->hz;
        // A new tone starts a fresh half-period against the last one, so every change is an edge.
        acc_ = 0;
        sign_ = -last_sign_;
        queue_.pop();
    }
}

void SquareSynth::render(int16_t* out, size_t n, uint64_t now_us) {
    if (!anchored_ || idle_) {
        base_us_ = static_cast<int64_t>(now_us) - static_cast<int64_t>(config_.delay_us);
        pos_ = 0;
        anchored_ = true;
    }
    const uint32_t rate = config_.rate;
    for (size_t i = 0; i < n; ++i) {
        apply_due_changes();
        if (hz_ == 0 || hz_ > config_.max_hz) {
            out[i] = 0;
        } else {
            out[i] = static_cast<int16_t>(sign_ * config_.amplitude);
            last_sign_ = sign_;
            acc_ += 2 * hz_;
            if (acc_ >= rate) {
                acc_ -= rate;
                sign_ = -sign_;
            }
        }
        ++pos_;
    }
    idle_ = hz_ == 0 && queue_.front() == nullptr;
}

}  // namespace platform
