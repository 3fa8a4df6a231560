/*
 * Carries an STM or STX instrument record into the module and finds its sample data. Both loaders
 * check the opening tag first, apply each record as it is read, and keep the records so that they
 * can seek to the samples once the patterns are done.
 */
#include "formats/screamtracker/scream2.h"

#include "base/saturate.h"
#include "formats/common/file_range.h"
#include "formats/common/instrument_builder.h"
#include "load/toolkit.h"
#include "model/options.h"

namespace trv::scream2 {
namespace {

constexpr std::uint32_t kNoLoop = 0xFFFF;
// Scream Tracker 2 tuned its middle-C rates against 8448 Hz; the player
// counts from the PC trackers' 8363 Hz.
constexpr int kTuning = 8448;
constexpr std::size_t kNameBytes = 12;

}  // namespace

std::string readTag(Reader& file) {
    const auto tag = file.bytes(8);
    return std::string(tag.begin(), tag.end());
}

bool knownTag(const std::string& tag) { return tag == "!Scream!" || tag == "BMOD2STM"; }

void applyInstrument(Module& module, int i, const InstrumentRecord& r) {
    Instrument& ins = module.instruments[static_cast<std::size_t>(i)];
    Sample& s = module.samples[static_cast<std::size_t>(i)];
    SubInstrument& sub = oneSampleInstrument(ins, i, r.volume);
    s.length = saturate(r.length);
    s.loopStart = saturate(r.loopStart);
    // The 0xFFFF mark becomes 0 here, and a zero end leaves the loop flag off below.
    s.loopEnd = r.loopEnd == kNoLoop ? 0 : saturate(r.loopEnd);
    s.flags = s.loopEnd > 0 ? smp::Loop : 0;
    ins.subInstrumentCount = s.length != 0 ? 1 : 0;
    ins.name = cleanedName(r.name.substr(0, kNameBytes));
    s.name = ins.name;
    // 8448 becomes 8363. The largest 16-bit rate, 65535, makes a product of about 548 million,
    // which still fits an int.
    setMiddleCRate(sub, r.middleCRate * kPcC4Rate / kTuning);
}

void seekSampleData(Reader& file, const InstrumentRecord& r) {
    const std::uint64_t at = std::uint64_t{r.dataParagraph} * 16;
    if (r.dataParagraph != 0 && fits(file, at, 1)) file.seek(at);
}

}  // namespace trv::scream2
