#pragma once
// Packed and archived module files: recognises the packing of a file's
// bytes and replaces them with the unpacked module.

#include <cstdint>
#include <string>
#include <vector>

#include "model/options.h"

namespace trv {

// data holds the whole file named path. When the file is packed, data is
// replaced with the unpacked bytes (nested packing is undone too).
// Returns 0 when data now holds an unpacked file, negative on failure.
int decrunchFile(const std::string& path, std::vector<std::uint8_t>& data, const Options& options);

}  // namespace trv
