// Aley's Modules (ALM), whose samples lie in files beside the module: what
// their layout stores beyond what the family's round trip shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/common/pattern_reader.h"
#include "formats/formats.h"
#include "mixer/patch.h"
#include "support/amiga_packers.h"
#include "support/single_loader_run.h"
#include "support/temp_dir.h"
#include "support/mod_fixture.h"
#include "support/packer_members.h"

namespace trv {
namespace {

using test::ModCell;
using test::ModFixture;
using Bytes = std::vector<std::uint8_t>;
using test::almFit;
using test::ramp;

// The samples come from tune.1 .. tune.31 beside the module (a directory
// with a dot in its name keeps it), unsigned; a missing file leaves its
// instrument empty.
TEST(AmigaPackers, AlmRoundTrip) {
    ModFixture source = test::packerSourceModule();
    almFit(source);
    // Cells count instruments from 1 and the fixture counts from 0, so instrument 3 here is
    // sample(2) below.
    source.set(1, 20, 2, ModCell{0, 3, 0, 0});   // an instrument without its sample file
    source.sample(2, ramp(40, 11));
    const Bytes mod = source.build();
    const auto parsed = test::parseMod(mod);
    test::TempDir dir;
    std::filesystem::create_directory(dir / "songs.v2");
    const std::string path = dir.write("songs.v2/tune.alm", test::packAlm(parsed, 5));
    const auto files = test::almSampleFiles(parsed);
    // File numbers start at 1, so the withheld index 2 would be tune.3. A sample without data gets
    // no file either.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!files[i].empty() && i != 2) dir.write("songs.v2/tune." + std::to_string(i + 1), files[i]);

    // Both loads come from the same source, which makes the MOD result the reference for the ALM
    // one. Patches are kept in both because their bytes are compared below.
    const auto fromMod = test::runLoader(loadMod, mod, test::LoaderSetup{.keepPatches = true});
    const auto run = test::runLoader(loadAlm, test::packAlm(parsed, 5), test::LoaderSetup{.keepPatches = true, .path = path});
    ASSERT_EQ(run->result, 0);
    const Module& a = fromMod->module;
    const Module& b = run->module;
    EXPECT_EQ(run->options.moduleType, "Aley's Module");
    EXPECT_EQ(run->options.c4Rate, 8363);
    EXPECT_EQ(b.header.initialSpeed, 5);
    EXPECT_EQ(b.header.flags & hdr::AmigaRange, 0);
    EXPECT_EQ(b.header.songLength, a.header.songLength);
    // Pans run 0, 255, 0, 255, not in the Amiga's left, right, right, left order.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(b.channels[static_cast<std::size_t>(k)].pan, 255 * (k % 2));
    EXPECT_EQ(a.orders, b.orders);
    // Going through trackIndex compares the music even if the two loaders number their tracks
    // differently; at() throws on a missing pattern, track or row instead of reading past the end.
    const auto cell = [](const Module& m, int p, int row, int k) {
        const Pattern& pattern = m.patterns.at(static_cast<std::size_t>(p));
        return m.tracks.at(static_cast<std::size_t>(pattern.trackIndex.at(static_cast<std::size_t>(k)))).events.at(static_cast<std::size_t>(row));
    };
    for (int p = 0; p < 2; ++p)
        for (int row = 0; row < 64; ++row)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(cell(a, p, row, k), cell(b, p, row, k)) << p << " " << row << " " << k;
    for (std::size_t i = 0; i < 31; ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        // The MOD carries this sample inside the file, so comparing the two loads would fail here;
        // the ALM side must have neither sub-instrument nor patch.
        if (i == 2) {
            EXPECT_EQ(b.instruments[i].subInstrumentCount, 0);
            EXPECT_EQ(run->drivers.patch(2), nullptr);
            continue;
        }
        Sample want = a.samples[i];
        // An unlooped MOD sample can keep loop points that play no part, while the ALM result is
        // expected to have 0 for both, so they are cleared before the whole structs are compared.
        if (!(want.flags & smp::Loop)) want.loopStart = want.loopEnd = 0;
        EXPECT_EQ(b.samples[i], want);
        EXPECT_EQ(b.instruments[i].subInstrumentCount, a.instruments[i].subInstrumentCount);
        EXPECT_EQ(b.instruments[i].subInstruments.at(0).volume, 64);
        const Patch* pa = fromMod->drivers.patch(static_cast<int>(i));
        const Patch* pb = run->drivers.patch(static_cast<int>(i));
        // Stops on a mismatch, so that pb is not null wherever pa is set.
        ASSERT_EQ(pa == nullptr, pb == nullptr);
        if (pa) {
            const auto n = static_cast<std::ptrdiff_t>(a.samples[i].length);
            // Only the first n bytes are compared, and the size must be known to reach n before
            // iterators move that far.
            ASSERT_GE(pb->data.size(), static_cast<std::size_t>(n));
            Bytes unsignedData(pa->data.begin(), pa->data.begin() + n);
            // Flipping the top bit turns signed into unsigned: 0x80 (-128) becomes 0x00, 0x00
            // becomes 0x80 and 0x7F becomes 0xFF.
            for (auto& v : unsignedData) v = static_cast<std::uint8_t>(v ^ 0x80);
            EXPECT_EQ(Bytes(pb->data.begin(), pb->data.begin() + n), unsignedData);
        }
    }
    // "ALEY MO" keeps the default speed; a key-off byte is note 97.
    Bytes plain = test::packAlm(parsed, 0);
    // This byte belongs to pattern 0, row 0, channel 0, the cell read back at the end.
    plain[138] = 0x25;
    const auto second = test::runLoader(loadAlm, plain);
    ASSERT_EQ(second->result, 0);
    EXPECT_EQ(second->module.header.initialSpeed, 6);
    EXPECT_EQ(protracker::eventAt(second->module, 0, 0, 0).note, note::KeyOff);
}

}  // namespace
}  // namespace trv
