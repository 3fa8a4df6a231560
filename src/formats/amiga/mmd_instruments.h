#pragma once
// OctaMED instruments: sampled ones, and the synthetic and hybrid ones
// whose waveforms become samples and whose volume and waveform sequences
// go into the Instrument for the player's sequence interpreter.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/amiga/mmd_records.h"
#include "load/registry.h"

namespace trv::mmd {

// One instrument slot as found in the file, checked against it.
struct InstrumentPlan {
    std::uint64_t offset = 0;              // 0: an empty slot
    InstrumentHeader header;
    std::optional<SynthHeader> synth;      // synthetic and hybrid instruments
    std::vector<std::uint64_t> waveforms;  // absolute offsets: every waveform, or a hybrid's waveform 0

    bool empty() const { return offset == 0; }
    // Samples the instrument makes: one for a sampled or hybrid one, one per
    // waveform for a synthetic one, none for other types.
    int sampleCount() const;
};

// Slot `slot` of the instrument offset array; nullopt when the array entry,
// the instrument header, a synth header or a waveform header lies outside
// the file.
std::optional<InstrumentPlan> planInstrument(Reader& file, std::uint32_t arrayOffset, int slot);

// Fills the instruments, sub-instruments and samples (whose tables the
// caller has allocated), ingests the samples and reports the instrument list.
class InstrumentLoader {
public:
    InstrumentLoader(LoadContext& ctx, int version, const SongRecord& song, const std::optional<Expansion>& expansion)
        : ctx_(ctx), version_(version), song_(song), expansion_(expansion) {}
    void loadAll(const std::vector<InstrumentPlan>& plans);

private:
    std::optional<InstrumentExt> extensionOf(int slot) const;
    int finetuneOf(int slot) const;
    void setLoop(int slot, Sample& s) const;
    std::string nameOf(int slot) const;
    int newSample();
    // Each returns the last columns of the instrument's row in the report.
    std::string loadSampled(int slot, const InstrumentPlan& plan, Instrument& ins, int finetune);
    std::string loadHybrid(int slot, const InstrumentPlan& plan, Instrument& ins, int finetune);
    std::string loadSynthetic(int slot, const InstrumentPlan& plan, Instrument& ins, int finetune);
    void copySequences(const SynthHeader& synth, Instrument& ins) const;
    // A sample of `length` bytes from `dataOffset` (cut at the end of the
    // file), looped by the song record's settings for the slot and its
    // instrument extension.
    void ingestLoopedBySong(int slot, int sampleIndex, std::uint64_t dataOffset, std::uint32_t length);

    LoadContext& ctx_;
    int version_;
    const SongRecord& song_;
    const std::optional<Expansion>& expansion_;
    int nextSample_ = 0;
};

}  // namespace trv::mmd
