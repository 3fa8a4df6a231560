#include "depack/depack.h"

#include <memory>
#include <span>

#include "base/report.h"
#include "depack/mmcmp.h"
#include "depack/packers.h"
#include "depack/powerpacker.h"
#include "depack/sqsh.h"
#include "platform/private_copy.h"
#include "platform/process.h"

namespace trv {
namespace {

using depack::Packer;

enum class Outcome { Unpacked, Failed, OverLimit, NoCopy };

// The unpacker reads a private copy of the bytes as its standard input: it
// never opens the module file again, which may be a pipe already read to
// its end, or may have changed since.
Outcome runExternal(Packer packer, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                    std::size_t limit) {
    const auto copy = platform::PrivateCopy::create(data);
    if (!copy) return Outcome::NoCopy;
    platform::CaptureOptions capture;
    capture.outputLimit = limit;
    capture.inputFd = copy->fd();
    // unzip names every skipped member it did not find; unrar was told to be silent.
    capture.discardErrors = packer == Packer::Zip || packer == Packer::Rar;
    auto run = platform::runCapture(depack::unpackerCommand(packer), capture);
    if (run.status == platform::CaptureResult::Status::TooLarge) return Outcome::OverLimit;
    // A failing unpacker (or none at all) says the data was not what its
    // first bytes suggested, or is damaged beyond use: what it printed on
    // the way is not trusted.
    if (run.status != platform::CaptureResult::Status::Finished || run.exitCode != 0 || run.output.empty())
        return Outcome::Failed;
    out = std::move(run.output);
    return Outcome::Unpacked;
}

Outcome runBuiltIn(Packer packer, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                   std::size_t limit) {
    int result = -1;
    switch (packer) {
    case Packer::PowerPack: result = depack::unpackPowerPacker(data, out, limit); break;
    case Packer::Sqsh: result = depack::unpackSqsh(data, out, limit); break;
    case Packer::Mmcmp: result = depack::unpackMmcmp(data, out, limit); break;
    default: break;
    }
    if (result == depack::kOverLimit) return Outcome::OverLimit;
    return result < 0 ? Outcome::Failed : Outcome::Unpacked;
}

}  // namespace

DepackResult decrunchFile(std::vector<std::uint8_t>& data, const Options& options, const DepackLimits& limits) {
    const bool verbose = options.verbosity != 0;
    // Nested packings are undone one layer at a time; a layer that fails
    // leaves the data of the layer around it (the file itself for the first).
    for (int depth = 0; depth < limits.maxNesting; ++depth) {
        const Packer packer = depack::detectPacker(data);
        if (packer == Packer::None) return DepackResult::Ready;
        if (verbose) report("Decrunching %s file... ", depack::packerLabel(packer));

        // The limit holds for all unpacked layers together: while a layer is
        // unpacked, the one around it (unless it is the file) is held too.
        const std::size_t held = depth == 0 ? 0 : data.size();
        const std::size_t limit = held < limits.maxUnpackedSize ? limits.maxUnpackedSize - held : 0;
        std::vector<std::uint8_t> unpacked;
        Outcome outcome = depack::isExternal(packer) ? runExternal(packer, data, unpacked, limit)
                                                     : runBuiltIn(packer, data, unpacked, limit);
        if (outcome == Outcome::Unpacked && unpacked.size() > limit) outcome = Outcome::OverLimit;
        if (outcome != Outcome::Unpacked) {
            if (verbose || outcome == Outcome::NoCopy) report("failed\n");
            if (outcome == Outcome::OverLimit) return DepackResult::TooLarge;
            if (verbose && depth == 0) report("Unpacking abandoned: the file is loaded as it is\n");
            return DepackResult::Ready;
        }
        if (verbose) report("done\n");
        data = std::move(unpacked);
    }
    return DepackResult::Ready;
}

}  // namespace trv
