// The speaker on ALSA: square-wave tones on the default sound device.
#pragma once

#include <memory>

#include "platform/speaker.h"

namespace platform {

// A square-wave speaker on ALSA's default device; silent when no device can be opened.
std::unique_ptr<Speaker> open_alsa_speaker();

}  // namespace platform
