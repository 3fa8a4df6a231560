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

// Checks the loaders of the Amiga packer layouts, first over a shared table of members and then
// one rule at a time. For the table, a source module is built as a MOD, packed by the member's
// encoder and loaded both ways, and the two songs are compared as played; packed fixtures are also
// damaged at known offsets or cut short. The later tests use small modules or hand-written bytes
// to pin details that a round trip could hide, since an encoder and a loader with the same mistake
// would agree. Loader tests check the run's result before its events, because the module has
// meaning only after a successful load.
const std::vector<Member>& members() { return test::packerMembers(); }
ModFixture sourceModule() { return test::packerSourceModule(); }

// Keeps the patches, because expectSameSong and the ALM test read the sample data back from the
// drivers. Tests that look only at the result, the events or the report call runLoader without
// this setting.
std::unique_ptr<test::LoaderRun> load(LoaderFn loader, Bytes bytes) {
    return test::runLoader(loader, std::move(bytes), test::LoaderSetup{.keepPatches = true});
}

// Compares what two runs would play, not how they store it: patterns and tracks are reached
// through each module's own order list and track indexes, so a packer may renumber patterns or
// share tracks. A failed ASSERT here leaves only this helper; the calling test goes on with its
// next statement.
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
            // The same position may name different pattern numbers in the two modules, so each
            // side looks up its own order. The at() calls throw on an index out of range, which
            // fails the test instead of reading beyond the list.
            const Pattern& pa = a.patterns.at(a.orders[static_cast<std::size_t>(pos)]);
            const Pattern& pb = b.patterns.at(b.orders[static_cast<std::size_t>(pos)]);
            EXPECT_EQ(pa.rows, pb.rows);
            // Compares the contents of the tracks, not their indexes, since a layout that stores
            // equal tracks once gives them other numbers than the MOD loader does.
            EXPECT_EQ(a.tracks.at(static_cast<std::size_t>(pa.trackIndex.at(k))),
                      b.tracks.at(static_cast<std::size_t>(pb.trackIndex.at(k))))
                << "position " << pos << " channel " << k;
        }
    // A packer with fewer sample slots must only lose empty ones.
    ASSERT_LE(b.samples.size(), a.samples.size());
    // Runs over the slots that only the MOD has. When both modules have the same number of
    // samples, the loop has nothing to do.
    for (std::size_t i = b.samples.size(); i < a.samples.size(); ++i) EXPECT_EQ(a.samples[i].length, 0);
    for (std::size_t i = 0; i < b.samples.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        // Without the loop flag the loop points mean nothing and some
        // layouts store other ones.
        Sample sa = a.samples[i];
        // The points are taken over only when neither side loops. If just one side has the flag,
        // the copy keeps the MOD's points and the comparison below sees the samples as they were
        // loaded.
        if (!(sa.flags & smp::Loop) && !(b.samples[i].flags & smp::Loop)) {
            sa.loopStart = b.samples[i].loopStart;
            sa.loopEnd = b.samples[i].loopEnd;
        }
        EXPECT_EQ(sa, b.samples[i]);
        // A copy, so the fadeout can be evened out without changing the MOD run. The packed
        // module's own fadeout is not lost from sight: the round trip test checks it for 4095.
        Instrument ia = a.instruments[i];
        ia.fadeout = b.instruments[i].fadeout;   // the MOD loader leaves it 0; no envelope uses it
        EXPECT_EQ(ia, b.instruments[i]);
        const Patch* patchA = mod.drivers.patch(static_cast<int>(i));
        const Patch* patchB = packedRun.drivers.patch(static_cast<int>(i));
        // Either both slots have a patch or neither has. This must be an ASSERT, as the block
        // below tests only patchA before it reads through patchB.
        ASSERT_EQ(patchA == nullptr, patchB == nullptr);
        if (patchA) {
            EXPECT_EQ(patchA->data, patchB->data);
        }
    }
    EXPECT_EQ(mod.options.moduleName, packedRun.options.moduleName);
}

