// Until the OPL2 emulation is wired in, FM instruments are silent: the
// synthesiser accepts every call and renders nothing.
#include "synth/fm.h"

namespace trv {
namespace {

class SilentFm final : public FmSynth {
public:
    bool init(int) override { return false; }
    void reset() override {}
    void shutdown() override {}
    void setPatch(int, std::span<const std::uint8_t>) override {}
    void setNote(int, int, int) override {}
    void render(std::int32_t*, int, int, int, bool) override {}
};

}  // namespace

std::unique_ptr<FmSynth> makeFmSynth() { return std::make_unique<SilentFm>(); }

}  // namespace trv
