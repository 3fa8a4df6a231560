/*
 * Gives the loaders a plausibility test for sample records and turns pattern offsets or other
 * order values into small pattern numbers by sorting them.
 */
#include "formats/protracker/promizer.h"

#include <algorithm>

namespace trv::protracker {

namespace {
constexpr int kMaxSampleWords = 0x8000;
}  // namespace

bool samplesSane(std::span<const SampleRecord> samples) {
    return std::all_of(samples.begin(), samples.end(), [](const SampleRecord& s) {
        // The extra word lets an empty record with loop start 0 and loop length 1 pass.
        return s.lengthWords <= kMaxSampleWords && s.loopStartWords <= s.lengthWords &&
               s.loopStartWords + s.loopLengthWords <= s.lengthWords + 1;
    });
}

NumberedOrders numberByValue(std::span<const std::uint32_t> values) {
    std::vector<std::uint32_t> distinct(values.begin(), values.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    NumberedOrders n;
    n.patternCount = distinct.size();
    // Each value is present in the sorted list, so the search always finds its exact position.
    for (std::uint32_t v : values)
        n.orders.push_back(static_cast<std::uint8_t>(std::lower_bound(distinct.begin(), distinct.end(), v) - distinct.begin()));
    return n;
}

}  // namespace trv::protracker
