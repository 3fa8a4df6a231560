#include "platform/alsa_library.h"

#include <dlfcn.h>

#include <optional>

namespace trv::platform {
namespace {

constexpr const char* kSoname = "libasound.so.2";

template <typename Function>
bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

std::optional<AlsaLibrary> load() {
    void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    AlsaLibrary lib{};
    const bool complete = resolve(handle, "snd_lib_error_set_handler", lib.errorSetHandler) &&
                          resolve(handle, "snd_pcm_open", lib.open) &&
                          resolve(handle, "snd_pcm_set_params", lib.setParams) &&
                          resolve(handle, "snd_pcm_get_params", lib.getParams) &&
                          resolve(handle, "snd_pcm_writei", lib.writei) &&
                          resolve(handle, "snd_pcm_wait", lib.wait) &&
                          resolve(handle, "snd_pcm_recover", lib.recover) &&
                          resolve(handle, "snd_pcm_drop", lib.drop) &&
                          resolve(handle, "snd_pcm_drain", lib.drain) &&
                          resolve(handle, "snd_pcm_nonblock", lib.nonblock) &&
                          resolve(handle, "snd_pcm_close", lib.close);
    if (!complete) {
        dlclose(handle);
        return std::nullopt;
    }
    // The handle stays open for the rest of the run: the table points into it.
    return lib;
}

}  // namespace

const AlsaLibrary* alsaLibrary() {
    // The library is a process-wide resource, like the dynamic loader's own
    // table of what is loaded; one load serves every device opened.
    static const std::optional<AlsaLibrary> library = load();
    return library ? &*library : nullptr;
}

}  // namespace trv::platform
