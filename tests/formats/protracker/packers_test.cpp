// The Amiga module packers: each packed fixture loads into the song its
// source MOD gives, and damaged files are turned away. (Which loader
// claims a packed file, and that no corpus module is claimed: the format
// table's tests.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/common/packed_song.h"
#include "formats/protracker/promizer.h"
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
using Member = test::PackerMember;
using test::packedFixture;
using test::almFit;
using test::p60aFit;
using test::ramp;

const std::vector<Member>& members() { return test::packerMembers(); }
ModFixture sourceModule() { return test::packerSourceModule(); }

std::unique_ptr<test::LoaderRun> load(LoaderFn loader, Bytes bytes) {
    return test::runLoader(loader, std::move(bytes), test::LoaderSetup{.keepPatches = true});
}

void expectSameSong(const test::LoaderRun& mod, const test::LoaderRun& packedRun) {
    const Module& a = mod.module;
    const Module& b = packedRun.module;
    ASSERT_EQ(mod.result, 0);
    ASSERT_EQ(packedRun.result, 0);
    EXPECT_EQ(a.header.songLength, b.header.songLength);
    EXPECT_EQ(a.header.channelCount, b.header.channelCount);
    EXPECT_EQ(a.header.initialSpeed, b.header.initialSpeed);
    EXPECT_EQ(a.header.initialTempo, b.header.initialTempo);
    EXPECT_EQ(a.header.flags, b.header.flags);
    // The song as played: position by position, channel by channel.
    for (int pos = 0; pos < a.header.songLength; ++pos)
        for (int k = 0; k < 4; ++k) {
            const Pattern& pa = a.patterns.at(a.orders[static_cast<std::size_t>(pos)]);
            const Pattern& pb = b.patterns.at(b.orders[static_cast<std::size_t>(pos)]);
            EXPECT_EQ(pa.rows, pb.rows);
            EXPECT_EQ(a.tracks.at(static_cast<std::size_t>(pa.trackIndex.at(k))),
                      b.tracks.at(static_cast<std::size_t>(pb.trackIndex.at(k))))
                << "position " << pos << " channel " << k;
        }
    // A packer with fewer sample slots must only lose empty ones.
    ASSERT_LE(b.samples.size(), a.samples.size());
    for (std::size_t i = b.samples.size(); i < a.samples.size(); ++i) EXPECT_EQ(a.samples[i].length, 0);
    for (std::size_t i = 0; i < b.samples.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        // Without the loop flag the loop points mean nothing and some
        // layouts store other ones.
        Sample sa = a.samples[i];
        if (!(sa.flags & smp::Loop) && !(b.samples[i].flags & smp::Loop)) {
            sa.loopStart = b.samples[i].loopStart;
            sa.loopEnd = b.samples[i].loopEnd;
        }
        EXPECT_EQ(sa, b.samples[i]);
        Instrument ia = a.instruments[i];
        ia.fadeout = b.instruments[i].fadeout;   // the MOD loader leaves it 0; no envelope uses it
        EXPECT_EQ(ia, b.instruments[i]);
        const Patch* patchA = mod.drivers.patch(static_cast<int>(i));
        const Patch* patchB = packedRun.drivers.patch(static_cast<int>(i));
        ASSERT_EQ(patchA == nullptr, patchB == nullptr);
        if (patchA) {
            EXPECT_EQ(patchA->data, patchB->data);
        }
    }
    EXPECT_EQ(mod.options.moduleName, packedRun.options.moduleName);
}

TEST(AmigaPackers, RoundTripGivesTheSourceModsSong) {
    for (const Member& m : members()) {
        SCOPED_TRACE(m.id);
        if (m.loader == loadAlm) continue;   // its samples are files of their own: AlmRoundTrip
        ModFixture source = sourceModule();
        if (m.fit) m.fit(source);
        const Bytes mod = source.build();
        const auto fromMod = load(loadMod, mod);
        const auto fromPacked = load(m.loader, m.pack(test::parseMod(mod)));
        expectSameSong(*fromMod, *fromPacked);
        EXPECT_EQ(fromPacked->options.moduleType, m.type);
        for (std::size_t i = 0; i < fromPacked->module.samples.size(); ++i)
            EXPECT_EQ(fromPacked->module.instruments[i].fadeout, 4095);
    }
}

