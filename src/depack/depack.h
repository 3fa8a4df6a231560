#pragma once
// Packed and archived module files: recognises the packing of a file's
// bytes and replaces them with the unpacked module.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "depack/limits.h"
#include "model/options.h"

namespace trv {

// Bounds on unpacking; the defaults suit every real module.
struct DepackLimits {
    // Unpacked bytes held at once, all layers of a nested packing together.
    std::size_t maxUnpackedSize = depack::kMaxUnpackedSize;
    int maxNesting = 8;  // packings undone one inside the other
};

enum class DepackResult {
    Ready,     // data holds what the loaders are to see
    TooLarge,  // the unpacked data would pass maxUnpackedSize; data is unchanged
};

// data holds the whole file as read. When it is packed, data is replaced
// with the unpacked bytes (nested packing is undone too). External unpackers
// (never run through a shell) read these very bytes, from a private copy,
// so a file is read once whatever it is: a pipe, a terminal or a file that
// changes. Progress goes to standard error when options.verbosity is
// nonzero.
//
// Only the size limit refuses a file. An unpacking that fails, or an
// unpacker that fails or prints nothing, leaves data as it was: data that
// merely starts like a packed file (a module whose title begins "PK") goes
// to the loaders unchanged. A nested layer that cannot be undone leaves the
// data of the layer around it.
DepackResult decrunchFile(std::vector<std::uint8_t>& data, const Options& options, const DepackLimits& limits = {});

}  // namespace trv
