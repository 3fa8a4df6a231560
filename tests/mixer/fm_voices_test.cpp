// Voices bound to FM patches: the synthesiser gets the patch and every
// pitch, and the mixer has the chip render once per tick.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "mixer/output_fixture.h"
#include "synth/fm.h"
#include "synth/recording_opl.h"

namespace trv {
namespace {

std::unique_ptr<Patch> fmPatch(int number, std::uint8_t firstRegister) {
    auto p = std::make_unique<Patch>();
    p->number = number;
    p->length = -1;
    p->pitchReference = kFmPitchReference;
    p->data.assign(19, 0);
    for (int i = 0; i < 11; ++i) p->data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(firstRegister + i);
    return p;
}

struct FmVoices {
    std::shared_ptr<OplLog> log = std::make_shared<OplLog>();
    Options options;
    DriverLayer layer;
    test::CaptureDriver* driver = nullptr;

    explicit FmVoices(int outputFormat) {
        options.outputFormat = outputFormat;
        options.resolution = 16;
        options.driver = "capture";
        layer.setFmSynth(makeFmSynth(recordingOplFactory(log)));
        auto d = test::makeCaptureDriver();
        driver = d.get();
        layer.registerDriver(std::move(d));
        layer.allocateMuteTable(64);
        EXPECT_EQ(layer.openDriver(&options), 0);
        // Opening creates the chip and resets it, each time letting the
        // instruments choose their waveforms.
        EXPECT_EQ(log->writes, (std::vector<std::pair<int, int>>{{0x01, 0x20}, {0x01, 0x20}}));
        log->writes.clear();
        layer.storePatch(fmPatch(0, 0x10));
        layer.storePatch(fmPatch(1, 0x40));
        layer.storePatch(test::makePatch(2, std::vector<int>(4000, 0), patchmode::Loop, 0, 4000));
        layer.uploadPatches();
        layer.openVoices(4);
    }
    Voice& voice(int channel) {
        return layer.voices()->voices()[static_cast<std::size_t>(layer.voices()->voiceOf(channel))];
    }
    std::int16_t outputSample(std::size_t index) const {
        return static_cast<std::int16_t>(driver->written[2 * index] | (driver->written[2 * index + 1] << 8));
    }
};

TEST(FmVoices, AnFmPatchMarksTheVoiceAndLoadsTheChannel) {
    FmVoices f(0);
    EXPECT_EQ(f.log->chips, 1);
    ASSERT_GE(f.layer.startNote({.channel = 0, .instrument = 1, .sample = 0, .note = 60}), 0);
    const Voice& v = f.voice(0);
    EXPECT_EQ(v.flags, mixflag::Fm | mixflag::Stereo);
    EXPECT_EQ(v.volume, 0);
    // The patch's eleven bytes, the key off, then the note (middle C, block 4).
    ASSERT_EQ(f.log->writes.size(), 14u);
    EXPECT_EQ(f.log->writes[0], (std::pair{0x20 + 0, 0x10}));
    EXPECT_EQ(f.log->writes[10], (std::pair{0xC0, 0x1A}));
    EXPECT_EQ(f.log->writes[11], (std::pair{0xB0, 0x00}));
    EXPECT_EQ(f.log->writes[12], (std::pair{0xA0, 343 & 0xFF}));
    EXPECT_EQ(f.log->writes[13], (std::pair{0xB0, 0x20 | (4 << 2) | 1}));

    // Every pitch change retunes the channel, in the pitch model's steps
    // as a sampled voice hears it: the few cents by which a period misses
    // its note (8 here) leave the chip at the note.
    struct Bend {
        int bend, fnumber, block;
    };
    const Bend bends[] = {{50, 353, 4}, {8, 343, 4}, {500, 458, 4}, {-100, 647, 3}};
    for (const Bend& b : bends) {
        f.log->writes.clear();
        f.layer.setChannelPitch(0, b.bend);
        EXPECT_EQ(f.log->writes, (std::vector<std::pair<int, int>>{{0xA0, b.fnumber & 0xFF},
                                                                 {0xB0, 0x20 | (b.block << 2) | (b.fnumber >> 8)}}))
            << b.bend;
    }
    // FM voices have no sample position.
    f.layer.setChannelPosition(0, 100);
    EXPECT_EQ(f.voice(0).position, 0);
}

TEST(FmVoices, EachFmVoiceSoundsAtItsOwnVolumeAndEndedNotesRingOut) {
    struct Case {
        const char* name;
        int outputFormat;
        int channels;
        int expected;   // 16-bit output of every value
    };
    // The chip's samples come out at their own level in mono and at half
    // on each side in stereo; r = 400 here.
    const Case cases[] = {{"mono", outfmt::Mono, 1, 400}, {"stereo", 0, 2, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FmVoices f(c.outputFormat);
        f.log->sample = 400;
        ASSERT_GE(f.layer.startNote({.channel = 0, .instrument = 1, .sample = 0, .note = 60}), 0);
        ASSERT_GE(f.layer.startNote({.channel = 1, .instrument = 2, .sample = 1, .note = 72}), 0);
        ASSERT_GE(f.layer.startNote({.channel = 2, .instrument = 3, .sample = 2, .note = 48}), 0);   // a silent sampled voice
        f.layer.setChannelVolume(0, 64);
        f.layer.setChannelVolume(1, 32);
        f.layer.setChannelPan(1, -100);
        f.log->writes.clear();
        f.layer.mixAndWrite();
        const std::size_t values = f.driver->written.size() / 2;
        ASSERT_GT(values, 0u);
        EXPECT_EQ(f.log->rendered, static_cast<long long>(values / static_cast<std::size_t>(c.channels)));
        for (std::size_t i = 0; i < values; ++i) ASSERT_EQ(f.outputSample(i), c.expected) << i;
        // Channel 1's voice holds FM channel 1 (carrier at operator 4),
        // whose patch has carrier level 0x43 and connection 0 (0x4A): only
        // the carrier follows the volume. Channel 0's voice, at full
        // volume, keeps its patch's levels.
        EXPECT_EQ(f.log->writes, (std::vector<std::pair<int, int>>{{0x40 + 4, 0x40 | (63 - (63 - 3) * 32 / 64)}}));

        // Ended notes are keyed off and the chip goes on, so they ring out
        // by their release rates.
        f.layer.resetChannel(0);
        f.layer.resetChannel(1);
        f.log->writes.clear();
        f.layer.mixAndWrite();
        // Voices are counted from 0 here, and channel 1's has the lower number.
        EXPECT_EQ(f.log->writes, (std::vector<std::pair<int, int>>{{0xB1, 0x15}, {0xB0, 0x11}}));
        EXPECT_EQ(f.log->rendered, 2 * static_cast<long long>(values / static_cast<std::size_t>(c.channels)));
    }
}

}  // namespace
}  // namespace trv
