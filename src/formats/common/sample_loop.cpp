/*
 * Walks the module's samples and hands the long enough ones to a callback; readSamples supplies
 * the callback that ingests them from the module file.
 */
#include "formats/common/sample_loop.h"

#include "load/ingest.h"

namespace trv::protracker {

void forEachSample(LoadContext& ctx, int minBytes, const std::function<bool(int index, const Sample&)>& store) {
    Module& m = ctx.module;
    ctx.report.group("Stored samples ", m.header.sampleCount, true);
    for (std::size_t i = 0; i < m.samples.size(); ++i) {
        if (m.samples[i].length <= minBytes) continue;
        // The index is the sample's place in the module, so skipped samples do not renumber later
        // ones.
        if (store(static_cast<int>(i), m.samples[i])) ctx.report.step();
    }
    ctx.report.end();
}

void readSamples(LoadContext& ctx, const SampleLoop& loop) {
    forEachSample(ctx, loop.minBytes, [&](int index, const Sample& s) {
        const auto i = static_cast<std::size_t>(index);
        if (!loop.dataAt.empty()) {
            // A sample without an entry in the offset table is not stored and earns no dot.
            if (i >= loop.dataAt.size()) return false;
            ctx.file.seek(loop.dataAt[i]);
        }
        ingestFromFile(ctx, ctx.file, index, s, loop.encoding);
        return true;
    });
}

}  // namespace trv::protracker
