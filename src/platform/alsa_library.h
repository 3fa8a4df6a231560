#pragma once
// libasound, loaded the first time the sound card is opened rather than when
// the program starts: a run that writes its PCM to a file or a pipe never
// pays for loading and relocating the library.

#include <alsa/asoundlib.h>

namespace trv::platform {

// The few libasound calls the sound-card output makes.
struct AlsaLibrary {
    decltype(&snd_lib_error_set_handler) errorSetHandler;
    decltype(&snd_pcm_open) open;
    decltype(&snd_pcm_set_params) setParams;
    decltype(&snd_pcm_get_params) getParams;
    decltype(&snd_pcm_writei) writei;
    decltype(&snd_pcm_wait) wait;
    decltype(&snd_pcm_recover) recover;
    decltype(&snd_pcm_drop) drop;
    decltype(&snd_pcm_drain) drain;
    decltype(&snd_pcm_nonblock) nonblock;
    decltype(&snd_pcm_close) close;
};

// The library's calls, or null when libasound is not installed or lacks one
// of them. Loaded once per process; later calls return the same table.
const AlsaLibrary* alsaLibrary();

}  // namespace trv::platform