// Takes each table member through the whole path: fit the source to the layout, build a MOD, pack
// that MOD, load both and compare. A member without a fit function takes the source module as it
// is.
TEST(AmigaPackers, RoundTripGivesTheSourceModsSong) {
    for (const Member& m : members()) {
        SCOPED_TRACE(m.id);
        if (m.loader == loadAlm) continue;   // its samples are files of their own: AlmRoundTrip
        // Built anew for each member, because fit changes the module in place and one layout's
        // limits must not carry over to the next.
        ModFixture source = sourceModule();
        if (m.fit) m.fit(source);
        // Built after the fit, and used for both sides: the MOD loader reads these bytes and the
        // packer gets them parsed. What fit removed is therefore missing from both songs and
        // causes no difference.
        const Bytes mod = source.build();
        const auto fromMod = load(loadMod, mod);
        const auto fromPacked = load(m.loader, m.pack(test::parseMod(mod)));
        expectSameSong(*fromMod, *fromPacked);
        EXPECT_EQ(fromPacked->options.moduleType, m.type);
        // Checked here because expectSameSong copies the packed fadeout over the MOD's before it
        // compares, so a wrong value would pass there.
        for (std::size_t i = 0; i < fromPacked->module.samples.size(); ++i)
            EXPECT_EQ(fromPacked->module.instruments[i].fadeout, 4095);
    }
}

// One way to spoil a packed file: a label for the failure message, the id of the member whose
// fixture is used, and the edit made to its bytes.
struct Damage {
    const char* what;
    const char* id;
    std::function<void(Bytes&)> apply;
    // Several members can share an id, and this counts among those alone, from 0. The NP case
    // marked v2 uses 1, for example, and the unmarked UNIC cases use 2.
    int variant = 0;   // which of the member's encoders (in table order)
};

// Makes one edit at a time to a packed fixture and expects the loader to refuse the result as a
// foreign format, so that another loader could still be tried on it.
TEST(AmigaPackers, DamagedFilesAreTurnedAway) {
    // The offsets are literal positions in the fixtures as the encoders write them, so a change to
    // the source module or to an encoder can make an edit hit something else. Sizes are
    // big-endian: where an order table has four-byte entries, the bytes 2 and 4 give 0x0204, or
    // 516 bytes, which is 129 entries and just one above the limit of 128.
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
             // Finds where the sample data stops: 960 bytes of header, then the lengths of 31
             // samples, read as big-endian words from records 14 bytes apart and doubled into
             // bytes. A length of 8 adds 16, for example. Cutting the file there keeps the samples
             // whole but leaves no room for a pattern.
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
             // The first four bytes give the position of the order table, big-endian. Byte at + 3
             // is the low byte of the first entry, so adding 4 moves that entry away from the
             // pattern it pointed to.
             const std::size_t at = static_cast<std::size_t>(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]);
             b[at + 3] += 4;
         }},
        {"ZEN order table not closed", "ZEN",
         [](Bytes& b) {
             // The table has b[5] entries of four bytes and then a closing one. With a song length
             // of 4 the closing entry starts at at + 16, and clearing its first byte leaves the
             // table without its end mark.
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
    // Each case finds its member, packs a new fixture, applies the edit and loads. A failed
    // expectation does not stop the loop, so one run reports every case that goes wrong.
    for (const Damage& d : cases) {
        // Gathers the members with this id in table order, so that variant can pick among them.
        // With an unknown id the list stays empty and at() throws, so a misspelt case fails
        // instead of being passed over.
        std::vector<const Member*> found;
        // Making d.id a std::string ensures that the texts are compared; two plain char pointers
        // would be compared by address.
        for (const Member& x : members())
            if (x.id == std::string(d.id)) found.push_back(&x);
        const Member& m = *found.at(static_cast<std::size_t>(d.variant));
        // A new copy for each case, so that the damage of one never adds to that of another.
        Bytes b = packedFixture(m);
        d.apply(b);
        // Asks for this very result, not just for any failure: a loader that accepts the file or
        // reports some other error fails the case.
        EXPECT_EQ(test::runLoader(m.loader, b)->result, ld::NotThisFormat) << d.what;
    }
}

// A packed file cut anywhere loads or is turned away, never anything else.
TEST(AmigaPackers, CutAnywhereStaysSafe) {
    for (const Member& m : members()) {
        const Bytes full = packedFixture(m);
        // Starts with an empty file and stays below the full length. Because 37 is odd, the cuts
        // (0, 37, 74, 111 and so on) fall in turn on every remainder modulo 4, so they also land
        // inside four-byte records and not just between them.
        for (std::size_t n = 0; n < full.size(); n += 37) {
            // The shorter copy is a vector of exactly n bytes, so its size tells the loader where
            // the data ends. Loading is allowed as well as refusal, since some layouts may accept
            // a file whose tail is missing.
            const int r = test::runLoader(m.loader, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)))->result;
            EXPECT_TRUE(r == ld::Loaded || r == ld::NotThisFormat) << m.id << " cut at " << n;
        }
    }
}

