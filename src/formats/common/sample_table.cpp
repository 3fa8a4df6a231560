/*
 * Prints the sample table through a LoadReport: startSampleTable must come first to set the column
 * formats, sampleRow then supplies one value per column, and reportNamedSamples does both for a
 * list of stored records.
 */
#include "formats/common/sample_table.h"

namespace trv::protracker {

void startSampleTable(LoadReport& report, const SampleTableLayout& layout) {
    // A width of 22 builds " %-22.22s", which pads short names and cuts long ones to the same
    // width.
    const std::string name = layout.nameWidth > 0
                                 ? " %-" + std::to_string(layout.nameWidth) + "." + std::to_string(layout.nameWidth) + "s"
                                 : std::string();
    report.table({2}, layout.heading,
                 {"[%2X]", name, " %04x", " %04x", " %04x", " %c", layout.volume, layout.last, "\n"});
}

void sampleRow(LoadReport& report, int index, const std::string& name, const Sample& sample, bool looped, int volume,
               int last, ReportGate gate) {
    // Values must follow the order and types of the formats in startSampleTable; name and last are
    // passed even when their formats are empty.
    report.row(gate, {index, name, sample.length, sample.loopStart, sample.loopEnd, looped ? 'L' : ' ', volume, last});
}

void reportNamedSamples(LoadReport& report, const Module& module, std::span<const SampleRecord> samples) {
    // With no format for the last column, the 0 given to each row is only a placeholder.
    startSampleTable(report, {.heading = "     Instrument name        Len  LBeg LEnd L Vol\n", .volume = " %02x", .last = {}});
    for (std::size_t i = 0; i < samples.size() && i < module.samples.size(); ++i) {
        const Sample& s = module.samples[i];
        if (samples[i].name.empty() && s.length <= 2) continue;
        sampleRow(report, static_cast<int>(i), samples[i].name, s, samples[i].loopLengthWords > 1, samples[i].volume, 0);
    }
}

}  // namespace trv::protracker
