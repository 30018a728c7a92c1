// The speaker behind Device::tone: a seam of its own, so the terminal device sounds tones
// through whichever backend the program's entry built for it.
#pragma once

namespace platform {

// A tone generator that never makes its caller wait.
class Speaker {
public:
    virtual ~Speaker() = default;
    virtual void tone(unsigned hz) = 0;  // 0 is silence
    // Called at program end: stops within a bounded, short time, closing nothing that could hang.
    virtual void shutdown() = 0;
};

}  // namespace platform
