// Player voices on the nine channels of an OPL2 chip. Every register is
// written the way a program drives a real AdLib card: the register number
// to the address port, then the value to the data port.
#include "synth/fm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace trv {
namespace {

constexpr int kFmChannels = 9;
constexpr int kPatchBytes = 11;

// Operator offsets of each FM channel within the operator register blocks.
constexpr std::array<int, kFmChannels> kModulator{0, 1, 2, 8, 9, 10, 16, 17, 18};
constexpr std::array<int, kFmChannels> kCarrier{3, 4, 5, 11, 12, 13, 19, 20, 21};

// Register blocks.
constexpr int kCharacter = 0x20;      // tremolo, vibrato, sustain, rate scaling, multiple
constexpr int kLevel = 0x40;          // key-scale level, total level
constexpr int kAttackDecay = 0x60;
constexpr int kSustainRelease = 0x80;
constexpr int kWaveform = 0xE0;
constexpr int kFeedback = 0xC0;       // per channel: feedback, connection
constexpr int kFrequencyLow = 0xA0;   // per channel: F-number bits 0..7
constexpr int kKeyBlock = 0xB0;       // per channel: key on, block, F-number bits 8..9
constexpr int kKeyOn = 0x20;
constexpr int kTest = 0x01;           // bit 5 lets the 0xE0 registers choose the waveforms
constexpr int kWaveformSelect = 0x20;

// Total level: bits 0..5 attenuate the operator in 0.75 dB steps (63 = the
// quietest), bits 6..7 are the key-scale level.
constexpr int kTotalLevel = 0x3F;
constexpr int kFullVolume = 64;

// What a chip sample adds to the 32-bit mix buffer in mono output: the
// chip's own 16-bit level. That puts an AdLib instrument where Scream
// Tracker 3 has it next to a sample at full volume (at the usual master
// volume of 48); in stereo each side gets half, as a centred sample does.
constexpr std::int64_t kChipLevel = 4096;

// F-numbers of the semitones from C to the C an octave higher; the block
// sets the octave.
constexpr std::array<int, 13> kFNumbers{343, 363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};

// The largest bend followed: ten octaves either way, far past any slide,
// and small enough that the arithmetic below stays in range.
constexpr std::int64_t kMaxBend = 12000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The total-level byte of an operator played at `volume` (0..64): the
// attenuation left of the patch's own level is scaled by the volume, as
// Scream Tracker 3 drives its AdLib channels; the key-scale bits stay.
int scaledLevel(int patchLevel, int volume) {
    const int loudness = kTotalLevel - (patchLevel & kTotalLevel);
    return (patchLevel & ~kTotalLevel & 0xFF) | (kTotalLevel - loudness * volume / kFullVolume);
}

// Adds with two's complement wrap-around: the mix buffer never traps.
std::int32_t wrapAdd(std::int32_t a, std::int64_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

class Opl2Synth final : public FmSynth {
public:
    explicit Opl2Synth(OplChipFactory makeChip) : makeChip_(std::move(makeChip)) {}

    bool init(int rate) override {
        chip_.reset();
        if (makeChip_) chip_ = makeChip_(rate);
        clearChannels();
        enableWaveforms();
        return chip_ != nullptr;
    }

    void reset() override {
        if (chip_) chip_->reset();
        clearChannels();
        enableWaveforms();
    }

    void shutdown() override {
        reset();
        chip_.reset();
    }

    void setPatch(int voice, std::span<const std::uint8_t> registers) override {
        const int c = channelFor(voice);
        if (c < 0) return;
        const auto byte = [&](std::size_t i) { return i < registers.size() ? registers[i] : 0; };
        // Bytes 0..9 go to the operator registers in pairs, modulator first.
        constexpr std::array<int, 5> blocks{kCharacter, kLevel, kAttackDecay, kSustainRelease, kWaveform};
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            writeRegister(blocks[i] + kModulator[static_cast<std::size_t>(c)], byte(2 * i));
            writeRegister(blocks[i] + kCarrier[static_cast<std::size_t>(c)], byte(2 * i + 1));
        }
        writeRegister(kFeedback + c, byte(kPatchBytes - 1));
        Channel& ch = channels_[static_cast<std::size_t>(c)];
        ch.modulatorLevel = byte(2);
        ch.carrierLevel = byte(3);
        // With connection 1 both operators sound, so both follow the volume;
        // with 0 the modulator only shapes the carrier's timbre.
        ch.additive = (byte(kPatchBytes - 1) & 1) != 0;
        ch.volume = kFullVolume;   // the levels just written are the patch's own
        // Key off, so that the next note starts the envelopes afresh.
        chip_->write(kOplAddressPort, kKeyBlock + c);
        const int keyBlock = chip_->read(kOplDataPort);
        ch.keyBlock = keyBlock & ~kKeyOn;
        chip_->write(kOplDataPort, ch.keyBlock);
    }

    void setNote(int voice, int note, int bend) override {
        const int c = channelFor(voice);
        if (c < 0) return;
        // The bend is followed along the chip's own curve: whole semitones
        // from the table, the cents left by 2^(cents / 1200), so that an
        // arpeggio or a long slide lands on the interval it asks for.
        const std::int64_t octave = floorDiv(note, 12);
        const std::int64_t cents = (note - octave * 12) * 100 + std::clamp<std::int64_t>(bend, -kMaxBend, kMaxBend);
        const std::int64_t semitones = floorDiv(cents, 100);
        const std::int64_t rest = cents - semitones * 100;
        const std::int64_t shift = floorDiv(semitones, 12);
        const auto k = static_cast<std::size_t>(semitones - shift * 12);
        const auto f = static_cast<int>(std::lround(kFNumbers[k] * std::exp2(static_cast<double>(rest) / 1200)));
        // Notes below C-1 (never from a sane module) keep block 0.
        const std::int64_t o = octave + shift;
        const int block = static_cast<int>(o > 0 ? o - 1 : 0) & 7;
        Channel& ch = channels_[static_cast<std::size_t>(c)];
        ch.keyBlock = ((f >> 8) & 3) | kKeyOn | (block << 2);
        writeRegister(kFrequencyLow + c, f & 0xFF);
        // Keying on again while the key is on only retunes the channel, so
        // slides and vibrato do not restart the envelopes.
        writeRegister(kKeyBlock + c, ch.keyBlock);
    }

    void setVolume(int voice, int volume) override {
        const int c = heldChannel(voice);
        if (c < 0) return;
        Channel& ch = channels_[static_cast<std::size_t>(c)];
        volume = std::clamp(volume, 0, kFullVolume);
        if (volume == ch.volume) return;
        ch.volume = volume;
        if (ch.additive) writeRegister(kLevel + kModulator[static_cast<std::size_t>(c)], scaledLevel(ch.modulatorLevel, volume));
        writeRegister(kLevel + kCarrier[static_cast<std::size_t>(c)], scaledLevel(ch.carrierLevel, volume));
    }

    void keyOff(int voice) override {
        const int c = heldChannel(voice);
        if (c < 0) return;
        Channel& ch = channels_[static_cast<std::size_t>(c)];
        if (!(ch.keyBlock & kKeyOn)) return;
        ch.keyBlock &= ~kKeyOn;
        writeRegister(kKeyBlock + c, ch.keyBlock);
    }

    bool active() const override {
        return chip_ && std::any_of(owners_.begin(), owners_.end(), [](int owner) { return owner != 0; });
    }

    void render(std::int32_t* mix, int frames, bool stereo) override {
        if (!mix || !chip_ || frames <= 0) return;
        samples_.resize(static_cast<std::size_t>(frames));
        chip_->render(samples_);
        for (const std::int16_t r : samples_) {
            const std::int64_t value = r * (stereo ? kChipLevel / 2 : kChipLevel);
            mix[0] = wrapAdd(mix[0], value);
            if (stereo) mix[1] = wrapAdd(mix[1], value);
            mix += stereo ? 2 : 1;
        }
    }

private:
    // The voice's FM channel: the one it holds, else the first free one met
    // before it, which it then keeps until the next reset; -1 when all nine
    // belong to other voices (or there is no chip).
    int channelFor(int voice) {
        if (!chip_) return -1;
        const int owner = voice + 1;
        for (int c = 0; c < kFmChannels; ++c) {
            int& entry = owners_[static_cast<std::size_t>(c)];
            if (entry == owner) return c;
            if (entry == 0) {
                entry = owner;
                return c;
            }
        }
        return -1;
    }

    // The channel the voice holds, without claiming one; -1 when none.
    int heldChannel(int voice) const {
        if (!chip_) return -1;
        const auto it = std::find(owners_.begin(), owners_.end(), voice + 1);
        return it == owners_.end() ? -1 : static_cast<int>(it - owners_.begin());
    }

    void clearChannels() {
        owners_.fill(0);
        channels_.fill(Channel{});
    }

    // Scream Tracker 3 lets its instruments choose among the chip's four
    // waveforms; after a reset the chip plays every operator as a sine.
    void enableWaveforms() {
        if (chip_) writeRegister(kTest, kWaveformSelect);
    }

    void writeRegister(int reg, int value) {
        chip_->write(kOplAddressPort, reg);
        chip_->write(kOplDataPort, value);
    }

    OplChipFactory makeChip_;
    std::unique_ptr<OplChip> chip_;
    // What the chip's registers of a channel hold: they cannot be read back.
    struct Channel {
        int modulatorLevel = 0;   // the patch's total-level bytes
        int carrierLevel = 0;
        bool additive = false;
        int volume = kFullVolume;
        int keyBlock = 0;         // register 0xB0 + c
    };

    std::array<int, kFmChannels> owners_{};   // voice + 1 per channel, 0 = free
    std::array<Channel, kFmChannels> channels_{};
    std::vector<std::int16_t> samples_;
};

}  // namespace

std::unique_ptr<FmSynth> makeFmSynth(OplChipFactory makeChip) {
    return std::make_unique<Opl2Synth>(std::move(makeChip));
}

std::unique_ptr<FmSynth> makeFmSynth() { return makeFmSynth(makeYm3812); }

}  // namespace trv
