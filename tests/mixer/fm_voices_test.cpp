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

    // Every pitch change retunes the channel with the bend.
    f.log->writes.clear();
    f.layer.setChannelPitch(0, 50);
    EXPECT_EQ(f.log->writes, (std::vector<std::pair<int, int>>{{0xA0, 353 & 0xFF}, {0xB0, 0x20 | (4 << 2) | 1}}));
    // FM voices have no sample position.
    f.layer.setChannelPosition(0, 100);
    EXPECT_EQ(f.voice(0).position, 0);
}

TEST(FmVoices, TheChipRendersOncePerTickAtTheFirstFmVoicesLevel) {
    struct Case {
        const char* name;
        int outputFormat;
        int channels;
        int expected;   // 16-bit output of every value
    };
    // Volume 64 at pan 0 adds r x 1024 to every value; 16-bit output is
    // the sum >> 12, so r = 400 comes out as 100.
    const Case cases[] = {{"mono", outfmt::Mono, 1, 100}, {"stereo", 0, 2, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FmVoices f(c.outputFormat);
        f.log->sample = 400;
        ASSERT_GE(f.layer.startNote({.channel = 0, .instrument = 1, .sample = 0, .note = 60}), 0);
        ASSERT_GE(f.layer.startNote({.channel = 1, .instrument = 2, .sample = 1, .note = 72}), 0);
        ASSERT_GE(f.layer.startNote({.channel = 2, .instrument = 3, .sample = 2, .note = 48}), 0);   // a silent sampled voice
        // The voices are met from the highest number down: the voice of
        // channel 0 comes first, so its level counts and channel 1's does not.
        ASSERT_GT(f.layer.voices()->voiceOf(0), f.layer.voices()->voiceOf(1));
        f.layer.setChannelVolume(0, 64);
        f.layer.setChannelPan(0, 0);
        f.layer.setChannelVolume(1, 10);
        f.layer.setChannelPan(1, -100);
        f.layer.mixAndWrite();
        const std::size_t values = f.driver->written.size() / 2;
        ASSERT_GT(values, 0u);
        EXPECT_EQ(f.log->rendered, static_cast<long long>(values / static_cast<std::size_t>(c.channels)));
        for (std::size_t i = 0; i < values; ++i) ASSERT_EQ(f.outputSample(i), c.expected) << i;

        // Without an FM voice the chip does not advance.
        f.layer.resetChannel(0);
        f.layer.resetChannel(1);
        f.layer.mixAndWrite();
        EXPECT_EQ(f.log->rendered, static_cast<long long>(values / static_cast<std::size_t>(c.channels)));
    }
}

}  // namespace
}  // namespace trv
