// A packed module plays exactly as its source MOD: trv renders the same PCM
// from both (after the source has lost what the packer's layout cannot
// carry), so nothing in the conversion changes what is heard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/amiga_packers.h"
#include "support/mod_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ModCell;
using test::ModFixture;

// A short song that is the same in every layout: notes from the middle of
// the period list, one instrument per channel, slides with one nibble,
// no finetune, one loop to the end of its sample, no gaps between samples.
ModFixture commonSong() {
    ModFixture f;
    f.title.clear();
    f.songLength = 3;
    f.orders = {0, 1, 0};
    Bytes saw(256), square(128);
    for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<std::uint8_t>(i * 2 - 128);
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = i < 64 ? 0x60 : 0xA0;
    f.sample(0, saw);
    f.instruments[0].loopStartWords = 32;
    f.instruments[0].loopLengthWords = 96;
    f.sample(1, square);
    f.instruments[1].volume = 40;
    static const int periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
    for (int row = 0; row < 64; row += 4)
        for (int k = 0; k < 4; ++k)
            f.set((row / 4 + k) % 2, row, k, ModCell{periods[(row / 4 + k) % 8], 1 + k % 2, row % 16 == 8 ? 0xA : 0, row % 16 == 8 ? 0x02 : 0});
    f.set(1, 32, 0, ModCell{0, 0, 0xC, 20});
    return f;
}

struct Layout {
    const char* name;
    Bytes (*pack)(const test::ParsedMod&);
    bool loops = true;   // Kefrens Sound Machine samples never loop
};

TEST(AmigaPackersRender, EachLayoutRendersTheSourcePcm) {
    const Bytes mod = commonSong().build();
    ModFixture unlooped = commonSong();
    unlooped.instruments[0].loopStartWords = 0;
    unlooped.instruments[0].loopLengthWords = 1;
    const Bytes unloopedMod = unlooped.build();
    const Layout layouts[] = {
        {"mtn", [](const test::ParsedMod& m) { return test::packMtn(m); }},
        {"fcm", test::packFcm},
        {"ksm", test::packKsm, false},
        {"wn", test::packWn},
        {"pm", test::packPm},
        {"kris", test::packKris},
        {"unic", [](const test::ParsedMod& m) { return test::packUnic(m, false, "UNIC"); }},
        {"unic-laxity", [](const test::ParsedMod& m) { return test::packUnic(m, true, ""); }},
        {"p60a", [](const test::ParsedMod& m) { return test::packP60a(m); }},
        {"pru1", test::packPru1},
        {"pru2", test::packPru2},
        {"pm01", test::packPm01},
        {"pm10", [](const test::ParsedMod& m) { return test::packPromizerStream(m, false); }},
        {"pm18", [](const test::ParsedMod& m) { return test::packPromizerStream(m, true); }},
        {"pm20", test::packPromizer20},
        {"pm40", [](const test::ParsedMod& m) { return test::packPromizerDictionary(m, true); }},
        {"ac1d", test::packAc1d},
        {"pp10", test::packPp10},
        {"xann", test::packXann},
        {"zen", test::packZen},
        {"np3", [](const test::ParsedMod& m) { return test::packNp(m, 3); }},
        {"np2", [](const test::ParsedMod& m) { return test::packNp(m, 2); }},
        {"di", test::packDi},
        {"mp", [](const test::ParsedMod& m) { return test::packMp(m, true); }},
        {"crb", test::packCrb},
    };
    test::TempDir dir;
    const auto looped = test::runTrv({"--norc", "-c", dir.write("source.mod", mod)});
    const auto plain = test::runTrv({"--norc", "-c", dir.write("unlooped.mod", unloopedMod)});
    ASSERT_EQ(looped.status, 0) << looped.err;
    ASSERT_GT(looped.out.size(), 44100u);
    ASSERT_FALSE(looped.out == plain.out);   // the loop is heard
    for (const Layout& l : layouts) {
        const auto& source = l.loops ? looped : plain;
        const auto parsed = test::parseMod(l.loops ? mod : unloopedMod);
        const auto packed = test::runTrv({"--norc", "-c", dir.write(std::string(l.name) + ".bin", l.pack(parsed))});
        EXPECT_EQ(packed.status, 0) << l.name << ": " << packed.err;
        EXPECT_TRUE(packed.out == source.out) << l.name << ": " << packed.out.size() << " bytes of PCM against " << source.out.size();
    }
}

}  // namespace
}  // namespace trv