// The samples come from tune.1 .. tune.31 beside the module (a directory
// with a dot in its name keeps it), unsigned; a missing file leaves its
// instrument empty.
TEST(AmigaPackers, AlmRoundTrip) {
    ModFixture source = sourceModule();
    almFit(source);
    // Uses instrument 3, which is sample index 2, so the song refers to the very instrument whose
    // file is left out below. The event must still load as it does from the MOD.
    source.set(1, 20, 2, ModCell{0, 3, 0, 0});   // an instrument without its sample file
    source.sample(2, ramp(40, 11));
    const Bytes mod = source.build();
    const auto parsed = test::parseMod(mod);
    test::TempDir dir;
    std::filesystem::create_directory(dir / "songs.v2");
    const std::string path = dir.write("songs.v2/tune.alm", test::packAlm(parsed, 5));
    const auto files = test::almSampleFiles(parsed);
    // File numbers start at 1, so index 0 becomes tune.1. Empty samples get no file, and index 2
    // is left out on purpose although it has data: this is the missing tune.3.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!files[i].empty() && i != 2) dir.write("songs.v2/tune." + std::to_string(i + 1), files[i]);

    const auto fromMod = load(loadMod, mod);
    // The module's bytes are passed in directly; the path is what leads the loader to the sample
    // files beside it.
    const auto run = test::runLoader(loadAlm, test::packAlm(parsed, 5), test::LoaderSetup{.keepPatches = true, .path = path});
    ASSERT_EQ(run->result, 0);
    const Module& a = fromMod->module;
    const Module& b = run->module;
    EXPECT_EQ(run->options.moduleType, "Aley's Module");
    EXPECT_EQ(run->options.c4Rate, 8363);
    // The speed of 5 was given to packAlm, and differs from the default of 6 so that a loader
    // which ignored the stored value would be noticed.
    EXPECT_EQ(b.header.initialSpeed, 5);
    EXPECT_EQ(b.header.flags & hdr::AmigaRange, 0);
    EXPECT_EQ(b.header.songLength, a.header.songLength);
    // Channels 0 and 2 are hard left at 0, channels 1 and 3 hard right at 255.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(b.channels[static_cast<std::size_t>(k)].pan, 255 * (k % 2));
    EXPECT_EQ(a.orders, b.orders);
    // Follows pattern, track index and row to a single event. The at() calls turn an index out of
    // range into an exception that fails the test.
    const auto cell = [](const Module& m, int p, int row, int k) {
        const Pattern& pattern = m.patterns.at(static_cast<std::size_t>(p));
        return m.tracks.at(static_cast<std::size_t>(pattern.trackIndex.at(static_cast<std::size_t>(k)))).events.at(static_cast<std::size_t>(row));
    };
    // The order lists were found equal above, so the pattern numbers mean the same in both modules
    // and the two patterns can be compared number by number, unlike in expectSameSong.
    for (int p = 0; p < 2; ++p)
        for (int row = 0; row < 64; ++row)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(cell(a, p, row, k), cell(b, p, row, k)) << p << " " << row << " " << k;
    for (std::size_t i = 0; i < 31; ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        // Without its file the instrument has no subinstrument and no patch. The loop moves on
        // here because the checks below expect a subinstrument and the same sample as in the MOD.
        if (i == 2) {
            EXPECT_EQ(b.instruments[i].subInstrumentCount, 0);
            EXPECT_EQ(run->drivers.patch(2), nullptr);
            continue;
        }
        Sample want = a.samples[i];
        // For a sample without a loop the ALM loader gives 0 for both points, so the MOD's values
        // are cleared in the copy. The points of looped samples must agree as they are.
        if (!(want.flags & smp::Loop)) want.loopStart = want.loopEnd = 0;
        EXPECT_EQ(b.samples[i], want);
        EXPECT_EQ(b.instruments[i].subInstrumentCount, a.instruments[i].subInstrumentCount);
        // The expected volume is 64 whatever the source instrument had, so it is checked as a
        // fixed value and not against the MOD.
        EXPECT_EQ(b.instruments[i].subInstruments.at(0).volume, 64);
        const Patch* pa = fromMod->drivers.patch(static_cast<int>(i));
        const Patch* pb = run->drivers.patch(static_cast<int>(i));
        ASSERT_EQ(pa == nullptr, pb == nullptr);
        if (pa) {
            // Only the sample's own bytes are compared, as a patch may hold more than that. The
            // size check comes first so that the range taken from pb below stays within its data.
            const auto n = static_cast<std::ptrdiff_t>(a.samples[i].length);
            ASSERT_GE(pb->data.size(), static_cast<std::size_t>(n));
            Bytes unsignedData(pa->data.begin(), pa->data.begin() + n);
            // Flipping the top bit turns a signed byte into an unsigned one: 0x80 (-128) becomes
            // 0, 0 becomes 0x80 and 0x7F becomes 0xFF. The ALM patch keeps the unsigned form of
            // its files, so the MOD's data is converted before the two are compared.
            for (auto& v : unsignedData) v = static_cast<std::uint8_t>(v ^ 0x80);
            EXPECT_EQ(Bytes(pb->data.begin(), pb->data.begin() + n), unsignedData);
        }
    }
    // "ALEY MO" keeps the default speed; a key-off byte is note 97.
    Bytes plain = test::packAlm(parsed, 0);
    // The header takes 138 bytes, so this is the first byte of the pattern data and belongs to
    // pattern 0, row 0, channel 0.
    plain[138] = 0x25;
    // No path is given this time. The module must load even so, with no sample files named for it.
    const auto second = test::runLoader(loadAlm, plain);
    ASSERT_EQ(second->result, 0);
    EXPECT_EQ(second->module.header.initialSpeed, 6);
    EXPECT_EQ(protracker::eventAt(second->module, 0, 0, 0).note, note::KeyOff);
}

