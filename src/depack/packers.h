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

// The command line that prints the unpacked data of the archive at path on
// standard output; empty for the built-in packings. A path that starts
// with "-" is passed as "./-..." so no program reads it as an option.
std::vector<std::string> unpackerCommand(Packer packer, const std::string& path);

}  // namespace trv::depack
