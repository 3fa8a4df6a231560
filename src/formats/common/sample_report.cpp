/*
 * Prints the sample table by pairing stored records with the module's samples by index: name, loop
 * mark and volume come from the record, length and loop points from the Sample.
 */
#include "formats/common/sample_report.h"

#include "base/report.h"

namespace trv::protracker {

void reportNamedSamples(const Options& options, const Module& module, std::span<const SampleRecord> samples) {
    if (options.verbosity < 2) return;
    report("     Instrument name        Len  LBeg LEnd L Vol\n");
    for (std::size_t i = 0; i < samples.size() && i < module.samples.size(); ++i) {
        const Sample& s = module.samples[i];
        if (samples[i].name.empty() && s.length <= 2) continue;
        // Protracker stores a loop length of 1 word for an unlooped sample, so only larger values
        // earn the L.
        report("[%2X] %-22.22s %04x %04x %04x %c %02x\n", static_cast<unsigned>(i), samples[i].name.c_str(), s.length,
               s.loopStart, s.loopEnd, samples[i].loopLengthWords > 1 ? 'L' : ' ', samples[i].volume);
    }
}

}  // namespace trv::protracker