// The code in the third byte of a cell already says which extended effect it is, so the high
// nibble of the parameter byte carries nothing. The test makes the two disagree and expects the
// code to win.
TEST(AmigaPackers, XannExtendedCodeKeepsTheLowNibble) {
    ModFixture f;
    f.title.clear();
    f.sample(0, ramp(16, 9));
    f.set(0, 0, 0, ModCell{428, 1, 0xE, 0x15});
    Bytes b = test::packXann(test::parseMod(f.build()));
    // Confirms that the first cell is where the test expects it, at 1084, with the code in the
    // upper six bits of its third byte, before the next byte is overwritten.
    ASSERT_EQ(b[1084 + 2] >> 2, 23);   // XANN's code for E1x
    // The nibble 3 contradicts the code for E1x. The result must be 0x15, with 1 from the code and
    // 5 from this byte; a loader that took the byte whole would give 0x35.
    b[1084 + 3] = 0x35;
    const auto run = test::runLoader(loadXann, b);
    ASSERT_EQ(run->result, 0);
    const Event& e = protracker::eventAt(run->module, 0, 0, 0);
    EXPECT_EQ(e.effect, 0xE);
    EXPECT_EQ(e.param, 0x15);
}

// A slide of A04 goes down by 4 and is stored as -4, which is 0xFC; A30 goes up by 3 and is stored
// as 0x03. The loader has to turn the sign back into the proper nibble.
TEST(AmigaPackers, NoisePackerVolumeSlidesAreSigned) {
    ModFixture f;
    f.title.clear();
    f.sample(0, ramp(16, 9));
    f.set(0, 0, 0, ModCell{428, 1, 0xA, 0x04});
    f.set(0, 1, 0, ModCell{428, 1, 0xA, 0x30});
    const Bytes b = test::packNp(test::parseMod(f.build()), 3);
    // The table lists channels 3 down to 0, so the empty track (one unit)
    // is stored first, then channel 0's: effect 7 with 0xFC, then with 0x03.
    const std::size_t channel0At = 8 + 16 + 4 + 2 + 8 + 3;
    // The sum above gives 41, and a unit takes three bytes, so row 0 has its effect at 42 and its
    // parameter at 43, and row 1 its parameter at 46. Checking the packed bytes first shows that
    // the encoder really writes signed values; otherwise both sides could share another form
    // unnoticed.
    ASSERT_EQ(b[channel0At + 1] & 0x0F, 7);
    ASSERT_EQ(b[channel0At + 2], 0xFC);
    ASSERT_EQ(b[channel0At + 5], 0x03);
    const auto run = test::runLoader(loadNp, b);
    ASSERT_EQ(run->result, 0);
    EXPECT_EQ(run->options.moduleType, "NoisePacker v3");
    EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 0), (Event{.note = 49, .instrument = 1, .effect = 0xA, .param = 0x04}));
    EXPECT_EQ(protracker::eventAt(run->module, 0, 1, 0), (Event{.note = 49, .instrument = 1, .effect = 0xA, .param = 0x30}));
}