struct Damage {
    const char* what;
    const char* id;
    std::function<void(Bytes&)> apply;
    int variant = 0;   // which of the member's encoders (in table order)
};

TEST(AmigaPackers, DamagedFilesAreTurnedAway) {
    const std::vector<Damage> cases = {
        {"MTN header cut", "MTN", [](Bytes& b) { b.resize(1400); }},
        {"MTN tracks cut", "MTN", [](Bytes& b) { b.resize(1468 + 256); }},
        {"MTN no patterns", "MTN", [](Bytes& b) { b[950] = 0; }},
        {"MTN no tracks", "MTN", [](Bytes& b) { b[951] = 0; }},
        {"MTN track past the count", "MTN", [](Bytes& b) { b[953] = b[951]; }},
        {"MTN more patterns than the list holds", "MTN", [](Bytes& b) { b[950] = 129; }},
        {"MTN other signature", "MTN", [](Bytes& b) { b[1467] = '!'; }},
        {"FC-M header cut", "FC-M", [](Bytes& b) { b.resize(290); }},
        {"FC-M orders cut", "FC-M", [](Bytes& b) { b.resize(293); }},
        {"FC-M patterns cut", "FC-M", [](Bytes& b) { b.resize(292 + 4 + 4 + 1024 + 1000); }},
        {"FC-M song length 0", "FC-M", [](Bytes& b) { b[286] = 0; }},
        {"FC-M song length above 128", "FC-M", [](Bytes& b) { b[286] = 200; }},
        {"FC-M order past the patterns", "FC-M", [](Bytes& b) { b[292] = 40; }},
        {"FC-M no N at 6", "FC-M", [](Bytes& b) { b[6] = 'X'; }},
        {"KSM header cut", "KSM", [](Bytes& b) { b.resize(1500); }},
        {"KSM tracks cut", "KSM", [](Bytes& b) { b.resize(1536 + 192); }},
        {"KSM empty track list", "KSM", [](Bytes& b) { b[512] = 0xFF; }},
        {"KSM end word neither 0 nor all ones", "KSM", [](Bytes& b) { b[1535] = 1; }},
        {"KSM sample data past the end", "KSM", [](Bytes& b) { b[48] = 0x7F; }},
        {"WN header cut", "WN", [](Bytes& b) { b.resize(1083); }},
        {"WN no patterns", "WN", [](Bytes& b) { b[1083] = 0; }},
        {"WN order past the patterns", "WN", [](Bytes& b) { b[952] = 2; }},
        {"WN song length 0", "WN", [](Bytes& b) { b[950] = 0; }},
        {"WN song length above 128", "WN", [](Bytes& b) { b[950] = 129; }},
        {"WN patterns cut", "WN", [](Bytes& b) { b.resize(1084 + 1500); }},
        {"PM header cut", "PM", [](Bytes& b) { b.resize(1082); }},
        {"PM song length 0", "PM", [](Bytes& b) { b[950] = 0; }},
        {"PM song length above 128", "PM", [](Bytes& b) { b[950] = 130; }},
        {"PM patterns cut", "PM", [](Bytes& b) { b.resize(1084 + 1500); }},
        {"PM order past the file", "PM", [](Bytes& b) { b[952] = 100; }},
        {"KRIS header cut", "KRIS", [](Bytes& b) { b.resize(1900); }},
        {"KRIS song length 0", "KRIS", [](Bytes& b) { b[956] = 0; }},
        {"KRIS song length above 128", "KRIS", [](Bytes& b) { b[956] = 129; }},
        {"KRIS track past the end", "KRIS", [](Bytes& b) { b[958] = 200; }},
        {"KRIS tracks cut", "KRIS", [](Bytes& b) { b.resize(1984 + 300); }},
        {"UNIC patterns cut", "UNIC", [](Bytes& b) { b.resize(1084 + 700); }},
        {"UNIC song length 0", "UNIC", [](Bytes& b) { b[950] = 0; }},
        {"UNIC song length with bit 7", "UNIC", [](Bytes& b) { b[950] = 0x84; }},
        {"UNIC 128 patterns", "UNIC", [](Bytes& b) { b[953] = 127; }},
        {"UNIC header cut", "UNIC", [](Bytes& b) { b.resize(1000); }},
        {"UNIC without mark, a byte too many", "UNIC", [](Bytes& b) { b.push_back(0); }, 2},
        {"UNIC without mark, a byte short", "UNIC", [](Bytes& b) { b.pop_back(); }, 2},
        {"PRU1 header cut", "PRU1", [](Bytes& b) { b.resize(1083); }},
        {"PRU1 song length 0", "PRU1", [](Bytes& b) { b[950] = 0; }},
        {"PRU1 song length above 128", "PRU1", [](Bytes& b) { b[950] = 129; }},
        {"PRU1 patterns cut", "PRU1", [](Bytes& b) { b.resize(1084 + 2000); }},
        {"PRU1 order past the file", "PRU1", [](Bytes& b) { b[952] = 90; }},
        {"PRU2 header cut", "PRU2", [](Bytes& b) { b.resize(769); }},
        {"PRU2 song length 0", "PRU2", [](Bytes& b) { b[256] = 0; }},
        {"PRU2 song length above 128", "PRU2", [](Bytes& b) { b[256] = 200; }},
        {"PRU2 order past the file", "PRU2", [](Bytes& b) { b[258] = 120; }},
        {"PM01 header cut", "PM01", [](Bytes& b) { b.resize(700); }},
        {"PM01 order table empty", "PM01", [](Bytes& b) { b[248] = 0; b[249] = 0; }},
        {"PM01 order table above 128 entries", "PM01", [](Bytes& b) { b[248] = 2; b[249] = 4; }},
        {"PM01 size one byte off", "PM01", [](Bytes& b) { b.push_back(0); }},
        {"PM01 loop past the sample", "PM01", [](Bytes& b) { b[6] = 0x7F; }},
        {"PM01 sample above 0x8000 words", "PM01", [](Bytes& b) { b[0] = 0x80; b[1] = 0x01; }},
        {"PM01 pattern data smaller than its patterns", "PM01", [](Bytes& b) { b[265] = 0x10; }},   // a fourth distinct offset
        {"PM10 replay code cut", "PM10", [](Bytes& b) { b.resize(4000); }},
        {"PM10 size one byte off", "PM10", [](Bytes& b) { b.push_back(0); }},
        {"PM10 order table empty", "PM10", [](Bytes& b) { b[4452 + 256] = 0; b[4452 + 257] = 0; }},
        {"PM10 order table above 128 entries", "PM10", [](Bytes& b) { b[4452 + 256] = 2; b[4452 + 257] = 4; }},
        {"PM10 stream past the end", "PM10", [](Bytes& b) { b[4452 + 4] = 0x7F; }},
        {"PM10 dictionary past the end", "PM10", [](Bytes& b) { b[4452 + 770] = 0xFF; b[4452 + 771] = 0xF0; }},
        {"PM10 loop past the sample", "PM10", [](Bytes& b) { b[4452 + 8 + 6] = 0x7F; }},
        {"PM18 size one byte off", "PM18", [](Bytes& b) { b.pop_back(); }},
        {"PM20 replay code cut", "PM20", [](Bytes& b) { b.resize(5000); }},
        {"PM20 size one byte off", "PM20", [](Bytes& b) { b.push_back(0); }},
        {"PM20 order table empty", "PM20", [](Bytes& b) { b[5198 + 2] = 0; b[5198 + 3] = 0; }},
        {"PM20 order table above 128 entries", "PM20", [](Bytes& b) { b[5198 + 2] = 2; b[5198 + 3] = 4; }},
        {"PM20 dictionary after the samples", "PM20", [](Bytes& b) { b[5198 + 512] = 0x7F; }},
        {"PM20 dictionary inside the header", "PM20", [](Bytes& b) { b[5198 + 514] = 0; b[5198 + 515] = 0x10; }},
        {"PM20 loop past the sample", "PM20", [](Bytes& b) { b[5198 + 260 + 6] = 0x7F; }},
        {"PM40 header cut", "PM40", [](Bytes& b) { b.resize(500); }},
        {"PM40 other mark", "PM40", [](Bytes& b) { b[3] = '1'; }},
        {"PM40 size one byte off", "PM40", [](Bytes& b) { b.push_back(0); }},
        {"PM40 order table empty", "PM40", [](Bytes& b) { b[4 + 2] = 0; b[4 + 3] = 0; }},
        {"PM40 order table above 128 entries", "PM40", [](Bytes& b) { b[4 + 2] = 2; b[4 + 3] = 4; }},
        {"PM40 dictionary after the samples", "PM40", [](Bytes& b) { b[4 + 512] = 0x7F; }},
        {"PM40 loop past the sample", "PM40", [](Bytes& b) { b[4 + 260 + 6] = 0x7F; }},
        {"PP10 header cut", "PP10", [](Bytes& b) { b.resize(900); }},
        {"PP10 first sample not after the header", "PP10", [](Bytes& b) { b[11] = 0xC1; }},
        {"PP10 order table empty", "PP10", [](Bytes& b) { b[434] = 0; b[435] = 0; }},
        {"PP10 order table above 128 entries", "PP10", [](Bytes& b) { b[434] = 2; b[435] = 4; }},
        {"PP10 pattern past the end", "PP10", [](Bytes& b) { b[448] = 0x7F; }},
        {"PP10 pattern inside the samples", "PP10", [](Bytes& b) { b[448] = 0; b[449] = 0; b[450] = 0x03; b[451] = 0xC0; }},
        {"PP10 sample data past the end", "PP10", [](Bytes& b) { b[14 + 8] = 0x7F; }},
        {"PP10 samples fill the file", "PP10",
         [](Bytes& b) {
             std::size_t end = 960;
             for (std::size_t i = 0; i < 31; ++i) end += 2 * static_cast<std::size_t>(b[14 * i] << 8 | b[14 * i + 1]);
             b.resize(end);
         }},
        {"PP10 loop past the sample", "PP10", [](Bytes& b) { b[4] = 0x7F; }},
        {"XANN header cut", "XANN", [](Bytes& b) { b.resize(1000); }},
        {"XANN no orders", "XANN", [](Bytes& b) { std::fill(b.begin(), b.begin() + 4, 0); }},
        {"XANN pattern inside the header", "XANN", [](Bytes& b) { b[2] = 0; b[3] = 0x10; }},
        {"XANN pattern off its grid", "XANN", [](Bytes& b) { b[3] += 2; }},
        {"XANN size one byte off", "XANN", [](Bytes& b) { b.push_back(0); }},
        {"XANN pattern past the end", "XANN", [](Bytes& b) { b[6] = 0x0C; b[7] = 0x3C; }},
        {"XANN loop before its sample", "XANN", [](Bytes& b) { b[518 + 3] = 0; }},
        {"ZEN header cut", "ZEN", [](Bytes& b) { b.resize(500); }},
        {"ZEN order table past the end", "ZEN", [](Bytes& b) { b[0] = 0x7F; }},
        {"ZEN order table inside the header", "ZEN", [](Bytes& b) { b[0] = b[1] = b[2] = 0; b[3] = 0x10; }},
        {"ZEN song length 0", "ZEN", [](Bytes& b) { b[5] = 0; }},
        {"ZEN more patterns than stored", "ZEN", [](Bytes& b) { b[4] = 9; }},
        {"ZEN size 17 bytes off", "ZEN", [](Bytes& b) { b.resize(b.size() + 17); }},
        {"ZEN sample past the end", "ZEN", [](Bytes& b) { b[6 + 8] = 0x7F; }},
        {"ZEN order not at a pattern", "ZEN",
         [](Bytes& b) {
             const std::size_t at = static_cast<std::size_t>(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]);
             b[at + 3] += 4;
         }},
        {"ZEN order table not closed", "ZEN",
         [](Bytes& b) {
             const std::size_t at = static_cast<std::size_t>(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]);
             b[at + 4 * b[5]] = 0;
         }},
        {"NP header cut", "NP", [](Bytes& b) { b.resize(6); }},
        {"NP no samples", "NP", [](Bytes& b) { b[0] = 0; b[1] = 4; }},
        {"NP above 31 samples", "NP", [](Bytes& b) { b[0] = 2; }},
        {"NP song length 0", "NP", [](Bytes& b) { b[2] = 0; b[3] = 0; }},
        {"NP song length above 127", "NP", [](Bytes& b) { b[2] = 1; b[3] = 0; }},
        {"NP size one byte off", "NP", [](Bytes& b) { b.push_back(0); }},
        {"NP size one byte off (v2)", "NP", [](Bytes& b) { b.pop_back(); }, 1},
        {"NP track data past the samples", "NP", [](Bytes& b) { b[6] = 0x7F; }},
        {"NP order off the table's grid", "NP", [](Bytes& b) { b[8 + 16 * 7 + 4 + 1] = 3; }},
        {"NP track past the track data", "NP", [](Bytes& b) { b[8 + 16 * 7 + 4 + 8] = 0x7F; }},
        {"DI header cut", "DI", [](Bytes& b) { b.resize(12); }},
        {"DI no samples", "DI", [](Bytes& b) { b[1] = 0; }},
        {"DI above 31 samples", "DI", [](Bytes& b) { b[1] = 32; }},
        {"DI size one byte off", "DI", [](Bytes& b) { b.push_back(0); }},
        {"DI order list inside the records", "DI", [](Bytes& b) { b[5] = 20; }},
        {"DI order list at an odd distance", "DI", [](Bytes& b) { b[5] += 1; }},
        {"DI order past the patterns", "DI", [](Bytes& b) { b[b[5]] = 5; }},
        {"DI order list not closed", "DI", [](Bytes& b) { std::fill(b.begin() + b[5], b.begin() + b[9], 0); }},
        {"DI volume above 64", "DI", [](Bytes& b) { b[14 + 3] = 65; }},
        {"DI sample data before the patterns", "DI", [](Bytes& b) { b[13] = 0; b[12] = 0; }},
        {"MP header cut", "MP", [](Bytes& b) { b.resize(300); }},
        {"MP song length 0", "MP", [](Bytes& b) { b[248] = 0; }},
        {"MP song length above 128", "MP", [](Bytes& b) { b[248] = 129; }},
        {"MP order above 127", "MP", [](Bytes& b) { b[300] = 0x80; }},
        {"MP volume above 64", "MP", [](Bytes& b) { b[3] = 65; }},
        {"MP size one byte off", "MP", [](Bytes& b) { b.push_back(0); }},
        {"MP samples 4 bytes short", "MP", [](Bytes& b) { b.erase(b.end() - 4, b.end()); }},
        {"MP without zero bytes, a byte short", "MP", [](Bytes& b) { b.pop_back(); }, 1},
        {"MP order past the file", "MP", [](Bytes& b) { b[250] = 9; }},
        {"CRB header cut", "CRB", [](Bytes& b) { b.resize(377); }},
        {"CRB no mark", "CRB", [](Bytes& b) { b[249] = 0x7E; }},
        {"CRB song length 0", "CRB", [](Bytes& b) { b[248] = 0; }},
        {"CRB song length 128", "CRB", [](Bytes& b) { b[248] = 128; }},
        {"CRB order above 127, past the song", "CRB", [](Bytes& b) { b[377] = 0x80; }},
        {"CRB shorter than its samples", "CRB", [](Bytes& b) { b.resize(378 + 297); }},
        {"CRB larger than its patterns", "CRB", [](Bytes& b) { b.resize(378 + 2 * 1024 + 298 + 1); }},
        {"ALM header cut", "ALM", [](Bytes& b) { b.resize(137); }},
        {"ALM other mark", "ALM", [](Bytes& b) { b[4] = 'X'; }},
        {"ALM song length 0", "ALM", [](Bytes& b) { b[8] = 0; }},
        {"ALM song length above 128", "ALM", [](Bytes& b) { b[8] = 129; }},
        {"ALM patterns cut", "ALM", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"ALM order past the patterns", "ALM", [](Bytes& b) { b[10] = 2; }},
        {"AC1D header cut", "AC1D", [](Bytes& b) { b.resize(890); }},
        {"AC1D song length 0", "AC1D", [](Bytes& b) { b[0] = 0; }},
        {"AC1D song length above 128", "AC1D", [](Bytes& b) { b[0] = 129; }},
        {"AC1D no pattern offsets", "AC1D", [](Bytes& b) { std::fill(b.begin() + 256, b.begin() + 260, 0); }},
        {"AC1D order past the patterns", "AC1D", [](Bytes& b) { b[768] = 2; }},
        {"AC1D other mark", "AC1D", [](Bytes& b) { b[3] = 0x1E; }},
        {"P60A no patterns", "P60A", [](Bytes& b) { b[2] = 0; }},
        {"P60A no samples", "P60A", [](Bytes& b) { b[3] = 0; }},
        {"P60A packed sample data", "P60A", [](Bytes& b) { b[3] |= 0x40; }},
        {"P60A sample data past the end", "P60A", [](Bytes& b) { b[0] = 0xFF; b[1] = 0xFF; }},
        {"P60A sample data cut", "P60A", [](Bytes& b) { b.resize(static_cast<std::size_t>(b[0] << 8 | b[1]) - 1); }},
        {"P60A volume above 64", "P60A", [](Bytes& b) { b[4 + 3] = 65; }},
        {"P60A finetune above 15", "P60A", [](Bytes& b) { b[4 + 2] = 16; }},
        {"P60A copy of a later sample", "P60A", [](Bytes& b) { b[4] = 0xFF; b[5] = 0xFE; }},
        {"P60A track offset past the sample data", "P60A", [](Bytes& b) { b[4 + 6 * (b[3] & 0x3F)] = 0xFF; }},
        {"P60A order past the patterns", "P60A", [](Bytes& b) { b[4 + 6 * (b[3] & 0x3F) + 8 * b[2]] = 9; }},
        {"UNIC Laxity, 3 bytes short", "UNIC", [](Bytes& b) { b.resize(b.size() - 3); }, 3},
    };
    for (const Damage& d : cases) {
        std::vector<const Member*> found;
        for (const Member& x : members())
            if (x.id == std::string(d.id)) found.push_back(&x);
        const Member& m = *found.at(static_cast<std::size_t>(d.variant));
        Bytes b = packedFixture(m);
        d.apply(b);
        EXPECT_EQ(test::runLoader(m.loader, b)->result, ld::NotThisFormat) << d.what;
    }
}

// A packed file cut anywhere loads or is turned away, never anything else.
TEST(AmigaPackers, CutAnywhereStaysSafe) {
    for (const Member& m : members()) {
        const Bytes full = packedFixture(m);
        for (std::size_t n = 0; n < full.size(); n += 37) {
            const int r = test::runLoader(m.loader, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)))->result;
            EXPECT_TRUE(r == ld::Loaded || r == ld::NotThisFormat) << m.id << " cut at " << n;
        }
    }
}

}  // namespace
}  // namespace trv
