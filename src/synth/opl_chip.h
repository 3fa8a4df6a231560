#pragma once
// One OPL2 (YM3812) chip as the FM synthesiser drives it: two I/O ports, a
// reset and rendering. The emulator behind it is an outside component; a
// recording chip stands in for it where tests look at the register traffic.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace trv {

// The ports of an AdLib card: an even port latches a register number, the
// odd port next to it writes (or reads) that register's value.
inline constexpr int kOplAddressPort = 0x388;
inline constexpr int kOplDataPort = 0x389;

class OplChip {
public:
    virtual ~OplChip() = default;
    // All registers 0, every operator released to silence.
    virtual void reset() = 0;
    virtual void write(int port, int value) = 0;
    // The data port reads 0: the chip's registers cannot be read back.
    virtual int read(int port) = 0;
    // Fills `out` with the chip's next samples (the nine channels summed).
    // The chip's time advances only here.
    virtual void render(std::span<std::int16_t> out) = 0;
};

// Makes a chip for an output rate; null when it cannot be made.
using OplChipFactory = std::function<std::unique_ptr<OplChip>(int rate)>;

// The YM3812 emulator of Debian's libadplug: I/O ports and waveform
// select, input clock 3600000 Hz.
std::unique_ptr<OplChip> makeYm3812(int rate);

}  // namespace trv