// Written byte by byte, with a header of 378 bytes whose sample lengths are zero, so the file is
// just the header and one pattern. The units of each channel follow one another and must add up to
// 64 rows: channel 0 has 1 + 4 + 1 + 58.
TEST(AmigaPackers, HeatseekerRunsOfEmptyRowsAndTrackCopies) {
    Bytes b(378, 0);
    // One song position, followed by the mark byte that the loader requires. The order list after
    // them stays zero, so the song plays pattern 0.
    b[248] = 1;
    b[249] = 0x7F;
    const auto unit = [&b](std::initializer_list<std::uint8_t> u) { b.insert(b.end(), u); };
    unit({0x01, 0xAC, 0x1C, 0x09});   // channel 0: C-3 (428), instrument 1, C09
    // The last byte counts the rows after the current one: 3 means four empty rows, 57 further
    // down means 58, and 62 means 63.
    unit({0x80, 0x00, 0x00, 0x03});   // rows 1 to 4 empty
    unit({0x00, 0xD6, 0x10, 0x00});   // row 5: period 214, instrument 1
    unit({0x80, 0x00, 0x00, 57});     // the rest
    // The instrument number is split: the high nibble of the first byte gives 0x10 and the high
    // nibble of the third gives 2, together 0x12. A loader that read only one of them would get 16
    // or 2.
    unit({0x10, 0x71, 0x20, 0x00});   // channel 1: period 113, instrument 0x12
    unit({0x80, 0x00, 0x00, 62});
    // The last byte names the track to copy in steps of 4 per channel, so 4 is channel 1 and the
    // 12 in the next unit is channel 3. A copy stands for the whole track, so no further units
    // follow for that channel.
    unit({0xC0, 0x00, 0x00, 0x04});   // channel 2: a copy of pattern 0, channel 1
    unit({0xC0, 0x00, 0x00, 0x0C});   // channel 3: a copy of itself is not followed
    const auto run = test::runLoader(loadCrb, b);
    ASSERT_EQ(run->result, 0);
    const Module& m = run->module;
    EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 0), (Event{.note = 49, .instrument = 1, .effect = 0xC, .param = 9}));
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(protracker::eventAt(run->module, 0, row, 0), Event{});
    EXPECT_EQ(protracker::eventAt(run->module, 0, 5, 0).note, 61);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 1), (Event{.note = 72, .instrument = 0x12}));
    EXPECT_EQ(m.tracks[2], m.tracks[1]);
    // The copy that names itself has nothing to take its rows from, so the track must come out as
    // 64 empty rows, and the load must still succeed.
    EXPECT_EQ(m.tracks[3], Track(64));
}

TEST(AmigaPackers, PhaRepeatsCarryIntoTheNextPattern) {
    // Two patterns; every channel's event in row 0 repeats through row 62,
    // the one in row 63 twice more (rows 0 and 1 of the next pattern).
    Bytes b(960, 0);
    b[8] = 0x00, b[9] = 0x00, b[10] = 0x03, b[11] = 0xC0;   // the first sample's data at 960
    // The size of the order table in bytes: 8 means two entries of four bytes, which are filled in
    // at 448 and 452.
    b[434] = 0, b[435] = 8;
    // Appends one event, and a repeat mark if it has repeats. The note index is stored doubled,
    // and the count is stored as its distance below 255: 62 repeats are written as 0xFF, 193.
    const auto event = [](Bytes& d, int instrument, int noteIndex, int effect, int param, int repeats) {
        d.insert(d.end(), {static_cast<std::uint8_t>(instrument), static_cast<std::uint8_t>(noteIndex * 2),
                           static_cast<std::uint8_t>(effect), static_cast<std::uint8_t>(param)});
        if (repeats > 0) d.insert(d.end(), {0xFF, static_cast<std::uint8_t>(255 - repeats)});
    };
    Bytes first, second;
    // Each event is followed by its own repeat count, and the four channels of a row are stored
    // side by side. The note differs by channel, so a repeat that took its event from the wrong
    // channel would show.
    for (int k = 0; k < 4; ++k) event(first, 1, 1 + k, 0, 0, 62);
    for (int k = 0; k < 4; ++k) event(first, 2, 13, 0xC, 0x20 + k, 2);
    // The second pattern's data starts at row 2, as rows 0 and 1 are still covered by the repeats
    // from before. One event and 61 repeats fill the remaining 62 rows.
    for (int k = 0; k < 4; ++k) event(second, 1, 25, 0, 0, 61);
    // The first pattern takes eight events of six bytes, 48 in all, so the second starts at 960 +
    // 48 = 1008, or 0x03F0. Both addresses fit in the two low bytes of their entries.
    const std::size_t secondAt = 960 + first.size();
    b[448] = 0, b[449] = 0, b[450] = 0x03, b[451] = 0xC0;
    b[452] = 0, b[453] = 0, b[454] = static_cast<std::uint8_t>(secondAt >> 8), b[455] = static_cast<std::uint8_t>(secondAt);
    b.insert(b.end(), first.begin(), first.end());
    b.insert(b.end(), second.begin(), second.end());
    const auto run = test::runLoader(loadPp10, b);
    ASSERT_EQ(run->result, 0);
    ASSERT_EQ(run->module.header.patternCount, 2);
    // What channel 1 plays in row 63: index 13 becomes note 49, and the parameter is 0x20 + 1.
    const Event late{.note = 49, .instrument = 2, .effect = 0xC, .param = 0x21};
    EXPECT_EQ(protracker::eventAt(run->module, 0, 62, 1).note, 38);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 63, 1), late);
    EXPECT_EQ(protracker::eventAt(run->module, 1, 0, 1), late);
    EXPECT_EQ(protracker::eventAt(run->module, 1, 1, 1), late);
    // Note index 25 must first be heard here. If the repeats were dropped at the end of a pattern,
    // this event would already appear in row 0.
    EXPECT_EQ(protracker::eventAt(run->module, 1, 2, 1).note, 61);
    EXPECT_EQ(protracker::eventAt(run->module, 1, 63, 1).note, 61);
}

