// The OPL2 chip of libadplug (Debian's libadplug-dev), a C emulation of
// the YM3812.
#include "synth/opl_chip.h"

extern "C" {
#include <adplug/fmopl.h>
}

namespace trv {
namespace {

// A YM3812: I/O ports and the waveform select of register 0x01 (which
// the YM3526 lacks); no timers, keyboard or ADPCM.
constexpr int kChipType = OPL_TYPE_IO | OPL_TYPE_WAVESEL;
constexpr int kInputClock = 3600000;

class Ym3812 final : public OplChip {
public:
    explicit Ym3812(FM_OPL* chip) : chip_(chip) {}
    ~Ym3812() override { OPLDestroy(chip_); }
    Ym3812(const Ym3812&) = delete;
    Ym3812& operator=(const Ym3812&) = delete;

    void reset() override { OPLResetChip(chip_); }
    void write(int port, int value) override { OPLWrite(chip_, port, value & 0xFF); }
    int read(int port) override { return OPLRead(chip_, port); }
    void render(std::span<std::int16_t> out) override {
        if (!out.empty()) YM3812UpdateOne(chip_, out.data(), static_cast<int>(out.size()));
    }

private:
    FM_OPL* chip_;
};

}  // namespace

std::unique_ptr<OplChip> makeYm3812(int rate) {
    if (rate <= 0) return nullptr;
    FM_OPL* chip = OPLCreate(kChipType, kInputClock, rate);
    if (!chip) return nullptr;
    return std::make_unique<Ym3812>(chip);
}

}  // namespace trv
