/*
 * Reads the header from offset 0, tests its order list and prints its samples. Reading checks
 * nothing, so a loader calls ordersPlausible before relying on the song length or the orders.
 */
#include "formats/common/mod_layout.h"

#include "base/report.h"

namespace trv::packed {

ModLayoutHeader readModLayoutHeader(Reader& file) {
    ModLayoutHeader h;
    file.seek(0);
    h.title = file.text(20);
    for (int i = 0; i < kSamples; ++i) h.samples.push_back(readModInstrument(file));
    h.songLength = file.u8();
    // Steps over byte 951, so that the orders are read from 952.
    file.skip(1);
    file.read(h.orders.data(), h.orders.size());
    file.skip(4);
    return h;
}

bool ordersPlausible(const ModLayoutHeader& header, int patternCount) {
    // Runs first because it keeps the loop inside the 128 order entries.
    if (header.songLength == 0 || header.songLength > kMaxOrders) return false;
    for (int i = 0; i < header.songLength; ++i)
        if (header.orders[static_cast<std::size_t>(i)] >= patternCount) return false;
    return true;
}

void reportNamedSamples(const Options& options, const Module& module, std::span<const PackedSample> samples) {
    if (options.verbosity < 2) return;
    report("     Instrument name        Len  LBeg LEnd L Vol\n");
    for (std::size_t i = 0; i < samples.size() && i < module.samples.size(); ++i) {
        const Sample& s = module.samples[i];
        // Length is in bytes, taken from the built module: an unnamed sample of one word or less
        // is left out.
        if (samples[i].name.empty() && s.length <= 2) continue;
        report("[%2X] %-22.22s %04x %04x %04x %c %02x\n", static_cast<unsigned>(i), samples[i].name.c_str(), s.length,
               s.loopStart, s.loopEnd, samples[i].loopLengthWords > 1 ? 'L' : ' ', samples[i].volume);
    }
}

}  // namespace trv::packed