// Guards the fixture and not the loader: the encoder counts which kinds of unit it wrote. If a
// change to the source module made one of them disappear, other tests using that fixture would
// still pass without exercising it.
TEST(AmigaPackers, P60aEncoderUsesEveryUnitKind) {
    ModFixture f = sourceModule();
    p60aFit(f);
    test::P60aUse used;
    test::packP60a(test::parseMod(f.build()), &used);
    EXPECT_GT(used.backReferences, 0);
    EXPECT_GT(used.repeats + used.emptyRuns, 0);
    EXPECT_GT(used.emptyRuns, 0);
    EXPECT_GT(used.sampleCopies, 0);
    EXPECT_GT(used.sharedTracks, 0);
}

// Feeds single P60A units to the loader through a minimal file, so that each case shows exactly
// which bytes give which rows.
TEST(AmigaPackers, P60aUnits) {
    // Header for one pattern of one sample; the track of channel 0 is the
    // given units, the other channels an empty run of 64 rows.
    const auto load60 = [](std::vector<std::uint8_t> units) {
        // One empty event and 63 more empty rows, which makes a whole track. The three other
        // channels share this single copy.
        std::vector<std::uint8_t> empty64 = {0xFF, 0, 0, 63};
        std::vector<std::uint8_t> data = units;
        const int emptyAt = static_cast<int>(data.size());
        data.insert(data.end(), empty64.begin(), empty64.end());
        // The fixed part before the order list: 4 bytes of header, one sample record of 6 and four
        // track offsets of 2, so 18 bytes. One order byte and the end mark follow, which puts the
        // track data at 20 and the sample data right after it.
        const int tables = 4 + 6 + 8;
        const int sampleAt = tables + 1 + 1 + static_cast<int>(data.size());
        // The big-endian position of the sample data, the counts of patterns and samples, then the
        // sample's record. Its length is 2 words, matching the four bytes appended at the end, and
        // its volume is 64.
        Bytes b = {static_cast<std::uint8_t>(sampleAt >> 8), static_cast<std::uint8_t>(sampleAt), 1, 1, 0, 2, 0, 64, 0xFF, 0xFF};
        for (int k = 0; k < 4; ++k) {
            // Track offsets count from the start of the track data, not of the file, so channel 0
            // has 0 and the others the place just after its units.
            const int o = k == 0 ? 0 : emptyAt;
            b.push_back(static_cast<std::uint8_t>(o >> 8));
            b.push_back(static_cast<std::uint8_t>(o));
        }
        // The order list: pattern 0, then 0xFF to close it.
        b.push_back(0);
        b.push_back(0xFF);
        b.insert(b.end(), data.begin(), data.end());
        b.insert(b.end(), {1, 2, 3, 4});
        return test::runLoader(loadP60a, b);
    };
    {
        // An event without note, instrument 1, effect 2, parameter 3, and 3 copies.
        const auto run = load60({0xFF, 0x12, 0x03, 0xFD, 0xFF, 0, 0, 59});
        ASSERT_EQ(run->result, 0);
        for (int row = 0; row < 5; ++row) {
            const Event& e = protracker::eventAt(run->module, 0, row, 0);
            const Event want = row < 4 ? Event{.instrument = 1, .effect = 2, .param = 3} : Event{};
            EXPECT_EQ(e, want) << "row " << row;
        }
    }
    {
        // Two units, then a back reference to both: rows 2 and 3 repeat rows 0 and 1.
        const auto run = load60({0x02, 0x10, 0x00, 0x04, 0x10, 0x00, 0x80, 0x01, 0x00, 0x0A, 0xFF, 0, 0, 59});
        ASSERT_EQ(run->result, 0);
        EXPECT_EQ(protracker::eventAt(run->module, 0, 2, 0), protracker::eventAt(run->module, 0, 0, 0));
        EXPECT_EQ(protracker::eventAt(run->module, 0, 3, 0), protracker::eventAt(run->module, 0, 1, 0));
        EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 0).note, 37);
        EXPECT_EQ(protracker::eventAt(run->module, 0, 1, 0).note, 38);
    }
    {
        // A pattern break on row 1 ends the track there.
        const auto run = load60({0x02, 0x10, 0x00, 0x02, 0x1D, 0x00, 0x02, 0x10, 0x00, 0xFF, 0, 0, 60});
        ASSERT_EQ(run->result, 0);
        EXPECT_EQ(protracker::eventAt(run->module, 0, 1, 0).effect, 0xD);
        EXPECT_EQ(protracker::eventAt(run->module, 0, 2, 0), Event{});
    }
    {
        // A back reference before the pattern data is not followed.
        const auto run = load60({0x80, 0x05, 0x01, 0x00, 0xFF, 0, 0, 63});
        ASSERT_EQ(run->result, 0);
        EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 0), Event{});
    }
}

