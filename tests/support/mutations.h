#pragma once
// Systematic damage to module files, for the tests that prove the load
// sequence survives it: truncation at many lengths, inverted header bytes,
// and count, size and offset fields overwritten with 0, all-ones and huge
// values in both byte orders.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace trv::test {

using Bytes = std::vector<std::uint8_t>;

struct MutationPlan {
    std::size_t denseHeader = 256;    // every even offset below this gets every field value
    std::size_t denseFlipStride = 5;  // and every fifth byte is inverted
    std::size_t sparseHeader = 4096;  // then up to here, at wider strides, the extreme values only
    std::size_t sparseStride = 16;
    std::size_t sparseFlipStride = 11;
};

// Calls visit with a label ("cut 123", "flip @45", "u32 ffffffff @60") and
// the damaged bytes, for every mutation of the plan. The buffer passed to
// visit is reused between calls.
void forEachMutation(const Bytes& original, const MutationPlan& plan,
                     const std::function<void(const std::string& label, const Bytes& damaged)>& visit);

// The lengths a file is cut to: every few bytes at the start, then growing
// steps up to one byte short of the whole.
std::vector<std::size_t> truncationLengths(std::size_t size);

}  // namespace trv::test
