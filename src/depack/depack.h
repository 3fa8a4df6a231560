#pragma once
// Packed and archived module files: recognises the packing of a file's
// bytes and replaces them with the unpacked module.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "depack/limits.h"
#include "model/options.h"

namespace trv {

// data holds the whole file named path. When the file is packed, data is
// replaced with the unpacked bytes (nested packing is undone too).
// Returns 0 when data now holds an unpacked file, negative on failure.
// Archives and general compressors are unpacked by external programs (run
// on path itself, never through a shell); progress goes to standard error
// when options.verbosity is nonzero. A nested layer that cannot be undone
// leaves the data of the layer around it, and still returns 0: the loaders
// judge it.
int decrunchFile(const std::string& path, std::vector<std::uint8_t>& data, const Options& options);

// Bounds on unpacking; the defaults suit every real module.
struct DepackLimits {
    std::size_t maxUnpackedSize = depack::kMaxUnpackedSize;  // bytes any one unpacking may produce
    int maxNesting = 8;                                    // packings undone one inside the other
};
int decrunchFile(const std::string& path, std::vector<std::uint8_t>& data, const Options& options,
                 const DepackLimits& limits);

}  // namespace trv