// Promizer orders are pattern offsets, and a pattern's number is the rank of its offset among the
// distinct values, not the place where it first appears. Here 0, 1024 and 2048 become 0, 1 and 2,
// and the repeated 0 gets the same number both times.
TEST(AmigaPackers, PromizerOrdersAreNumberedByOffset) {
    const std::uint32_t offsets[] = {2048, 0, 1024, 0};
    const auto n = protracker::numberByValue(offsets);
    EXPECT_EQ(n.patternCount, 3u);
    EXPECT_EQ(n.orders, (std::vector<std::uint8_t>{2, 0, 1, 0}));
}

TEST(AmigaPackers, Pru2RepeatsTheLastFullEventOfAnyChannel) {
    // One pattern: row 0 channel 1 a full event, channel 2 "again", the rest empty.
    Bytes b(770, 0);
    b[0] = 'S', b[1] = 'N', b[2] = 'T', b[3] = '!';
    // A song of one position. The order list after it stays zero and so selects pattern 0.
    b[256] = 1;
    // Cells are stored row by row and differ in length, so the loader finds a cell only by reading
    // those before it. The pattern takes 255 one-byte cells and one of three bytes, 258 in all.
    for (int row = 0; row < 64; ++row)
        for (int k = 0; k < 4; ++k) {
            if (row == 0 && k == 1) {
                b.insert(b.end(), {0x03, 0x2A, 0x05});
            } else if (row == 0 && k == 2) {
                b.push_back(0xC0);
            } else {
                b.push_back(0x80);
            }
        }
    const auto run = test::runLoader(loadPru2, b);
    ASSERT_EQ(run->result, 0);
    const Event& full = protracker::eventAt(run->module, 0, 0, 1);
    EXPECT_EQ(full, (Event{.note = 37, .instrument = 5, .effect = 0xA, .param = 5}));
    // Channel 2 has had no event of its own, so a loader that remembered the last event per
    // channel would give an empty one here.
    EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 2), full);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 0, 3), Event{});
}

