// Writes seed inputs for the fuzz targets, built with the same fixture
// builders the tests use: make_seeds DIR writes DIR/<target>/<name> files.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/it_sample_encoder.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds DIR\n";
        return 2;
    }
    SeedWriter out(argv[1]);
    itSampleSeeds(out);
    std::cout << out.count() << " seeds written\n";
    return 0;
}
