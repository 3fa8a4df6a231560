#include "depack/packers.h"

#include <array>
#include <string_view>

namespace trv::depack {
namespace {

struct Signature {
    Packer packer;
    std::size_t offset;
    std::string_view bytes;
};

// In the order the tests are made; the first match wins.
constexpr std::array<Signature, 9> kSignatures{{
    {Packer::Zip, 0, "PK"},
    {Packer::LHa, 2, "-lh"},
    {Packer::Gzip, 0, "\x1f\x8b"},
    {Packer::Bzip2, 0, "BZh"},
    {Packer::Compress, 0, "\x1f\x9d"},
    {Packer::PowerPack, 0, "PP20"},
    {Packer::Sqsh, 0, "XPKF"},
    {Packer::Mmcmp, 0, "ziRCONia"},
    {Packer::Rar, 0, "Rar"},
}};

bool matches(std::span<const std::uint8_t> head, const Signature& sig) {
    for (std::size_t i = 0; i < sig.bytes.size(); ++i)
        if (head[sig.offset + i] != static_cast<std::uint8_t>(sig.bytes[i])) return false;
    return true;
}

// Members that are never the module: text, pictures of text and programs.
constexpr std::array<std::string_view, 6> kSkippedMembers{"readme", "*.diz", "*.nfo", "*.txt", "*.exe", "*.com"};

}  // namespace

Packer detectPacker(std::span<const std::uint8_t> data) {
    // A short file compares as if padded with zeros.
    std::array<std::uint8_t, 64> head{};
    for (std::size_t i = 0; i < head.size() && i < data.size(); ++i) head[i] = data[i];
    for (const auto& sig : kSignatures) {
        if (!matches(head, sig)) continue;
        // An XPK file packed with anything but SQSH is left to the loaders.
        if (sig.packer == Packer::Sqsh && !matches(head, {Packer::Sqsh, 8, "SQSH"})) return Packer::None;
        return sig.packer;
    }
    return Packer::None;
}

const char* packerLabel(Packer packer) {
    switch (packer) {
    case Packer::Zip: return "Zip";
    case Packer::LHa: return "LHa";
    case Packer::Gzip: return "gzip";
    case Packer::Bzip2: return "bzip2";
    case Packer::Compress: return "compress";
    case Packer::PowerPack: return "PowerPack";
    case Packer::Sqsh: return "SQSH";
    case Packer::Mmcmp: return "MMCMP";
    case Packer::Rar: return "rar";
    case Packer::None: break;
    }
    return "";
}

bool isExternal(Packer packer) {
    switch (packer) {
    case Packer::Zip:
    case Packer::LHa:
    case Packer::Gzip:
    case Packer::Bzip2:
    case Packer::Compress:
    case Packer::Rar: return true;
    default: return false;
    }
}

std::vector<std::string> unpackerCommand(Packer packer) {
    const std::string file = kStandardInputPath;
    std::vector<std::string> argv;
    switch (packer) {
    case Packer::Zip:
        argv = {"unzip", "-pqqC", file, "-x"};
        for (auto m : kSkippedMembers) argv.emplace_back(m);
        break;
    case Packer::LHa: argv = {"lha", "-pq", file}; break;
    case Packer::Gzip: argv = {"gzip", "-dc"}; break;
    case Packer::Bzip2: argv = {"bzip2", "-dc"}; break;
    case Packer::Compress: argv = {"uncompress", "-c"}; break;
    case Packer::Rar:
        // libarchive's bsdtar prints every member to standard output; the
        // skipped members are left out as for zip archives.
        argv = {"bsdtar", "-x", "-O"};
        for (auto m : kSkippedMembers) {
            argv.emplace_back("--exclude");
            argv.emplace_back(m);
        }
        argv.emplace_back("-f");
        argv.push_back(file);
        break;
    default: break;
    }
    return argv;
}

}  // namespace trv::depack
