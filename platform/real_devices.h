// The machine's own devices: the terminal, the speaker and the printer.
#pragma once

#include <memory>

#include "platform/device.h"

namespace platform {

// A tone generator that never makes its caller wait.
class Speaker {
public:
    virtual ~Speaker() = default;
    virtual void tone(unsigned hz) = 0;  // 0 is silence
    // Called at program end: stops within a bounded, short time, closing nothing that could hang.
    virtual void shutdown() = 0;
};

// A square-wave speaker on ALSA's default device; silent when no device can be opened.
std::unique_ptr<Speaker> open_alsa_speaker();

// The user's default CUPS destination, one raw job per print.
std::unique_ptr<Printer> make_cups_printer();

// The terminal through ncursesw. Fails (returns null, with a one-line reason) when
// standard input or output is not a terminal.
std::unique_ptr<Device> open_terminal_device(std::string& reason);

}  // namespace platform
