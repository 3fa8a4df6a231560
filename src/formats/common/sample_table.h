#pragma once
// The sample table of the load report that the Protracker family shares
// (verbosity 2 and above): index, name, length, loop start and end, loop
// mark, volume and a last value (finetune, or what the format has there).

#include <span>
#include <string>

#include "formats/common/sample_record.h"
#include "load/load_report.h"
#include "model/module.h"

namespace trv::protracker {

struct SampleTableLayout {
    std::string heading = {};          // the column names line, or empty
    int nameWidth = 22;                // 0: the format keeps no names
    std::string volume = " V%02x";
    std::string last = " %+d";         // empty: no last column
};

// Starts the table; rows follow with sampleRow.
void startSampleTable(LoadReport& report, const SampleTableLayout& layout);

// One row; gate: when it shows (some tables list the trivial samples too
// from a higher verbosity).
void sampleRow(LoadReport& report, int index, const std::string& name, const Sample& sample, bool looped, int volume,
               int last, ReportGate gate = {2});

// The table of the packers that kept Protracker's header: every named or
// non-trivial sample, with its looped mark from the stored loop length.
void reportNamedSamples(LoadReport& report, const Module& module, std::span<const SampleRecord> samples);

}  // namespace trv::protracker
