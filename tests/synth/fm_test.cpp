// The FM synthesiser's register traffic, seen through a recording chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "synth/fm.h"
#include "synth/recording_opl.h"

namespace trv {
namespace {

using Writes = std::vector<std::pair<int, int>>;

// Eleven distinct bytes, so that any byte in the wrong register shows.
constexpr std::array<std::uint8_t, 11> kPatch{0x21, 0x31, 0x3F, 0x05, 0xF2, 0xE3, 0x14, 0x25, 0x01, 0x02, 0x0B};

struct RecordingSynth {
    std::shared_ptr<OplLog> log = std::make_shared<OplLog>();
    std::unique_ptr<FmSynth> synth = makeFmSynth(recordingOplFactory(log));

    RecordingSynth() {
        EXPECT_TRUE(synth->init(44100));
        synth->reset();
    }
    // The writes made by one call.
    template <typename Call>
    Writes during(Call call) {
        log->writes.clear();
        call(*synth);
        return log->writes;
    }
};

TEST(FmSynth, SetPatchWritesTheElevenRegistersInOrderThenKeysOff) {
    // Channel c's operators sit at these offsets within each register block.
    const int modulator[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
    const int carrier[9] = {3, 4, 5, 11, 12, 13, 19, 20, 21};
    RecordingSynth f;
    for (int voice = 0; voice < 9; ++voice) {
        SCOPED_TRACE(voice);
        const int m = modulator[voice], c = carrier[voice];
        const Writes expected{{0x20 + m, 0x21}, {0x20 + c, 0x31}, {0x40 + m, 0x3F}, {0x40 + c, 0x05},
                              {0x60 + m, 0xF2}, {0x60 + c, 0xE3}, {0x80 + m, 0x14}, {0x80 + c, 0x25},
                              {0xE0 + m, 0x01}, {0xE0 + c, 0x02}, {0xC0 + voice, 0x0B}, {0xB0 + voice, 0x00}};
        // Voice v is the (v+1)th voice to ask, so it gets channel v.
        EXPECT_EQ(f.during([&](FmSynth& s) { s.setPatch(voice, kPatch); }), expected);
    }
}

TEST(FmSynth, NotesBecomeFNumberAndBlock) {
    struct Case {
        int note, bend, fnumber, block;
    };
    const Case cases[] = {
        {48, 0, 343, 3},    // 0x57 to 0xA0, 0x2D to 0xB0
        {60, 0, 343, 4},    // middle C: 261.7 Hz at multiple 1
        {69, 0, 577, 4},
        // Bends follow the chip's curve: F-number x 2^(cents / 1200).
        {61, 50, 374, 4},   // 363 x 2^(1/24)
        {62, -50, 374, 4},
        {60, 500, 458, 4},  // an arpeggio's +5 is the table's F, not 443 on C's straight line
        {60, 800, 544, 4},  // +8: not 503
        {60, 1250, 353, 5}, // past the octave the block goes up
        {59, 100, 343, 4},  // a full semitone up from B is the next octave's C
        {60, -100, 647, 3}, // and down from C the octave below's B
        {60, -2400, 343, 2},
        {0, 0, 343, 0},     // below 24 the block stays 0
        {11, 0, 647, 0},
        {12, 0, 343, 0},
        {23, 0, 647, 0},
        {24, 0, 343, 1},
        {107, 0, 647, 7},
        {108, 0, 343, 0},   // the block keeps its three bits
        {-5, 0, 514, 0},    // below C-0 from the C below
        {60, 2000000000, 343, 6},   // a wild bend is held to ten octaves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << c.note << " bend " << c.bend);
        RecordingSynth f;
        const Writes expected{{0xA0, c.fnumber & 0xFF}, {0xB0, ((c.fnumber >> 8) & 3) | 0x20 | (c.block << 2)}};
        EXPECT_EQ(f.during([&](FmSynth& s) { s.setNote(0, c.note, c.bend); }), expected);
    }
}

TEST(FmSynth, PatchThenNote48WritesTheWorkedValues) {
    RecordingSynth f;
    f.synth->setPatch(3, kPatch);
    const Writes note = f.during([](FmSynth& s) { s.setNote(3, 48, 0); });
    EXPECT_EQ(note, (Writes{{0xA0, 0x57}, {0xB0, 0x2D}}));
}

TEST(FmSynth, AVoiceKeepsItsChannelAndTheTenthVoiceIsSilentUntilAReset) {
    RecordingSynth f;
    for (int voice = 10; voice < 19; ++voice) {
        const Writes w = f.during([&](FmSynth& s) { s.setNote(voice, 60, 0); });
        ASSERT_EQ(w.size(), 2u);
        EXPECT_EQ(w[0].first, 0xA0 + voice - 10);
    }
    // The nine channels stay taken even though these voices play no more.
    EXPECT_TRUE(f.during([](FmSynth& s) { s.setPatch(0, kPatch); }).empty());
    EXPECT_TRUE(f.during([](FmSynth& s) { s.setNote(0, 60, 0); }).empty());
    // An earlier voice still finds its own channel.
    EXPECT_EQ(f.during([](FmSynth& s) { s.setNote(14, 60, 0); }).front().first, 0xA4);

    f.synth->reset();
    EXPECT_EQ(f.log->resets, 2);   // the one after init, and this one
    EXPECT_EQ(f.during([](FmSynth& s) { s.setNote(0, 60, 0); }).front().first, 0xA0);
}

TEST(FmSynth, ResetLetsTheInstrumentsChooseTheirWaveforms) {
    RecordingSynth f;
    // After init and after every reset: register 0x01 bit 5, without
    // which the 0xE0 registers are ignored and every operator is a sine.
    EXPECT_EQ(f.during([](FmSynth& s) { s.reset(); }), (Writes{{0x01, 0x20}}));
    EXPECT_EQ(f.log->resets, 2);
}

TEST(FmSynth, VolumeScalesTheTotalLevelsOfItsOwnChannel) {
    // Modulator 0x8A (key scale 2, level 10), carrier 0x50 (key scale 1, level 16).
    auto patch = [](int connection) {
        return std::array<std::uint8_t, 11>{0x21, 0x21, 0x8A, 0x50, 0xF0, 0xF0, 0, 0, 0, 0, static_cast<std::uint8_t>(connection)};
    };
    struct Case {
        const char* name;
        int connection, volume;
        Writes expected;
    };
    const Case cases[] = {
        {"full volume: the patch's own levels", 0, 64, {}},
        // 63 - (63 - 16) x 32 / 64 = 40; the key-scale bits stay.
        {"half, FM: only the carrier", 0, 32, {{0x43, 0x40 | 40}}},
        {"half, additive: both operators", 1, 32, {{0x40, 0x80 | 37}, {0x43, 0x40 | 40}}},
        {"silent", 1, 0, {{0x40, 0x80 | 63}, {0x43, 0x40 | 63}}},
        {"beyond 64 is 64", 1, 99, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSynth f;
        f.synth->setPatch(0, patch(c.connection));
        EXPECT_EQ(f.during([&](FmSynth& s) { s.setVolume(0, c.volume); }), c.expected);
        // The same volume again writes nothing.
        EXPECT_TRUE(f.during([&](FmSynth& s) { s.setVolume(0, c.volume); }).empty());
        // A new patch brings its own levels back.
        f.synth->setPatch(0, patch(c.connection));
        EXPECT_EQ(f.during([&](FmSynth& s) { s.setVolume(0, c.volume); }), c.expected);
    }
    // A voice that holds no channel gets none from a volume or a key off.
    RecordingSynth f;
    EXPECT_FALSE(f.synth->active());
    EXPECT_TRUE(f.during([](FmSynth& s) { s.setVolume(5, 10); s.keyOff(5); }).empty());
    EXPECT_FALSE(f.synth->active());
    f.synth->setNote(7, 60, 0);
    EXPECT_TRUE(f.synth->active());
    EXPECT_EQ(f.during([](FmSynth& s) { s.setNote(5, 60, 0); }).front().first, 0xA1);
}

TEST(FmSynth, KeyOffReleasesTheNoteOnce) {
    RecordingSynth f;
    f.synth->setPatch(2, kPatch);
    f.synth->setNote(2, 61, 0);   // F-number 363 = 0x16B, block 4
    EXPECT_EQ(f.during([](FmSynth& s) { s.keyOff(2); }), (Writes{{0xB0, 0x01 | (4 << 2)}}));
    EXPECT_TRUE(f.during([](FmSynth& s) { s.keyOff(2); }).empty());
    f.synth->reset();
    EXPECT_FALSE(f.synth->active());
}

TEST(FmSynth, RenderAddsTheChipAtItsOwnLevel) {
    struct Case {
        const char* name;
        bool stereo;
        std::vector<std::int32_t> expected;   // two frames
    };
    const Case cases[] = {
        // The chip's samples at the 16-bit level: r x 4096 in mono, half on each side in stereo.
        {"mono", false, {10 + 3 * 4096, 20 + 3 * 4096}},
        {"stereo", true, {10 + 3 * 2048, 20 + 3 * 2048, 30 + 3 * 2048, 40 + 3 * 2048}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSynth f;
        f.log->sample = 3;
        std::vector<std::int32_t> mix{10, 20, 30, 40};
        f.synth->render(mix.data(), 2, c.stereo);
        mix.resize(c.expected.size());
        EXPECT_EQ(mix, c.expected);
        EXPECT_EQ(f.log->rendered, 2);
    }
}

TEST(FmSynth, TheEmulatorRendersAKeyedNoteAndSilenceAfterReset) {
    auto synth = makeFmSynth();
    ASSERT_TRUE(synth->init(44100));
    synth->reset();
    std::vector<std::int32_t> mix(4410, 0);
    synth->render(mix.data(), 4410, false);
    EXPECT_EQ(std::count(mix.begin(), mix.end(), 0), 4410) << "a fresh chip is silent";
    synth->setPatch(0, std::array<std::uint8_t, 11>{0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x00, 0, 0, 0x01});
    synth->setNote(0, 60, 0);
    synth->render(mix.data(), 4410, false);
    EXPECT_GT(*std::max_element(mix.begin(), mix.end()), 1000 * 4096);
    synth->shutdown();
}

}  // namespace
}  // namespace trv