// Pattern 0 has a note and a pattern break in row 10, and pattern 1 begins with another note, so
// any misreading of where the first pattern ends shows up in the second.
TEST(AmigaPackers, PromizerStreamEndsAPatternAtItsBreak) {
    ModFixture f;
    f.title.clear();
    f.songLength = 2;
    f.orders = {0, 1};
    f.sample(0, ramp(16, 9));
    f.set(0, 10, 0, ModCell{428, 1, 0, 0});
    f.set(0, 10, 1, ModCell{0, 0, 0xD, 0});
    f.set(1, 0, 0, ModCell{214, 1, 0, 0});
    // The stream stops at the break: the next index read is pattern 1's
    // first, and the rest of pattern 0 stays empty.
    const auto run = test::runLoader(loadPm18, test::packPromizerStream(test::parseMod(f.build()), true));
    ASSERT_EQ(run->result, 0);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 10, 1).effect, 0xD);
    // If the loader had read on past the break, pattern 1's first events would have gone into the
    // rows after row 10 and this note would be missing here.
    EXPECT_EQ(protracker::eventAt(run->module, 1, 0, 0).note, 61);
    // The break ends the pattern after its own row, and the channels behind it in that row have
    // nothing to play.
    EXPECT_EQ(protracker::eventAt(run->module, 0, 10, 2), Event{});
    EXPECT_EQ(protracker::eventAt(run->module, 0, 11, 0), Event{});
}

TEST(AmigaPackers, Ac1dRunOfEmptyRowsIncludesTheCurrentOne) {
    ModFixture f;
    f.title.clear();
    f.sample(0, ramp(16, 9));
    f.set(0, 0, 0, ModCell{856, 1, 0xC, 9});
    f.set(0, 5, 0, ModCell{428, 1, 0, 0});
    Bytes b = test::packAc1d(test::parseMod(f.build()));
    // Channel 0 after the 12-byte pattern header: the event, then 0x84 for rows 1..4.
    ASSERT_EQ(b[896 + 12 + 3], 0x84);
    // The event takes three bytes, so the run byte sits right behind it. Its low bits give 4,
    // counted with the current row: rows 1 to 4 are empty and the next event is in row 5. Counting
    // the current row extra would move that event to row 6.
    const auto run = test::runLoader(loadAc1d, b);
    ASSERT_EQ(run->result, 0);
    EXPECT_EQ(protracker::eventAt(run->module, 0, 5, 0).note, 49);
    for (int row = 1; row < 5; ++row) EXPECT_EQ(protracker::eventAt(run->module, 0, row, 0), Event{});
    // A run of 0 rows still moves on instead of reading the same row forever.
    b[896 + 12 + 3] = 0x80;
    // Only the result is checked, as the changed run also moves the events that follow it. What
    // matters is that loading comes to an end.
    EXPECT_EQ(test::runLoader(loadAc1d, b)->result, 0);
}

// Each finetune step is worth 16, so 4 and -4 become 64 and -64. At this size the loader also
// transposes by one semitone, against the sign of the finetune, so both directions are tested.
TEST(AmigaPackers, FcmFinetuneBeyondThreeQuartersMovesTheNote) {
    ModFixture f = sourceModule();
    f.instruments[0].finetune = 4;
    f.instruments[1].finetune = -4;
    const auto run = load(loadFcm, test::packFcm(test::parseMod(f.build())));
    ASSERT_EQ(run->result, 0);
    const SubInstrument& up = run->module.instruments[0].subInstruments[0];
    const SubInstrument& down = run->module.instruments[1].subInstruments[0];
    EXPECT_EQ(up.finetune, 64);
    EXPECT_EQ(up.transpose, -1);
    EXPECT_EQ(down.finetune, -64);
    EXPECT_EQ(down.transpose, 1);
}

// Packs the same module under both tracker marks. The four patterns refer to 16 tracks, but only 7
// different ones are stored, and the report has to give that number along with the name that
// belongs to the mark.
TEST(AmigaPackers, MtnStoresSharedTracksOnceAndNamesItsTracker) {
    const auto parsed = test::parseMod(sourceModule().build());
    for (bool ice : {false, true}) {
        const auto run = test::runLoader(loadMtn, test::packMtn(parsed, ice), 1);
        const std::string report = run->reportText();
        ASSERT_EQ(run->result, 0);
        EXPECT_EQ(run->module.header.patternCount, 4);   // one per song position
        EXPECT_EQ(run->module.header.trackCount, 7);     // patterns 0 and 1 share their one empty track
        EXPECT_NE(report.find(ice ? "Tracker name   : Ice Tracker\n" : "Tracker name   : Soundtracker\n"), std::string::npos)
            << report;
        EXPECT_NE(report.find("Stored tracks  : 7 .\n"), std::string::npos) << report;
    }
}

}  // namespace
}  // namespace trv
