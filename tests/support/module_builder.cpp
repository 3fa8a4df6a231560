/*
 * Assembles a Module in memory with one separate track for each channel of each pattern, so
 * changing an event through at() affects a single place. The constructor sizes everything and sets
 * a default order list; addInstrument then grows the instrument and sample lists together with
 * their header counts, which must stay equal to the list sizes.
 */
#include "support/module_builder.h"

#include <cstdint>

namespace trv::test {

ModuleBuilder::ModuleBuilder(int channels, int patterns, int rows) {
    ModuleHeader& h = module_.header;
    h.channelCount = channels;
    h.patternCount = patterns;
    h.trackCount = patterns * channels;
    h.instrumentCount = 0;
    h.sampleCount = 0;
    // The counts above are set first; the loop below indexes patterns and tracks directly and
    // relies on them already being there.
    module_.allocatePatterns();
    module_.allocateInstruments();
    for (int p = 0; p < patterns; ++p) {
        Pattern& pat = module_.patterns[static_cast<std::size_t>(p)];
        pat.rows = rows;
        for (int c = 0; c < channels; ++c) {
            // Tracks are numbered pattern by pattern: with 4 channels, pattern 1, channel 2 uses
            // track 6.
            pat.trackIndex.push_back(p * channels + c);
            module_.tracks[static_cast<std::size_t>(p * channels + c)] = Track(rows);
        }
    }
    std::vector<int> list;
    for (int p = 0; p < patterns; ++p) list.push_back(p);
    orders(list);
    for (int c = 0; c < kMaxChannels; ++c) module_.channels[static_cast<std::size_t>(c)].pan = 128;
}

// Goes through the pattern's track table with checked access, so a wrong index throws instead of
// touching another event.
Event& ModuleBuilder::at(int pattern, int row, int channel) {
    const Pattern& pat = module_.patterns.at(static_cast<std::size_t>(pattern));
    return module_.tracks.at(static_cast<std::size_t>(pat.trackIndex.at(static_cast<std::size_t>(channel))))
        .events.at(static_cast<std::size_t>(row));
}

ModuleBuilder& ModuleBuilder::orders(const std::vector<int>& list) {
    module_.orders.fill(0);
    for (std::size_t i = 0; i < list.size() && i < module_.orders.size(); ++i)
        module_.orders[i] = static_cast<std::uint8_t>(list[i]);
    module_.header.songLength = static_cast<int>(list.size());
    return *this;
}

SubInstrument& ModuleBuilder::addInstrument(int volume, int fadeout, int sample) {
    // A negative index means a new sample. Asking for sample 4 when two exist adds samples 2, 3
    // and 4, so the index is valid either way.
    if (sample < 0) sample = module_.header.sampleCount;
    while (module_.header.sampleCount <= sample) {
        Sample s;
        s.length = 20000;
        module_.samples.push_back(s);
        ++module_.header.sampleCount;
    }
    Instrument ins;
    ins.subInstrumentCount = 1;
    ins.fadeout = fadeout;
    SubInstrument sub;
    sub.volume = volume;
    sub.pan = 128;
    sub.sampleIndex = sample;
    ins.subInstruments.push_back(sub);
    module_.instruments.push_back(ins);
    ++module_.header.instrumentCount;
    return module_.instruments.back().subInstruments.front();
}

Event ev(int note, int instrument, int volume, int effect, int param, int effect2, int param2) {
    Event e;
    e.note = static_cast<std::uint8_t>(note);
    e.instrument = static_cast<std::uint8_t>(instrument);
    e.volume = static_cast<std::uint8_t>(volume);
    e.effect = static_cast<std::uint8_t>(effect);
    e.param = static_cast<std::uint8_t>(param);
    e.effect2 = static_cast<std::uint8_t>(effect2);
    e.param2 = static_cast<std::uint8_t>(param2);
    return e;
}

}  // namespace trv::test
