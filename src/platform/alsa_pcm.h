#pragma once
// The sound card through ALSA (libasound).

#include <memory>
#include <string>

#include "platform/pcm_output.h"

namespace trv::platform {

// The ALSA device name for a device number: 0 is "default" (which reaches
// PulseAudio or PipeWire where they run, or the card's own mixing plugin);
// N is the Nth sound card, "plughw:N-1", or, shared, its mixing plugin
// "plug:'dmix:N-1'". Empty for a negative number.
std::string alsaDeviceName(int device, bool shared);

// Opens the device for playback and sets it up; null on failure.
std::unique_ptr<PcmOutput> openAlsaPcm(const PcmRequest& request, PcmBufferReturned returned);

}  // namespace trv::platform
