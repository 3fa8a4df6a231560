#pragma once
// Recognising packed and archived files by their first bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace trv::depack {

enum class Packer { None, Zip, LHa, Gzip, Bzip2, Compress, PowerPack, Sqsh, Mmcmp, Rar };

// The first packing whose signature matches, tested in a fixed order
// (a file that starts "PK" is a zip even if it also looks like an LHa file).
Packer detectPacker(std::span<const std::uint8_t> data);

// The name shown in "Decrunching <label> file... ".
const char* packerLabel(Packer packer);

// True for the packings undone by an external program.
bool isExternal(Packer packer);

// The command line that prints the unpacked data on standard output, of
// the packed data the program gets as its standard input (the archivers,
// which seek, open it again as kStandardInputPath); empty for the built-in
// packings.
std::vector<std::string> unpackerCommand(Packer packer);

inline constexpr const char* kStandardInputPath = "/dev/stdin";

}  // namespace trv::depack
