#pragma once
// The sample table of the load report for the packers that kept
// Protracker's header (verbosity 2 and above): name, length, loop and
// volume of every named or non-trivial sample.

#include <span>

#include "formats/common/sample_record.h"
#include "model/module.h"
#include "model/options.h"

namespace trv::protracker {

void reportNamedSamples(const Options& options, const Module& module, std::span<const SampleRecord> samples);

}  // namespace trv::protracker
