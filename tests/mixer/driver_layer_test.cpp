/*
 * Checks the layer between the player and the output drivers: choosing and opening a driver,
 * passing events and time through, muting, stopping and closing. Most tests register scripted
 * drivers, which log the operations called on them and otherwise rely on the software mixer; the
 * rest use the capture driver or its fixture. Opening binds the options to the layer, and voices
 * and patches can be had only between opening and closing. A lone scripted driver is requested by
 * name, because probing passes over the first one registered.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mixer/driver_layer.h"
#include "mixer/mixer.h"
#include "mixer/software_ops.h"
#include "output_fixture.h"

namespace trv {
namespace {

// A driver whose Open answers a fixed code and that logs the operations
// the layer calls on it.
struct ScriptedDriver : DriverDescriptor {
    int openResult = 0;
    // Not owned. The tests declare the log before the layer, so it is still there when the layer
    // goes.
    std::vector<std::string>* log = nullptr;
};

std::unique_ptr<ScriptedDriver> scripted(const std::string& name, int openResult, std::vector<std::string>* log) {
    auto d = std::make_unique<ScriptedDriver>();
    d->name = name;
    d->description = name + " device";
    d->help = {name + "=val", "explanation"};
    d->openResult = openResult;
    d->log = log;
    // Starts from the full software mixer set, so this must come before the replacements below or
    // it would overwrite them.
    d->ops = softwareMixerOps();
    // The operations capture nothing and find their name, result and log through the descriptor,
    // which is the ScriptedDriver itself.
    d->ops.Open = [](DriverDescriptor& desc, DriverLayer& layer, Options& o) {
        auto& self = static_cast<ScriptedDriver&>(desc);
        self.log->push_back("open " + self.name);
        // The attempt is already logged here, so failed opens show up too. A non-zero result
        // leaves the mixer closed; otherwise the answer is that of openMixer.
        return self.openResult != 0 ? self.openResult : layer.openMixer(o);
    };
    d->ops.Close = [](DriverDescriptor& desc, DriverLayer& layer) {
        static_cast<ScriptedDriver&>(desc).log->push_back("close");
        layer.closeMixer();
    };
    d->ops.SetVolume = [](DriverDescriptor& desc, DriverLayer& layer, int voice, int volume) {
        static_cast<ScriptedDriver&>(desc).log->push_back("volume " + std::to_string(voice) + " " +
                                                           std::to_string(volume));
        // Passed on after logging, so the voice really changes its volume.
        softwareMixerOps().SetVolume(desc, layer, voice, volume);
    };
    d->ops.StopClock = [](DriverDescriptor& desc, DriverLayer&) {
        static_cast<ScriptedDriver&>(desc).log->push_back("stop clock");
    };
    d->ops.WriteBuffer = [](DriverDescriptor& desc, DriverLayer& layer, int bytes) {
        layer.takeOutput();
        static_cast<ScriptedDriver&>(desc).log->push_back("write " + std::to_string(bytes));
    };
    d->ops.SyncTime = [](DriverDescriptor& desc, DriverLayer&, double t) {
        // Logged in whole tenths to keep the text short: 2.0 seconds becomes 20.
        static_cast<ScriptedDriver&>(desc).log->push_back("sync " + std::to_string(static_cast<int>(t * 10)));
    };
    return d;
}

// An empty request means probing. The list of opens is the expected sequence of attempts, which
// shows the drivers passed over as well as the one chosen.
struct SelectCase {
    const char* label;
    std::vector<std::pair<std::string, int>> drivers;   // name, Open result
    std::string requested;
    int expected;
    std::string selected;
    std::vector<std::string> opens;
};

TEST(DriverSelection, ByNameOrByProbingFromTheSecondDriver) {
    // A driver's own failure code, -6 here, does not reach the caller: probing turns it into
    // NoneFound and a request by name into DeviceFailure. A name that fails is still tried on
    // later drivers of the same name, so the second x is opened after the first.
    const std::vector<SelectCase> cases = {
        {"probe skips the first driver", {{"file", 0}, {"card", 0}}, "", 0, "card", {"open card"}},
        {"probe finds nothing", {{"file", 0}, {"card", -6}}, "", drv::NoneFound, "", {"open card"}},
        {"probe goes on past a failure", {{"file", 0}, {"a", -6}, {"b", 0}}, "", 0, "b", {"open a", "open b"}},
        {"named first driver", {{"file", 0}, {"card", 0}}, "file", 0, "file", {"open file"}},
        {"unknown name", {{"file", 0}, {"card", 0}}, "nope", drv::NoSuchDriver, "", {}},
        {"named driver fails", {{"file", 0}, {"card", -6}}, "card", drv::DeviceFailure, "", {"open card"}},
        {"names compare exactly", {{"file", 0}, {"card", 0}}, "Card", drv::NoSuchDriver, "", {}},
        {"second of a name", {{"x", -6}, {"x", 0}}, "x", 0, "x", {"open x", "open x"}},
        {"empty registry", {}, "", drv::NoDriverRegistered, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> log;
        DriverLayer layer;
        for (const auto& [name, result] : c.drivers) layer.registerDriver(scripted(name, result, &log));
        Options options;
        options.driver = c.requested;
        EXPECT_EQ(layer.openDriver(&options), c.expected);
        EXPECT_EQ(log, c.opens);
        if (c.expected == 0) {
            // After probing, the options hold the name of the driver found, in place of the empty
            // request.
            EXPECT_EQ(options.driver, c.selected);
            EXPECT_EQ(options.driverDescription, c.selected + " device");
            EXPECT_EQ(options.driverHelp, (std::vector<std::string>{c.selected + "=val", "explanation"}));
            ASSERT_NE(layer.selected(), nullptr);
            EXPECT_EQ(layer.selected()->name, c.selected);
        } else {
            // A failed open leaves no driver selected, even when an Open was attempted.
            EXPECT_EQ(layer.selected(), nullptr);
        }
    }
}

TEST(DriverSelection, WithoutOptionsFails) {
    DriverLayer layer;
    EXPECT_EQ(layer.openDriver(nullptr), drv::NoOptions);
}

TEST(DriverSelection, ProbingReportsEachDriverAtHighVerbosity) {
    std::vector<std::string> log;
    DriverLayer layer;
    layer.registerDriver(scripted("file", 0, &log));
    layer.registerDriver(scripted("a", -6, &log));
    layer.registerDriver(scripted("b", 0, &log));
    Options options;
    // High enough for the probe to report on stderr. The first driver has no line because it is
    // not probed.
    options.verbosity = 3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(layer.openDriver(&options), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Probing a device... not found\nProbing b device... found\n");
}

TEST(DriverSelection, BigEndianDefaultReachesTheOutputFormat) {
    test::OutputFixture f;
    EXPECT_EQ(f.options.outputFormat & outfmt::BigEndian, 0);
    Options options;
    // Added to the other default flags; opening the driver carries this bit over into the output
    // format.
    options.defaultFlags |= 0x8;
    options.driver = "capture";
    DriverLayer layer;
    layer.registerDriver(test::makeCaptureDriver());
    ASSERT_EQ(layer.openDriver(&options), 0);
    EXPECT_NE(options.outputFormat & outfmt::BigEndian, 0);
}

TEST(DriverLayerEvents, EchoReachesTheCallbackAndPollAnswersTheLastWord) {
    test::OutputFixture f;
    std::vector<int> seen;
    f.layer.setEventCallback([&](int w) { seen.push_back(w); });
    EXPECT_EQ(f.layer.pollEvent(), 0);
    // This packs to 26578, and the callback must get the whole word unchanged.
    const int row = (6 << 12) | (125 << 4) | 2;
    f.layer.sendEvent(row);
    f.layer.sendEvent(1);
    EXPECT_EQ(seen, (std::vector<int>{row, 1}));
    // Poll answers the latest word, not the oldest one waiting; before any event it answered 0.
    EXPECT_EQ(f.layer.pollEvent(), 1);
}

TEST(DriverLayerWrappers, AdvanceTimeRestartsAtZeroAndAccumulates) {
    std::vector<std::string> log;
    DriverLayer layer;
    layer.registerDriver(scripted("file", 0, &log));
    Options options;
    options.driver = "file";
    ASSERT_EQ(layer.openDriver(&options), 0);
    // Drops the entry made by opening, so that the log holds just the operations under test.
    log.clear();
    // A step of 0 sets the clock back to zero, while other steps add to it. The driver is given
    // the new total rather than the step: the second 2.0 arrives as 4.0, logged as 40.
    EXPECT_EQ(layer.advanceTime(0.0), 0.0);
    EXPECT_EQ(layer.advanceTime(2.0), 2.0);
    EXPECT_EQ(layer.advanceTime(2.0), 4.0);
    EXPECT_EQ(layer.advanceTime(0.0), 0.0);
    EXPECT_EQ(log, (std::vector<std::string>{"sync 0", "sync 20", "sync 40", "sync 0"}));
}

TEST(DriverLayerWrappers, StopOutputSilencesFromTheLastVoiceThenWritesOneMoreTick) {
    std::vector<std::string> log;
    DriverLayer layer;
    layer.registerDriver(scripted("file", 0, &log));
    Options options;
    options.driver = "file";
    options.outputFormat = 0;   // 16-bit stereo: 882 frames of 4 bytes a tick
    ASSERT_EQ(layer.openDriver(&options), 0);
    // Needs an open driver; on an unbound layer it would answer NotBound.
    ASSERT_EQ(layer.openVoices(3), 0);
    log.clear();
    layer.stopOutput();
    // The volumes go to 0 before the last write, so that the extra tick is mixed with the voices
    // already silent. 882 frames of 4 bytes make the 3528.
    EXPECT_EQ(log, (std::vector<std::string>{"volume 2 0", "volume 1 0", "volume 0 0", "stop clock",
                                              "write 3528"}));
}

TEST(DriverLayerWrappers, SoftwareMixerGrantsAtMost64Voices) {
    test::OutputFixture f;
    ASSERT_EQ(f.openResult(), 0);
    const struct {
        int asked, granted;
    } cases[] = {{100, 64}, {10, 10}, {64, 64}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(f.layer.driverGrantVoices(c.asked), c.granted) << c.asked;
}

// 1 mutes, 0 unmutes and -1 flips the present state.
TEST(DriverLayerMute, SetsTogglesAndIgnoresChannelsOutsideTheTable) {
    test::OutputFixture f;
    f.layer.setChannelMute(3, 1);
    EXPECT_TRUE(f.layer.channelMuted(3));
    f.layer.setChannelMute(3, -1);
    EXPECT_FALSE(f.layer.channelMuted(3));
    f.layer.setChannelMute(3, -1);
    EXPECT_TRUE(f.layer.channelMuted(3));
    f.layer.setChannelMute(3, 0);
    EXPECT_FALSE(f.layer.channelMuted(3));
    // The table holds channels 0 to 63. A change outside it is dropped, and asking about such a
    // channel answers false.
    f.layer.setChannelMute(64, 1);
    f.layer.setChannelMute(-1, 1);
    EXPECT_FALSE(f.layer.channelMuted(64));
    // Channels are relative to the voice base.
    f.options.voiceBase = 2;
    // Channel 1 lands on entry 3, which was unmuted above, so the change comes from this call.
    // Channel 62 would land on 64, just past the table. The query takes the entry itself, without
    // adding the base.
    f.layer.setChannelMute(1, 1);
    EXPECT_TRUE(f.layer.channelMuted(3));
    f.layer.setChannelMute(62, 1);
    EXPECT_FALSE(f.layer.channelMuted(64));
}

TEST(DriverLayerClose, ReleasesEverythingAndUnbindsTheOptions) {
    std::vector<std::string> log;
    DriverLayer layer;
    layer.registerDriver(scripted("file", 0, &log));
    // Allocated so that the mute ignored at the end is due to closing and not to a table that
    // never existed.
    layer.allocateMuteTable(64);
    Options options;
    options.driver = "file";
    ASSERT_EQ(layer.openDriver(&options), 0);
    ASSERT_EQ(layer.storePatch(test::makePatch(5, {1, 2, 3})), 0);
    ASSERT_EQ(layer.openVoices(4), 0);
    layer.closeDriver();
    EXPECT_EQ(log.back(), "close");
    EXPECT_EQ(layer.options(), nullptr);
    EXPECT_EQ(layer.patchCount(), 0);
    // The mute table went with the driver, so this has no effect. Voices and patches are refused
    // with NotBound because the options are no longer bound.
    layer.setChannelMute(0, 1);
    EXPECT_FALSE(layer.channelMuted(0));
    EXPECT_EQ(layer.openVoices(4), drv::NotBound);
    EXPECT_EQ(layer.storePatch(test::makePatch(5, {1})), drv::NotBound);
}

// The software-mixing switch follows the mixer: a driver mixes by itself
// until it opens the mixer, and again once it has closed it.
TEST(DriverLayerClose, SoftwareMixingLastsWhileTheMixerIsOpen) {
    std::vector<std::string> log;
    DriverLayer layer;
    layer.registerDriver(scripted("file", 0, &log));
    EXPECT_TRUE(layer.driverMixes());
    EXPECT_EQ(layer.maxVoices(), 0);
    Options options;
    options.driver = "file";
    // The scripted Open ends in openMixer, and that is what turns the driver's own mixing off and
    // makes voices available.
    ASSERT_EQ(layer.openDriver(&options), 0);
    EXPECT_FALSE(layer.driverMixes());
    EXPECT_EQ(layer.maxVoices(), Mixer::kMaxVoices);
    EXPECT_EQ(layer.driverGrantVoices(1000), Mixer::kMaxVoices);
    layer.closeDriver();
    EXPECT_TRUE(layer.driverMixes());
}

}  // namespace
}  // namespace trv
