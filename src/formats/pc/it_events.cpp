// Impulse Tracker notes and volume column in internal codes.
#include "formats/pc/it.h"

#include "model/effects.h"

namespace trv::it {

std::uint8_t convertNote(std::uint8_t n) {
    switch (n) {
    case 0xFF: return note::KeyOff;
    case 0xFE: return note::Cut;
    case 0xFD: return note::Fade;
    default: break;
    }
    if (n <= 10) return note::None;
    const int converted = n - 11;
    return converted > 98 ? note::None : static_cast<std::uint8_t>(converted);
}

namespace {

constexpr std::uint8_t byteOf(int v) { return static_cast<std::uint8_t>(v); }

// A run of volume-column values that all mean one command, its parameter
// a function of the value's step from the run's first.
struct VolumeRun {
    int first;
    int last;
    std::uint8_t effect;
    std::uint8_t (*param)(int step);
};

// 0..64 set the volume; 125..127 and 203..255 mean nothing.
constexpr VolumeRun kVolumeRuns[] = {
    {65, 74, fx::Extended, [](int s) { return byteOf(0xA0 + s); }},        // fine volume up
    {75, 84, fx::Extended, [](int s) { return byteOf(0xB0 + s); }},        // fine volume down
    {85, 94, fx::VolumeColumnSlide, [](int s) { return byteOf(s * 16); }},  // slide up
    {95, 104, fx::VolumeColumnSlide, [](int s) { return byteOf(s); }},      // slide down
    {105, 114, fx::PortaDown, [](int s) { return byteOf(s * 4); }},
    {115, 124, fx::PortaUp, [](int s) { return byteOf(s * 4); }},
    // 192 pans as 191 does: the column's pan stops at 63.
    {128, 192, fx::SetNotePan, [](int s) { return byteOf((s < 63 ? s : 63) * 4); }},
    // Speeds 1..128 doubling; the last two shift past the byte and keep 0.
    {193, 202, fx::TonePorta, [](int s) { return byteOf(1 << s); }},
};

}  // namespace

void applyVolumeColumn(Event& e, std::uint8_t v) {
    if (v <= 64) {
        e.volume = static_cast<std::uint8_t>(v + 1);
        return;
    }
    for (const VolumeRun& run : kVolumeRuns) {
        if (v < run.first || v > run.last) continue;
        e.effect2 = run.effect;
        e.param2 = run.param(v - run.first);
        return;
    }
}

}  // namespace trv::it
