// Scream Tracker 3 modules built as files, loaded by the real loader and
// played: the note and command translations as the event words and the
// voices show them.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "support/loaded_player.h"
#include "support/s3m_builder.h"

namespace trv {
namespace {

using test::PlayerHarness;
using test::S3mCell;
using test::S3mInstrument;
using test::S3mPattern;
using test::S3mSpec;

constexpr int kA = 1, kJ = 10, kS = 19, kT = 20;

S3mInstrument sampleInstrument() {
    S3mInstrument in;
    in.data.assign(64, 0x20);
    return in;
}

using Probe = std::function<std::vector<int>(const PlayerHarness&)>;

// One value per tick of a row.
Probe perTick(int order, int row, std::function<int(const test::TickRecord&)> value) {
    return [=](const PlayerHarness& h) {
        std::vector<int> got;
        for (const auto* t : h.row(order, row)) got.push_back(value(*t));
        return got;
    };
}

// The key the row's note plays (sent with the note, at its first tick).
Probe firstKey(int channel) {
    return [=](const PlayerHarness& h) { return std::vector<int>{h.row(0, 0).front()->channels.at(static_cast<std::size_t>(channel)).key}; };
}

Probe channelValue(int order, int row, int channel, int test::ChannelTick::*field) {
    return perTick(order, row, [=](const test::TickRecord& t) {
        return channel < static_cast<int>(t.channels.size()) ? t.channels[static_cast<std::size_t>(channel)].*field : -2;
    });
}

struct S3mCase {
    std::string name;
    std::function<void(S3mSpec&)> setup;   // one sample instrument exists
    Probe probe;
    std::vector<int> expected;
};

void PrintTo(const S3mCase& c, std::ostream* os) { *os << c.name; }

class S3mPlayback : public ::testing::TestWithParam<S3mCase> {};

TEST_P(S3mPlayback, EventWordsAndVoices) {
    const S3mCase& c = GetParam();
    S3mSpec spec;
    spec.instruments = {sampleInstrument()};
    c.setup(spec);
    const auto run = test::loadAndPlay(loadS3m, test::buildS3m(spec));
    ASSERT_GE(run.loadResult, 0);
    ASSERT_EQ(run.playResult, 0);
    EXPECT_EQ(c.probe(*run.player), c.expected);
}

std::vector<int> rep(int value, int n) { return std::vector<int>(static_cast<std::size_t>(n), value); }

void cells(S3mSpec& s, std::vector<S3mCell> c, int pattern = 0) {
    if (static_cast<int>(s.patterns.size()) <= pattern) s.patterns.resize(static_cast<std::size_t>(pattern) + 1);
    s.patterns[static_cast<std::size_t>(pattern)].cells = std::move(c);
}

S3mCell note(int row, int channel, int stored, int command = 0, int param = -1) {
    return {.row = row, .channel = channel, .note = stored, .instrument = 1, .command = command, .param = param};
}

S3mCell command(int row, int channel, int letter, int param) {
    return {.row = row, .channel = channel, .command = letter, .param = param};
}

int speedOf(const test::TickRecord& t) { return t.speed; }
int tempoOf(const test::TickRecord& t) { return t.tempo; }

INSTANTIATE_TEST_SUITE_P(
    Table, S3mPlayback,
    ::testing::Values(
        // Octave 4, C (0x40) is note 49: key 48 at the sample's own rate.
        S3mCase{"NoteByte0x40IsKey48", [](S3mSpec& s) { cells(s, {note(0, 0, 0x40)}); }, firstKey(0), {48}},
        S3mCase{"NoteByte0x2BIsKey35", [](S3mSpec& s) { cells(s, {note(0, 0, 0x2B)}); }, firstKey(0), {35}},
        // 0xFE is key off: a sample without envelope stops at once.
        S3mCase{"NoteByte0xFEStopsTheNote",
                [](S3mSpec& s) { cells(s, {note(0, 0, 0x40), {.row = 1, .channel = 0, .note = 0xFE}}); },
                perTick(0, 1, [](const test::TickRecord& t) { return t.channels[0].voiceVolume; }),
                rep(-1, 6)},
        // The volume byte is stored plus one and plays as itself.
        S3mCase{"VolumeByte",
                [](S3mSpec& s) {
                    S3mCell c = note(0, 0, 0x40);
                    c.volume = 20;
                    cells(s, {c});
                },
                channelValue(0, 0, 0, &test::ChannelTick::voiceVolume), rep(20, 6)},
        // A: 32 or less is a plain speed, above it a speed all the same.
        S3mCase{"A03SetsSpeed3", [](S3mSpec& s) { cells(s, {command(0, 0, kA, 3)}); }, perTick(0, 1, speedOf),
                rep(3, 3)},
        S3mCase{"A21SetsSpeed33", [](S3mSpec& s) { cells(s, {command(0, 0, kA, 0x21)}); }, perTick(0, 1, speedOf),
                rep(0x21, 0x21)},
        // T: tempos of 1..32 become 33; larger ones stay.
        S3mCase{"T20BecomesTempo33", [](S3mSpec& s) { cells(s, {command(0, 0, kT, 0x20)}); },
                perTick(0, 1, tempoOf), rep(33, 6)},
        S3mCase{"T01BecomesTempo33", [](S3mSpec& s) { cells(s, {command(0, 0, kT, 0x01)}); },
                perTick(0, 1, tempoOf), rep(33, 6)},
        S3mCase{"T96StaysTempo150", [](S3mSpec& s) { cells(s, {command(0, 0, kT, 0x96)}); }, perTick(0, 1, tempoOf),
                rep(150, 6)},
        // J00 repeats the channel's last arpeggio, even from an earlier pattern.
        S3mCase{"J00AfterJ37PlaysJ37",
                [](S3mSpec& s) {
                    s.orders = {0, 1};
                    cells(s, {note(0, 0, 0x40, kJ, 0x37), note(0, 1, 0x40)}, 0);
                    cells(s, {command(0, 0, kJ, 0x00), command(0, 1, kJ, 0x00)}, 1);
                },
                [](const PlayerHarness& h) {
                    // Per tick of the J00 row: channel 0's period against the J37 row's,
                    // and channel 1 (no arpeggio of its own) against its plain note.
                    std::vector<int> got;
                    const auto j37 = h.row(0, 0);
                    const auto j00 = h.row(1, 0);
                    for (std::size_t i = 0; i < j00.size() && i < j37.size(); ++i) {
                        got.push_back(j00[i]->channels[0].voicePeriod == j37[i]->channels[0].voicePeriod);
                        got.push_back(j00[i]->channels[1].voicePeriod == j37[0]->channels[1].voicePeriod);
                    }
                    // ...and the arpeggio really moves the pitch.
                    got.push_back(j37[0]->channels[0].voicePeriod != j37[1]->channels[0].voicePeriod);
                    got.push_back(j37[1]->channels[0].voicePeriod != j37[2]->channels[0].voicePeriod);
                    return got;
                },
                rep(1, 14)},
        // S8y pans the channel to y * 16.
        S3mCase{"S8CPansTo0xC0", [](S3mSpec& s) { cells(s, {note(0, 0, 0x40, kS, 0x8C)}); },
                channelValue(0, 0, 0, &test::ChannelTick::pan), rep(0xC0, 6)},
        // SCy cuts the note at tick y; SC0 is no command at all.
        S3mCase{"SC2CutsAtTick2", [](S3mSpec& s) { cells(s, {note(0, 0, 0x40, kS, 0xC2)}); },
                channelValue(0, 0, 0, &test::ChannelTick::voiceVolume), {64, 64, 0, 0, 0, 0}},
        S3mCase{"SC0DoesNothing", [](S3mSpec& s) { cells(s, {note(0, 0, 0x40, kS, 0xC0)}); },
                channelValue(0, 0, 0, &test::ChannelTick::voiceVolume), rep(64, 6)},
        // Sixteen stereo channels: 8..15 are right channels, 0..7 left.
        S3mCase{"StereoRightChannelsPanRight",
                [](S3mSpec& s) {
                    for (int i = 0; i < 16; ++i) s.channelSettings[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
                    cells(s, {note(0, 3, 0x40), note(0, 12, 0x40)});
                },
                [](const PlayerHarness& h) {
                    const auto& t = *h.row(0, 0).front();
                    return std::vector<int>{t.channels.at(3).pan, t.channels.at(12).pan};
                },
                {0, 255}},
        S3mCase{"MonoChannelsPlayCentred",
                [](S3mSpec& s) {
                    s.masterVolume = 0x30;
                    for (int i = 0; i < 16; ++i) s.channelSettings[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
                    cells(s, {note(0, 3, 0x40), note(0, 12, 0x40)});
                },
                [](const PlayerHarness& h) {
                    const auto& t = *h.row(0, 0).front();
                    return std::vector<int>{t.channels.at(3).pan, t.channels.at(12).pan};
                },
                {128, 128}}),
    [](const ::testing::TestParamInfo<S3mCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trv
