// Player voices on the nine channels of an OPL2 chip. Every register is
// written the way a program drives a real AdLib card: the register number
// to the address port, then the value to the data port.
#include "synth/fm.h"

#include <algorithm>
#include <array>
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

// F-numbers of the semitones from C to the C an octave higher; the block
// sets the octave.
constexpr std::array<int, 13> kFNumbers{343, 363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};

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
        owners_.fill(0);
        return chip_ != nullptr;
    }

    void reset() override {
        if (chip_) chip_->reset();
        owners_.fill(0);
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
        // Key off, so that the next note starts the envelopes afresh.
        chip_->write(kOplAddressPort, kKeyBlock + c);
        const int keyBlock = chip_->read(kOplDataPort);
        chip_->write(kOplDataPort, keyBlock & ~kKeyOn);
    }

    void setNote(int voice, int note, int bend) override {
        const int c = channelFor(voice);
        if (c < 0) return;
        // Notes below C-0 (never from a sane module) count from the C below.
        const int k = ((note % 12) + 12) % 12;
        const auto low = static_cast<std::int64_t>(kFNumbers[static_cast<std::size_t>(k)]);
        const auto high = static_cast<std::int64_t>(kFNumbers[static_cast<std::size_t>(k) + 1]);
        const auto f = static_cast<int>((low + (high - low) * bend / 100) & 0xFFFF);
        const int block = (note / 12 > 0 ? note / 12 - 1 : 0) & 7;
        writeRegister(kFrequencyLow + c, f & 0xFF);
        // Keying on again while the key is on only retunes the channel, so
        // slides and vibrato do not restart the envelopes.
        writeRegister(kKeyBlock + c, ((f >> 8) & 3) | kKeyOn | (block << 2));
    }

    void render(std::int32_t* mix, int frames, int a, int b, bool stereo) override {
        if (!mix || !chip_ || frames <= 0) return;
        samples_.resize(static_cast<std::size_t>(frames));
        chip_->render(samples_);
        const std::int64_t left = 4 * static_cast<std::int64_t>(b / 2);
        const std::int64_t right = 4 * static_cast<std::int64_t>(a / 2);
        for (const std::int16_t r : samples_) {
            if (stereo) {
                mix[0] = wrapAdd(mix[0], r * left);
                mix[1] = wrapAdd(mix[1], r * right);
                mix += 2;
            } else {
                *mix = wrapAdd(*mix, r * right);
                ++mix;
            }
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

    void writeRegister(int reg, int value) {
        chip_->write(kOplAddressPort, reg);
        chip_->write(kOplDataPort, value);
    }

    OplChipFactory makeChip_;
    std::unique_ptr<OplChip> chip_;
    std::array<int, kFmChannels> owners_{};   // voice + 1 per channel, 0 = free
    std::vector<std::int16_t> samples_;
};

}  // namespace

std::unique_ptr<FmSynth> makeFmSynth(OplChipFactory makeChip) {
    return std::make_unique<Opl2Synth>(std::move(makeChip));
}

std::unique_ptr<FmSynth> makeFmSynth() { return makeFmSynth(makeYm3812); }

}  // namespace trv
