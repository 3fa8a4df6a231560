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
        {61, 50, 374, 4},   // halfway between 363 and 385
        {59, 100, 686, 3},  // a full semitone up from B reaches the octave's C
        {69, 0, 577, 4},
        {62, -50, 374, 4},  // below 0 the semitone's line goes on downward
        {0, 0, 343, 0},     // below 24 the block stays 0
        {11, 0, 647, 0},
        {12, 0, 343, 0},
        {23, 0, 647, 0},
        {24, 0, 343, 1},
        {107, 0, 647, 7},
        {108, 0, 343, 0},   // the block keeps its three bits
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

TEST(FmSynth, RenderAddsTheChipScaledByTheFirstVoicesAmplitudes) {
    struct Case {
        const char* name;
        bool stereo;
        int a, b;
        std::vector<std::int32_t> expected;   // two frames
    };
    const Case cases[] = {
        // Volume 64 at pan 0: a = b = 512, so r x 1024 everywhere.
        {"mono", false, 512, 512, {10 + 3 * 1024, 20 + 3 * 1024}},
        {"stereo", true, 512, 512, {10 + 3 * 1024, 20 + 3 * 1024, 30 + 3 * 1024, 40 + 3 * 1024}},
        // Odd amplitudes lose their last bit: r x 4 x (b / 2) left, r x 4 x (a / 2) right.
        {"stereo panned", true, 1021, 3, {10 + 3 * 4 * 1, 20 + 3 * 4 * 510, 30 + 3 * 4 * 1, 40 + 3 * 4 * 510}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSynth f;
        f.log->sample = 3;
        std::vector<std::int32_t> mix{10, 20, 30, 40};
        f.synth->render(mix.data(), 2, c.a, c.b, c.stereo);
        mix.resize(c.expected.size());
        EXPECT_EQ(mix, c.expected);
        EXPECT_EQ(f.log->rendered, 2);
    }
}

TEST(FmSynth, WithoutAChipOrBufferNothingHappens) {
    auto log = std::make_shared<OplLog>();
    auto synth = makeFmSynth([](int) { return std::unique_ptr<OplChip>(); });
    EXPECT_FALSE(synth->init(44100));
    synth->reset();
    synth->setPatch(0, kPatch);
    synth->setNote(0, 60, 0);
    std::vector<std::int32_t> mix{1, 2};
    synth->render(mix.data(), 2, 512, 512, false);
    EXPECT_EQ(mix, (std::vector<std::int32_t>{1, 2}));
    synth->shutdown();

    RecordingSynth f;
    f.synth->render(nullptr, 100, 512, 512, true);
    EXPECT_EQ(f.log->rendered, 0);
    f.synth->shutdown();
    EXPECT_EQ(f.log->resets, 2);
    EXPECT_TRUE(f.during([](FmSynth& s) { s.setNote(0, 60, 0); }).empty());
}

TEST(FmSynth, TheEmulatorRendersAKeyedNoteAndSilenceAfterReset) {
    auto synth = makeFmSynth();
    ASSERT_TRUE(synth->init(44100));
    synth->reset();
    std::vector<std::int32_t> mix(4410, 0);
    synth->render(mix.data(), 4410, 512, 512, false);
    EXPECT_EQ(std::count(mix.begin(), mix.end(), 0), 4410) << "a fresh chip is silent";
    synth->setPatch(0, std::array<std::uint8_t, 11>{0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x00, 0, 0, 0x01});
    synth->setNote(0, 60, 0);
    synth->render(mix.data(), 4410, 512, 512, false);
    EXPECT_GT(*std::max_element(mix.begin(), mix.end()), 1000 * 1024);
    synth->shutdown();
}

}  // namespace
}  // namespace trv
