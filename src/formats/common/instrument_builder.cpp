/*
 * Fills the Module's sample and instrument tables so that instrument i plays sample i through a
 * single SubInstrument. buildInstruments allocates both tables, turns each record's word counts
 * into bytes, then finishes the SubInstrument that oneSampleInstrument hands back. setMiddleCRate
 * replaces the tuning instead, for loaders that have a rate.
 */
#include "formats/common/instrument_builder.h"

#include <algorithm>

#include "base/pitch.h"

namespace trv {

SubInstrument& oneSampleInstrument(Instrument& ins, int sampleIndex, int volume) {
    // Whatever the instrument held is discarded, so the returned reference points at a fresh
    // element and lasts until the vector changes again.
    ins.subInstruments.assign(1, SubInstrument{});
    SubInstrument& sub = ins.subInstruments[0];
    sub.volume = volume;
    sub.pan = 128;
    sub.sampleIndex = sampleIndex;
    return sub;
}

void setMiddleCRate(SubInstrument& sub, int rate) {
    const RateNote rn = rateToNote(rate);
    sub.transpose = rn.transpose;
    sub.finetune = rn.finetune;
}

namespace protracker {

namespace {
constexpr int kNearNextNote = 48;   // 1/128 semitones
}

void buildInstruments(Module& module, std::span<const SampleRecord> records, const SampleRules& rules) {
    module.allocateInstruments();
    const auto count = std::min({records.size(), module.instruments.size(), module.samples.size()});
    for (std::size_t i = 0; i < count; ++i) {
        const SampleRecord& rec = records[i];
        Sample& s = module.samples[i];
        s.length = 2 * rec.lengthWords;
        s.loopStart = rules.loopStartScale * rec.loopStartWords;
        s.loopEnd = s.loopStart + 2 * rec.loopLengthWords;
        // loopEnd is in bytes. With minLoopEnd 9 and start 0, four words end at 8 and do not loop;
        // five end at 10 and do.
        s.flags = rec.loopLengthWords > 1 && s.loopEnd >= rules.minLoopEnd ? smp::Loop : 0;

        Instrument& ins = module.instruments[i];
        ins.name = rec.name;
        ins.fadeout = rules.fadeout;
        ins.subInstrumentCount = s.length != 0 ? 1 : 0;
        SubInstrument& sub = oneSampleInstrument(ins, static_cast<int>(i), std::min(rec.volume, rules.maxVolume));
        sub.finetune = rules.finetuneScale * rec.finetune;
        if (rules.farFinetuneMovesNote) {
            if (sub.finetune > kNearNextNote) sub.transpose = -1;
            if (sub.finetune < -kNearNextNote) sub.transpose = 1;
        }
    }
}

}  // namespace protracker
}  // namespace trv
