/*
 * Turns OctaMED instrument slots into the Module's instruments, sub-instruments and samples in two
 * passes. The first pass only checks headers and notes offsets, so the caller can refuse a damaged
 * file and add up the samples before the tables are allocated. The second pass walks the same
 * plans in slot order, picks a loader by type, and gives each new sample the next free number.
 * Both passes must therefore agree on how many samples a plan makes. Volume, transposition and
 * loops come from the song record, while names, finetunes and newer loop settings come from the
 * expansion data when there is any.
 */
#include "formats/amiga/mmd_instruments.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "load/ingest.h"
#include "load/toolkit.h"

namespace trv::mmd {
namespace {

constexpr std::size_t kWaveformHeaderBytes = 2;   // length in words
constexpr std::size_t kNameLimit = 31;            // an Instrument name's length
constexpr int kExtLooped = 0x01;                  // instrument-extension flags
constexpr int kExtPingPong = 0x08;

const char* typeName(int type) {
    static constexpr const char* kNames[] = {"HYB", "SYN", "SMP", "I5O", "I3O", "I2O", "I4O", "I6O", "I7O", "EXT"};
    return type >= -2 && type <= 7 ? kNames[type + 2] : "???";
}

// Only these types have a loader below. Others still get a row in the report, but make no sample
// and do not advance the progress count.
bool supported(int type) { return type == kSampled || type == kSynthetic || type == kHybrid; }

// The report's columns of a sampled or hybrid instrument.
std::string sampleColumns(const Sample& s, const InstrumentSettings& settings, int finetune) {
    char columns[96];
    // The finetune arrives in 1/128 semitone and is divided back to the stored eighths: -48 prints
    // as -3.
    std::snprintf(columns, sizeof columns, "%05x %05x %05x %02x %02x %+1d ", s.length, s.loopStart, s.loopEnd,
                  settings.volume, static_cast<unsigned>(settings.transpose), finetune / 16);
    return columns;
}

}  // namespace

// The caller's total of these counts goes into the Module header before allocation. It has to
// match the number of newSample() calls the loader for that type makes, so a change in one needs
// the same change in the other.
int InstrumentPlan::sampleCount() const {
    if (empty()) return 0;
    if (header.type == kSampled || header.type == kHybrid) return 1;
    if (header.type == kSynthetic) return static_cast<int>(waveforms.size());
    return 0;
}

std::optional<InstrumentPlan> planInstrument(Reader& file, std::uint32_t arrayOffset, int slot) {
    // The sum is made in 64 bits, so an array offset near the 32-bit limit cannot wrap round to a
    // place inside the file.
    const auto offset = readOffset(file, std::uint64_t{arrayOffset} + 4 * static_cast<std::uint64_t>(slot));
    if (!offset) return std::nullopt;
    InstrumentPlan plan;
    plan.offset = *offset;
    // A zero offset is a valid, unused slot, not damage. The plan is still returned, so that
    // positions in the list stay equal to slot numbers.
    if (plan.empty()) return plan;
    const auto header = readInstrumentHeader(file, plan.offset);
    if (!header) return std::nullopt;
    plan.header = *header;
    // Other types need nothing beyond the common header. Their synth part stays unset, which is
    // why only the synthetic and hybrid loaders may dereference it.
    if (header->type != kSynthetic && header->type != kHybrid) return plan;

    plan.synth = readSynthHeader(file, plan.offset);
    if (!plan.synth) return std::nullopt;
    // The header has room for 64 waveform offsets; a hybrid plays waveform 0 only.
    const int count = header->type == kHybrid ? 1 : std::min(plan.synth->waveformCount, kWaveformSlots);
    // A hybrid's waveform begins with an instrument header of its own, a synthetic one's with just
    // a 16-bit length, so different sizes have to fit in the file.
    const std::size_t headerBytes = header->type == kHybrid ? kInstrumentHeaderBytes : kWaveformHeaderBytes;
    for (int j = 0; j < count; ++j) {
        // Waveform offsets count from the start of the instrument, not of the file: an instrument
        // at 0x1000 with a stored offset of 0x212 has its waveform at 0x1212.
        const std::uint64_t at = plan.offset + plan.synth->waveformOffsets[static_cast<std::size_t>(j)];
        if (!fits(file, at, headerBytes)) return std::nullopt;
        plan.waveforms.push_back(at);
    }
    return plan;
}

void InstrumentLoader::loadAll(const std::vector<InstrumentPlan>& plans) {
    ctx_.report.group("Instruments    ", static_cast<int>(plans.size()));
    // The last columns depend on the instrument's type.
    ctx_.report.table({2}, "\n     Instrument name                          Typ Len   LBeg  LEnd  Vl Xp Ft",
                      {"\n[%2x]", " %-40.40s", " %s ", "%s"});
    for (int i = 0; i < static_cast<int>(plans.size()); ++i) {
        const InstrumentPlan& plan = plans[static_cast<std::size_t>(i)];
        // An empty slot keeps its place in the table as allocated, and takes no sample number.
        if (plan.empty()) continue;
        Instrument& ins = ctx_.module.instruments[static_cast<std::size_t>(i)];
        const std::string name = nameOf(i);
        // Set before the loaders run, because they copy this name into their samples. The Module's
        // name is cut to 31 characters, while the report row gets the longer text.
        ins.name = cleanedName(name.substr(0, kNameLimit));
        const int finetune = finetuneOf(i);
        std::string columns = "(unsupported)";
        if (plan.header.type == kSampled) columns = loadSampled(i, plan, ins, finetune);
        else if (plan.header.type == kHybrid) columns = loadHybrid(i, plan, ins, finetune);
        else if (plan.header.type == kSynthetic) columns = loadSynthetic(i, plan, ins, finetune);
        ctx_.report.row({i, cleanedName(name), typeName(plan.header.type), std::move(columns)});
        if (supported(plan.header.type)) ctx_.report.step();
    }
    ctx_.report.end();
}

// Empty both when the module has no expansion record and when that record has no usable entry for
// the slot; the callers then fall back on the song record or on 0.
std::optional<InstrumentExt> InstrumentLoader::extensionOf(int slot) const {
    if (!expansion_) return std::nullopt;
    return readInstrumentExt(ctx_.file, *expansion_, slot);
}

// The finetune of the instrument-extension entry, in 1/128 semitone; 0
// without one.
int InstrumentLoader::finetuneOf(int slot) const {
    const auto ext = extensionOf(slot);
    // The entry stores eighths of a semitone, and one eighth is 16/128: a stored 3 becomes 48.
    return ext ? 16 * ext->finetune : 0;
}

std::string InstrumentLoader::nameOf(int slot) const {
    if (!expansion_ || expansion_->instrumentInfoOffset == 0) return {};
    const std::uint64_t at = expansion_->instrumentInfoOffset +
                             static_cast<std::uint64_t>(slot) * static_cast<std::uint64_t>(expansion_->instrumentInfoSize);
    // A name outside the file only leaves the instrument unnamed; it does not make the module
    // damaged.
    if (!fits(ctx_.file, at, kInstrumentNameBytes)) return {};
    Reader name = ctx_.file.sub(at, kInstrumentNameBytes);
    return name.text(kInstrumentNameBytes);
}

// Numbers run on across all instruments in loading order. They stay within the allocated samples
// because each loader takes exactly as many as its plan's sampleCount().
int InstrumentLoader::newSample() { return nextSample_++; }

// The song record keeps each loop in 16-bit words and calls a loop of more
// than one word looped. Later OctaMEDs say in the instrument extension
// whether the sample loops at all (the song record may keep a loop that is
// switched off) and, with the larger entries, keep the loop in bytes, as
// words overflow past 128 KB.
void InstrumentLoader::setLoop(int slot, Sample& s) const {
    const InstrumentSettings& settings = song_.instruments[static_cast<std::size_t>(slot)];
    // Words become bytes: a start of 100 and a length of 50 give a loop from 200 to 300.
    s.loopStart = 2 * settings.loopStartWords;
    s.loopEnd = s.loopStart + 2 * settings.loopLengthWords;
    s.flags = settings.loopLengthWords > 1 ? smp::Loop : 0;
    const auto ext = extensionOf(slot);
    // An entry too short to hold flags says nothing about looping, so the song record's loop
    // stands.
    if (!ext || !ext->flags) return;
    if (ext->hasLongLoop) {
        // Stored values go up to 32 bits and would turn negative in an int. Start and end are each
        // held at half the int range, with the end added up in 64 bits first.
        const auto clampToInt = [](std::uint64_t v) { return static_cast<int>(std::min<std::uint64_t>(v, std::numeric_limits<int>::max() / 2)); };
        s.loopStart = clampToInt(ext->longLoopStart);
        s.loopEnd = clampToInt(std::uint64_t{ext->longLoopStart} + ext->longLoopLength);
    }
    s.flags = 0;
    // Ping-pong counts only together with the loop flag: 0x09 loops both ways, 0x01 forwards, and
    // 0x08 alone does not loop.
    if (*ext->flags & kExtLooped) s.flags = (*ext->flags & kExtPingPong) ? smp::Loop | smp::Bidi : smp::Loop;
}

void InstrumentLoader::ingestLoopedBySong(int slot, int sampleIndex, std::uint64_t dataOffset, std::uint32_t length) {
    const auto data = ctx_.file.span(dataOffset, length);
    Sample& s = ctx_.module.samples[static_cast<std::size_t>(sampleIndex)];
    s.name = ctx_.module.instruments[static_cast<std::size_t>(slot)].name;
    // The length is what the span really holds, not what the header claims, so a sample cut at the
    // end of the file gets its true size.
    s.length = static_cast<int>(data.size());
    setLoop(slot, s);
    ingestFromBytes(ctx_, sampleIndex, s, data);
}

std::string InstrumentLoader::loadSampled(int slot, const InstrumentPlan& plan, Instrument& ins, int finetune) {
    const InstrumentSettings& settings = song_.instruments[static_cast<std::size_t>(slot)];
    ins.subInstrumentCount = 1;
    ins.subInstruments.assign(1, SubInstrument{});
    SubInstrument& sub = ins.subInstruments[0];
    // Centred, as the synthetic and hybrid ones: a note pan of 0 would pull
    // every track that 2E places between the sides to the left.
    sub.pan = 128;
    sub.volume = settings.volume;
    // Version 2 keeps its notes where version 1 has them (a song whose rows
    // start samples at offsets is timed for that pitch); version 3 counts
    // them two octaves higher.
    sub.transpose = settings.transpose - (version_ == 3 ? 24 : 0);
    sub.finetune = finetune;
    sub.sampleIndex = newSample();
    ingestLoopedBySong(slot, sub.sampleIndex, plan.offset + kInstrumentHeaderBytes, plan.header.length);
    const Sample& s = ctx_.module.samples[static_cast<std::size_t>(sub.sampleIndex)];
    return sampleColumns(s, settings, finetune);
}

std::string InstrumentLoader::loadHybrid(int slot, const InstrumentPlan& plan, Instrument& ins, int finetune) {
    const InstrumentSettings& settings = song_.instruments[static_cast<std::size_t>(slot)];
    const SynthHeader& synth = *plan.synth;
    ins.subInstrumentCount = 1;
    ins.synthVolumeSpeed = synth.volumeSpeed;
    ins.synthWaveformSpeed = synth.waveformSpeed;
    ins.subInstruments.assign(1, SubInstrument{});
    SubInstrument& sub = ins.subInstruments[0];
    sub.pan = 128;
    sub.volume = settings.volume;
    sub.transpose = settings.transpose;
    sub.finetune = finetune;
    sub.sampleIndex = newSample();
    // Waveform 0 is a complete sample: length, type, data.
    const auto waveform = readInstrumentHeader(ctx_.file, plan.waveforms.front());
    // The plan has already checked that this header fits; the length of 0 is just the fallback for
    // a failed read. The data starts after the waveform's own header, not the instrument's.
    ingestLoopedBySong(slot, sub.sampleIndex, plan.waveforms.front() + kInstrumentHeaderBytes,
                       waveform ? waveform->length : 0);
    copySequences(synth, ins);
    const Sample& s = ctx_.module.samples[static_cast<std::size_t>(sub.sampleIndex)];
    return sampleColumns(s, settings, finetune);
}

std::string InstrumentLoader::loadSynthetic(int slot, const InstrumentPlan& plan, Instrument& ins, int finetune) {
    const InstrumentSettings& settings = song_.instruments[static_cast<std::size_t>(slot)];
    const SynthHeader& synth = *plan.synth;
    // One sub-instrument per waveform, in file order. With no waveforms there are none, and no
    // sample number is used up.
    ins.subInstrumentCount = static_cast<int>(plan.waveforms.size());
    ins.synthVolumeSpeed = synth.volumeSpeed;
    ins.synthWaveformSpeed = synth.waveformSpeed;
    ins.subInstruments.assign(plan.waveforms.size(), SubInstrument{});
    for (std::size_t j = 0; j < plan.waveforms.size(); ++j) {
        SubInstrument& sub = ins.subInstruments[j];
        sub.pan = 128;
        sub.volume = settings.volume;
        sub.transpose = settings.transpose - 24;
        sub.finetune = finetune;
        sub.sampleIndex = newSample();
        // A waveform: its length in words, then its 8-bit data.
        Reader& file = ctx_.file;
        file.seek(plan.waveforms[j]);
        const std::uint32_t words = file.u16be();
        // The length is in words, so 16 stands for 32 bytes of data.
        const auto data = file.span(plan.waveforms[j] + kWaveformHeaderBytes, 2 * std::uint64_t{words});
        Sample& s = ctx_.module.samples[static_cast<std::size_t>(sub.sampleIndex)];
        s.name = ins.name;
        s.length = static_cast<int>(data.size());
        // A waveform is one cycle repeated from end to end, so the loop spans all of it and the
        // song record's loop settings are not consulted.
        s.loopStart = 0;
        s.loopEnd = s.length;
        s.flags = smp::Loop;
        ingestFromBytes(ctx_, sub.sampleIndex, s, data, {.resampleEightfold = true});
    }
    copySequences(synth, ins);
    char columns[96];
    std::snprintf(columns, sizeof columns, "VS:%02x WS:%02x WF:%02x %02x %02x %+1d ", synth.volumeSpeed,
                  synth.waveformSpeed, static_cast<int>(plan.waveforms.size()), settings.volume,
                  static_cast<unsigned>(settings.transpose), finetune / 16);
    return columns;
}

void InstrumentLoader::copySequences(const SynthHeader& synth, Instrument& ins) const {
    // The stored lengths are 16-bit values from the file and may exceed the fixed arrays. Without
    // the limit the copy would run past their end.
    const auto volumeLength = static_cast<std::size_t>(std::min(synth.volumeSequenceLength, kSequenceBytes));
    const auto waveformLength = static_cast<std::size_t>(std::min(synth.waveformSequenceLength, kSequenceBytes));
    ins.synthVolumeSequence.assign(synth.volumeSequence.begin(), synth.volumeSequence.begin() + volumeLength);
    ins.synthWaveformSequence.assign(synth.waveformSequence.begin(), synth.waveformSequence.begin() + waveformLength);
}

}  // namespace trv::mmd
