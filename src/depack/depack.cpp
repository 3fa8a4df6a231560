#include "depack/depack.h"

#include <memory>
#include <span>
#include <string_view>

#include "depack/mmcmp.h"
#include "depack/packers.h"
#include "depack/powerpacker.h"
#include "depack/sqsh.h"
#include "base/report.h"
#include "platform/process.h"
#include "platform/temp_file.h"

namespace trv {
namespace {

using depack::Packer;

enum class Outcome { Unpacked, Failed, NoTempFile };

// unzip treats wildcard characters in the archive name as a pattern over
// the directory; such a name is handed over as a private copy instead.
bool unzipWouldExpand(std::string_view path) { return path.find_first_of("*?[]\\") != std::string_view::npos; }

// Runs the external unpacker on the archive. path is null when the data
// exists only in memory (a nested packing); then a private temporary copy
// is unpacked, and removed again before this returns.
Outcome runExternal(Packer packer, const std::string* path, std::span<const std::uint8_t> data,
                    std::vector<std::uint8_t>& out, std::size_t limit) {
    std::unique_ptr<platform::TempFile> copy;
    if (!path || (packer == Packer::Zip && unzipWouldExpand(*path))) {
        copy = platform::TempFile::create(data);
        if (!copy) return Outcome::NoTempFile;
    }
    const std::string& archive = copy ? copy->path() : *path;

    platform::CaptureOptions capture;
    capture.outputLimit = limit;
    // unzip names every skipped member it did not find; unrar was told to be silent.
    capture.discardErrors = packer == Packer::Zip || packer == Packer::Rar;
    auto run = platform::runCapture(depack::unpackerCommand(packer, archive), capture);
    if (run.status != platform::CaptureResult::Status::Finished) return Outcome::Failed;
    // The exit status is not judged: a failing unpacker leaves empty or
    // partial data, which the loaders then reject or load as far as it goes.
    out = std::move(run.output);
    return Outcome::Unpacked;
}

Outcome runBuiltIn(Packer packer, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    int result = -1;
    switch (packer) {
    case Packer::PowerPack: result = depack::unpackPowerPacker(data, out); break;
    case Packer::Sqsh: result = depack::unpackSqsh(data, out); break;
    case Packer::Mmcmp: result = depack::unpackMmcmp(data, out); break;
    default: break;
    }
    return result < 0 ? Outcome::Failed : Outcome::Unpacked;
}

}  // namespace

int decrunchFile(const std::string& path, std::vector<std::uint8_t>& data, const Options& options) {
    return decrunchFile(path, data, options, DepackLimits{});
}

int decrunchFile(const std::string& path, std::vector<std::uint8_t>& data, const Options& options,
                 const DepackLimits& limits) {
    const bool verbose = options.verbosity != 0;
    // Nested packings are undone one layer at a time; a layer that fails
    // after the first leaves the data of the last one that worked.
    for (int depth = 0; depth < limits.maxNesting; ++depth) {
        const Packer packer = depack::detectPacker(data);
        if (packer == Packer::None) return 0;
        if (verbose) report("Decrunching %s file... ", depack::packerLabel(packer));

        std::vector<std::uint8_t> unpacked;
        Outcome outcome = depack::isExternal(packer)
                              ? runExternal(packer, depth == 0 ? &path : nullptr, data, unpacked, limits.maxUnpackedSize)
                              : runBuiltIn(packer, data, unpacked);
        if (unpacked.size() > limits.maxUnpackedSize) outcome = Outcome::Failed;
        if (outcome != Outcome::Unpacked) {
            if (verbose || outcome == Outcome::NoTempFile) report("failed\n");
            return depth == 0 ? -1 : 0;
        }
        if (verbose) report("done\n");
        data = std::move(unpacked);
    }
    return 0;
}

}  // namespace trv
