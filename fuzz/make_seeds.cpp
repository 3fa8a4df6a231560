// Writes seed inputs for the fuzz targets, built with the same fixture
// builders the tests use: make_seeds DIR writes DIR/<target>/<name> files.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/demo_module.h"
#include "support/it_sample_encoder.h"
#include "support/mod_fixture.h"
#if __has_include("depack/encoders.h")
#include "depack/encoders.h"
#define TRV_SEED_PACKERS 1
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

class SeedWriter {
public:
    explicit SeedWriter(fs::path root) : root_(std::move(root)) {}
    void write(const std::string& target, const std::string& name, const Bytes& bytes) {
        const fs::path dir = root_ / target;
        fs::create_directories(dir);
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ++count_;
    }
    int count() const { return count_; }

private:
    fs::path root_;
    int count_ = 0;
};

// Streams for the IT sample target: a wave that needs every width, in all
// four variants, one of them longer than a block.
void itSampleSeeds(SeedWriter& out) {
    for (int variant = 0; variant < 4; ++variant) {
        trv::test::ItCodec codec;
        codec.sixteenBit = variant & 1;
        codec.it215 = variant & 2;
        for (std::size_t count : {std::size_t{64}, codec.blockSamples() + 100}) {
            std::vector<std::uint32_t> samples(count);
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < count; ++i) {
                // Steps of growing size, then a jump, so widths rise and fall.
                const std::uint32_t step = (i % 37) * (i % 5 == 0 ? 0x1F3u : 3u);
                value += (i & 64) ? step : 0u - step;
                samples[i] = value;
            }
            const auto blocks = trv::test::encodeItSample(
                codec, samples, [](std::size_t, int minimal, int) { return minimal; });
            const Bytes stream = trv::test::packBlocks(blocks);
            const std::size_t outSize = count * (codec.sixteenBit ? 2 : 1);
            Bytes seed{static_cast<std::uint8_t>(variant), static_cast<std::uint8_t>(outSize & 0xFF),
                       static_cast<std::uint8_t>((outSize >> 8) & 0xFF),
                       static_cast<std::uint8_t>((outSize >> 16) & 1)};
            seed.insert(seed.end(), stream.begin(), stream.end());
            out.write("it_samples", "enc-" + std::to_string(variant) + "-" + std::to_string(count), seed);
        }
    }
}

// Modules for the load and play targets: the demo song, and a 4- and an
// 8-channel MOD whose cells run through every effect with small and large
// parameters, so the player's effect code is reached from the start.
std::vector<Bytes> moduleSeeds() {
    std::vector<Bytes> modules{trv::test::composeDemoModule()};
    for (const char* signature : {"M.K.", "8CHN"}) {
        trv::test::ModFixture mod;
        mod.signature = signature;
        mod.channels = signature[0] == '8' ? 8 : 4;
        mod.songLength = 2;
        mod.orders = {0, 1};
        Bytes wave(64);
        for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<std::uint8_t>(i * 4);
        mod.sample(0, wave, "saw");
        mod.instruments[0].loopStartWords = 8;
        mod.instruments[0].loopLengthWords = 16;
        mod.sample(1, Bytes(40, 0x40), "square");
        for (int effect = 0; effect < 16; ++effect) {
            for (int variant = 0; variant < 4; ++variant) {
                const int row = (effect * 4 + variant) % 64;
                const int pattern = (effect * 4 + variant) / 64;
                const int params[] = {0x00, 0x01, 0x37, 0xFF};
                int param = params[variant];
                if (effect == 0xB || effect == 0xD) param &= 0x01;   // keep the song walking forward
                mod.set(pattern, row, (effect + variant) % mod.channels,
                        {428 - variant * 40, 1 + variant % 2, effect, param});
            }
        }
        modules.push_back(mod.build());
    }
    return modules;
}

#ifdef TRV_SEED_PACKERS
// Packed files for the decompressor targets and, around a module, for the
// load target (which unpacks before probing).
void packerSeeds(SeedWriter& out, const Bytes& module) {
    using namespace trv::test;
    Bytes text(3000);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>("tarvelo "[i % 8] + (i / 97));
    for (const auto& [name, data] : {std::pair{"text", text}, std::pair{"module", module}}) {
        out.write("powerpacker", name, ppPack(data));
        out.write("sqsh", name, sqshFile({sqshPacked(data)}, static_cast<std::uint32_t>(data.size())));
    }
    out.write("powerpacker", "literals", ppPack(text, {.matches = false}));
    const Bytes half(text.begin(), text.begin() + 1500);
    out.write("sqsh", "mixed", sqshFile({sqshStored(half), sqshPacked(half, false)}, 3000));
    MmcmpHeader header;
    header.unpacked = 3000;
    for (unsigned flags : {0u, mmcmp::Delta, mmcmp::Sixteen, mmcmp::Sixteen | mmcmp::Delta,
                           mmcmp::Sixteen | mmcmp::Absolute}) {
        const auto block = mmcmpPackedBlock(text, flags, {{0, 3000}}, flags & mmcmp::Sixteen ? 3 : 1);
        out.write("mmcmp", "packed-" + std::to_string(flags), mmcmpFile({block}, header));
    }
    out.write("mmcmp", "stored", mmcmpFile({mmcmpStoredBlock(half, 0), mmcmpStoredBlock(half, 1500)}, header));
    out.write("load", "powerpacked.mod", ppPack(module));
    out.write("load", "sqsh.mod", sqshFile({sqshPacked(module)}, static_cast<std::uint32_t>(module.size())));
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds DIR\n";
        return 2;
    }
    SeedWriter out(argv[1]);
    itSampleSeeds(out);
    const auto modules = moduleSeeds();
    for (std::size_t i = 0; i < modules.size(); ++i) out.write("load", "fixture-" + std::to_string(i) + ".mod", modules[i]);
#ifdef TRV_SEED_PACKERS
    packerSeeds(out, modules[0]);
#endif
    std::cout << out.count() << " seeds written\n";
    return 0;
}
