// Imago Orpheus (IMF) modules built as files and loaded: the Module field
// by field, the command table with its parameter rules and arpeggio
// memory, the load report, damaged files, and a volume envelope heard on
// the voice tick by tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "model/effects.h"
#include "model/flags.h"
#include "support/damage_sweep.h"
#include "support/imf_writer.h"
#include "support/loaded_player.h"
#include "support/module_events.h"
#include "support/mutations.h"
#include "support/player_harness.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

using test::Bytes;
using test::ImfCell;
using test::ImfChannel;
using test::ImfInstrument;
using test::ImfPattern;
using test::ImfSample;
using test::ImfSpec;

using test::eventOf;

// Describes modules as ImfSpec values, turns them into file bytes with buildImf and passes those
// to loadImf, so a test can set a single field or patch a single byte. Most tests then compare the
// resulting Module, options or report text with literal values; the playback test goes on to run
// the player. The sample and instrument helpers supply the smallest useful content, and eventOf
// looks up a cell by pattern, channel and row, in that order. Since each run builds its own file,
// the tests share no state.
ImfSample sample(int bytes, std::uint8_t value) {
    ImfSample s;
    s.data.assign(static_cast<std::size_t>(bytes), value);
    return s;
}

// The single sample is filled with 0x11. Its default length of 16 matters to the sample count
// test, which finds its field by counting back from the end of the file.
ImfInstrument oneSampleInstrument(const std::string& name, int bytes = 16) {
    ImfInstrument ins;
    ins.name = name;
    ins.samples = {sample(bytes, 0x11)};
    return ins;
}

TEST(ImfLoader, LoadsTheModuleFieldByField) {
    ImfSpec spec;
    // The tab and the trailing blanks test the clean-up of the title: the loaded name is "Orpheus
    // song", with a space for the tab and nothing after the last word.
    spec.title = "Orpheus\tsong  ";
    spec.orders = {1, 0xFF, 0};
    spec.speed = 5;
    spec.tempo = 130;
    // Enabled, disabled, muted.
    spec.channels = {{.status = 0, .pan = 10, .chorus = 20, .reverb = 30}, {.status = 2, .pan = 99}, {.status = 1, .pan = 200, .chorus = 0, .reverb = 5}};
    // The first pattern covers a plain note with a command, a key off with a second-column
    // command, a cell on an unused channel, and a cell with both columns filled. The second has
    // fewer rows, to show that row counts are kept per pattern.
    spec.patterns = {
        ImfPattern{.rows = 4,
                   .cells = {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1, .effect = 0x0C, .param = 0x30},
                             {.row = 1, .channel = 2, .note = 0xA0, .effect2 = 0x12, .param2 = 5},
                             {.row = 2, .channel = 5, .note = 0x30, .instrument = 2, .effect = 0x0C, .param = 9},
                             {.row = 3, .channel = 1, .effect = 0x01, .param = 3, .effect2 = 0x02, .param2 = 0x10}}},
        ImfPattern{.rows = 2, .cells = {{.row = 1, .channel = 0, .note = 0xFF}}}};

    ImfInstrument lead;
    // Longer than the loaded name may be: only the first 24 characters are expected back.
    lead.name = "Lead instrument name that is long";
    // The upper half of the keys plays the second sample. Keys 47 and 48 are checked below as the
    // two sides of the split.
    for (int k = 48; k < 96; ++k) lead.keyMap[static_cast<std::size_t>(k)] = 1;
    lead.keyMap[100] = 5;   // past the 96 keys the player has
    // All three envelope flag bits are set; they must come out as on, sustain and loop.
    lead.volume = {.points = {{0, 64}, {10, 32}, {20, 0}}, .sustain = 1, .loopStart = 0, .loopEnd = 2, .flags = 7};
    lead.fadeout = 0x123;
    ImfSample looped = sample(40, 0x21);
    looped.fileName = "a.smp";
    looped.loopStart = 8;
    looped.loopEnd = 40;
    looped.volume = 48;
    looped.pan = 100;
    looped.flags = 1;
    ImfSample wide = sample(32, 0x22);
    // Twice 8363, so exactly one octave up: transpose 12 with no finetune left over.
    wide.rate = 16726;
    wide.flags = 4;
    lead.samples = {looped, wide};
    ImfInstrument empty;
    empty.name = "empty";
    // Switched on but with no points stored, so the loader has to turn the envelope off.
    empty.volume = {.storedCount = 0, .flags = 1};
    ImfSample silent;
    // About 0.77 semitones below 8363. The loader expresses this as one semitone down (-1) and a
    // positive finetune of 16 that brings it part of the way back.
    silent.rate = 8000;
    ImfInstrument third;
    third.name = "third";
    // A sample without data still takes a sample number, but no patch reaches the driver.
    third.samples = {silent};
    spec.instruments = {lead, empty, third};

    // keepPatches lets the sample data handed to the driver be inspected after the load.
    const auto run = test::runLoader(loadImf, test::buildImf(spec), {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(m.header.songLength, 3);
    EXPECT_EQ(m.header.patternCount, 2);
    // Three channels are described, and the cell on channel 5 does not raise the count.
    EXPECT_EQ(m.header.channelCount, 3);
    // One track per pattern and channel: 2 * 3. The second pattern therefore owns tracks 3 to 5.
    EXPECT_EQ(m.header.trackCount, 6);
    EXPECT_EQ(m.header.instrumentCount, 3);
    EXPECT_EQ(m.header.sampleCount, 3);
    EXPECT_EQ(m.header.initialSpeed, 5);
    EXPECT_EQ(m.header.initialTempo, 130);
    EXPECT_EQ(m.header.flags, hdr::LinearPeriods);
    // An end marker inside the song is passed over; the length stays.
    EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + 3), (std::vector<int>{1, 0xFE, 0}));
    EXPECT_EQ(run->options.moduleName, "Orpheus song");
    EXPECT_EQ(run->options.moduleType, "IM10 (Imago Orpheus)");
    EXPECT_EQ(run->options.c4Rate, 8363);

    // Order of the values: pan, volume, chorus, reverb.
    EXPECT_EQ(m.channels[0], (ChannelDefaults{10, 64, 20, 30}));
    EXPECT_EQ(m.channels[1].pan, 255);   // disabled: the load sequence's pan stays
    EXPECT_EQ(m.channels[2], (ChannelDefaults{200, 0, 0, 5}));   // muted: silent

    EXPECT_EQ(m.patterns[0].rows, 4);
    EXPECT_EQ(m.patterns[1].rows, 2);
    EXPECT_EQ(m.patterns[1].trackIndex, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(m.tracks[4].rows, 2);
    // Stored notes hold the octave in the high four bits and the semitone in the low four, and
    // loaded notes count from 1: 0x40 gives 4 * 12 + 0 + 1 = 49.
    EXPECT_EQ(eventOf(m, 0, 0, 0), (Event{49, 1, 0, fx::SetVolume, 0x30, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 2, 1), (Event{note::KeyOff, 0, 0, 0, 0, fx::PortaUp, 5}));
    // Speed and tempo share one player command that tells them apart by value, so the stored tempo
    // of 0x10 is raised to 33 to stay a tempo.
    EXPECT_EQ(eventOf(m, 0, 1, 3), (Event{0, 0, 0, fx::SpeedTempo, 3, fx::SpeedTempo, 33}));
    EXPECT_EQ(eventOf(m, 1, 0, 1), Event{});   // 0xFF: an instrument byte without a note
    // Channel 5 is not played: its entry lands nowhere.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(eventOf(m, 0, c, 2), Event{}) << c;

    const Instrument& i0 = m.instruments[0];
    EXPECT_EQ(i0.name, "Lead instrument name tha");
    EXPECT_EQ(i0.subInstrumentCount, 2);
    EXPECT_EQ(i0.keyMap.subInstrument[47], 0);
    EXPECT_EQ(i0.keyMap.subInstrument[48], 1);
    EXPECT_EQ(i0.keyMap.subInstrument[95], 1);
    EXPECT_EQ(i0.fadeout, 0);   // the stored fadeout is only reported
    EXPECT_EQ(i0.volumeEnvelope, (Envelope{env::On | env::Sustain | env::Loop, 3, 1, 0, 0, 2}));
    EXPECT_EQ(i0.volumePoints, (std::vector<EnvelopePoint>{{0, 64}, {10, 32}, {20, 0}}));
    // Sample numbers run on across instruments: 0 and 1 belong to the first, none to the empty
    // second, and 2 to the third.
    EXPECT_EQ(i0.subInstruments[0].sampleIndex, 0);
    EXPECT_EQ(i0.subInstruments[0].volume, 48);
    EXPECT_EQ(i0.subInstruments[0].pan, 100);
    EXPECT_EQ(i0.subInstruments[0].transpose, 0);
    EXPECT_EQ(i0.subInstruments[1].sampleIndex, 1);
    EXPECT_EQ(i0.subInstruments[1].transpose, 12);
    EXPECT_EQ(i0.subInstruments[1].finetune, 0);

    EXPECT_EQ(m.instruments[1].subInstrumentCount, 0);
    EXPECT_TRUE(m.instruments[1].subInstruments.empty());
    EXPECT_EQ(m.instruments[1].volumeEnvelope.flags, 0);   // no points: off

    const SubInstrument& s2 = m.instruments[2].subInstruments.at(0);
    EXPECT_EQ(s2.sampleIndex, 2);
    EXPECT_EQ(s2.transpose, -1);
    EXPECT_EQ(s2.finetune, 16);

    // The sample's name stays empty although the file stores "a.smp".
    EXPECT_EQ(m.samples[0], (Sample{"", 40, 8, 40, smp::Loop}));
    // A 16-bit sample keeps its length in bytes: 32, not 16.
    EXPECT_EQ(m.samples[1], (Sample{"", 32, 0, 0, smp::Bits16}));
    EXPECT_EQ(m.samples[2], (Sample{"", 0, 0, 0, 0}));
    ASSERT_NE(run->drivers.patch(0), nullptr);
    EXPECT_EQ(run->drivers.patch(0)->data[0], 0x21);
    ASSERT_NE(run->drivers.patch(1), nullptr);
    EXPECT_EQ(run->drivers.patch(1)->data[0], 0x22);   // each header is followed by its data
    EXPECT_EQ(run->drivers.patch(2), nullptr);

    // Only these flags are required; the mask lets the loader set others without failing the test.
    const int expected = flags::S3mParameters | flags::PortaSwitchesInstrument | flags::KeepChannelOnMissingInstrument |
                         flags::IgnoreMissingInstrument | flags::LoopStartAfterLoop;
    EXPECT_EQ(run->options.flags & expected, expected);
}

// One row of the command table: the stored command and parameter, then the player's effect code
// and the parameter expected with it. A code of 0 means that the command is dropped.
struct EffectCase {
    int command, param;
    std::uint8_t code, expected;
};

// googletest finds this by its name and argument type and uses it to show a failing case as hex
// command and parameter.
void PrintTo(const EffectCase& c, std::ostream* os) { *os << std::hex << c.command << " " << c.param; }

class ImfEffectTable : public ::testing::TestWithParam<EffectCase> {};

// Each command in the first and in the second column.
TEST_P(ImfEffectTable, TranslatesBothColumns) {
    const EffectCase& c = GetParam();
    ImfSpec spec;
    // The two uses sit on different channels and rows, so neither can affect the other through a
    // channel's memory.
    spec.patterns = {ImfPattern{.rows = 2,
                                .cells = {{.row = 0, .channel = 0, .effect = c.command, .param = c.param},
                                          {.row = 1, .channel = 1, .effect2 = c.command, .param2 = c.param}}}};
    const auto run = test::runLoader(loadImf, test::buildImf(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    // Whole events are compared: the unused column must stay empty, and a dropped command must
    // lose its parameter as well.
    EXPECT_EQ(eventOf(run->module, 0, 0, 0), (Event{0, 0, 0, c.code, c.expected, 0, 0}));
    EXPECT_EQ(eventOf(run->module, 0, 1, 1), (Event{0, 0, 0, 0, 0, c.code, c.expected}));
}

// Some parameters are converted. Commands 0x14 and 0x15 become fine slides: below 0x30 the value
// is divided by 4 and put under 0xE0 (0x2F gives 0x0B, so 0xEB), and from 0x30 on it is divided by
// 16 and put under 0xF0 (0x40 gives 0xF4). Command 0x21 renumbers its high four bits, 0x52 to 0x42
// or 0xB4 to 0xE4, while 0x12, 0xC0 and 0xF1 are dropped.
INSTANTIATE_TEST_SUITE_P(
    Commands, ImfEffectTable,
    ::testing::Values(EffectCase{0x00, 0x12, 0, 0}, EffectCase{0x01, 0x20, fx::SpeedTempo, 0x20},
                      EffectCase{0x01, 0x21, fx::SetSpeedS3m, 0x21}, EffectCase{0x02, 0x20, fx::SpeedTempo, 33},
                      EffectCase{0x02, 0x80, fx::SpeedTempo, 0x80}, EffectCase{0x03, 0x11, fx::TonePorta, 0x11},
                      EffectCase{0x04, 0x0F, fx::TonePortaVolSlide, 0x0F}, EffectCase{0x05, 0x44, fx::Vibrato, 0x44},
                      EffectCase{0x06, 0x30, fx::VibratoVolSlide, 0x30}, EffectCase{0x07, 0x44, 0, 0},
                      EffectCase{0x08, 0x23, fx::Tremolo, 0x23}, EffectCase{0x09, 0x37, fx::Arpeggio, 0x37},
                      EffectCase{0x0A, 0x80, fx::SetNotePan, 0x80}, EffectCase{0x0B, 0x0F, fx::PanSlide, 0x0F},
                      EffectCase{0x0C, 0x40, fx::SetVolume, 0x40}, EffectCase{0x0D, 0x02, fx::VolumeSlide, 0x02},
                      EffectCase{0x0E, 0x21, fx::FineVolumeSlide, 0x21}, EffectCase{0x0F, 0x90, fx::SetFinetune, 0x90},
                      EffectCase{0x10, 0x13, 0xA7, 0x13}, EffectCase{0x11, 0x13, 0xA8, 0x13},
                      EffectCase{0x12, 0x08, fx::PortaUp, 0x08}, EffectCase{0x13, 0x08, fx::PortaDown, 0x08},
                      EffectCase{0x14, 0x20, fx::PortaUp, 0xE8}, EffectCase{0x14, 0x40, fx::PortaUp, 0xF4},
                      EffectCase{0x15, 0x2F, fx::PortaDown, 0xEB}, EffectCase{0x15, 0x30, fx::PortaDown, 0xF3},
                      EffectCase{0x16, 0x10, 0, 0}, EffectCase{0x17, 0x10, 0, 0},
                      EffectCase{0x18, 0x04, fx::SampleOffset, 0x04}, EffectCase{0x19, 0x04, 0, 0},
                      EffectCase{0x1A, 0x03, fx::KeyOff, 0x03}, EffectCase{0x1B, 0x43, fx::MultiRetrigger, 0x43},
                      EffectCase{0x1C, 0x21, fx::Tremor, 0x21}, EffectCase{0x1D, 0x02, fx::PositionJump, 0x02},
                      EffectCase{0x1E, 0x10, fx::PatternBreak, 0x10}, EffectCase{0x1F, 0x30, fx::SetGlobalVolume, 0x30},
                      EffectCase{0x20, 0x01, fx::GlobalVolumeSlide, 0x01}, EffectCase{0x21, 0x05, fx::Extended, 0x05},
                      EffectCase{0x21, 0x37, fx::Extended, 0x37}, EffectCase{0x21, 0x52, fx::Extended, 0x42},
                      EffectCase{0x21, 0x81, fx::Extended, 0x71}, EffectCase{0x21, 0xA3, fx::Extended, 0x63},
                      EffectCase{0x21, 0xB4, fx::Extended, 0xE4}, EffectCase{0x21, 0xC0, 0, 0},
                      EffectCase{0x21, 0xC5, fx::Extended, 0xC5}, EffectCase{0x21, 0xD2, fx::Extended, 0xD2},
                      EffectCase{0x21, 0x12, 0, 0}, EffectCase{0x21, 0xF1, 0, 0},
                      EffectCase{0x22, 0x40, fx::ChorusLevel, 0x40}, EffectCase{0x23, 0x40, fx::ReverbLevel, 0x40},
                      EffectCase{0x24, 0x40, 0, 0}, EffectCase{0xFF, 0x40, 0, 0}));

// A zero parameter is replaced at load time by the channel's last arpeggio parameter. The memory
// is shared by both command columns and carries over into the next pattern.
TEST(ImfLoader, ArpeggioRemembersEachChannelsLastParameter) {
    ImfSpec spec;
    spec.patterns = {ImfPattern{.rows = 3,
                                .cells = {{.row = 0, .channel = 0, .effect = 0x09, .param = 0x37},
                                          {.row = 1, .channel = 0, .effect = 0x09, .param = 0},
                                          {.row = 1, .channel = 1, .effect = 0x09, .param = 0},
                                          {.row = 2, .channel = 0, .effect2 = 0x09, .param2 = 0}}},
                     ImfPattern{.rows = 1, .cells = {{.row = 0, .channel = 0, .effect = 0x09, .param = 0}}}};
    spec.orders = {0, 1};
    const auto run = test::runLoader(loadImf, test::buildImf(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    const Module& m = run->module;
    EXPECT_EQ(eventOf(m, 0, 0, 1).param, 0x37);
    // Channel 1 has had no arpeggio yet, so its zero stays; channel 0's 0x37 must not leak into
    // it.
    EXPECT_EQ(eventOf(m, 0, 1, 1).param, 0);
    EXPECT_EQ(eventOf(m, 0, 0, 2).param2, 0x37);
    EXPECT_EQ(eventOf(m, 1, 0, 0).param, 0x37);   // across patterns
    // An empty command column is no arpeggio and leaves the memory alone.
    EXPECT_EQ(eventOf(m, 0, 0, 0).effect2, 0);
    EXPECT_EQ(eventOf(m, 0, 0, 0).param2, 0);
}

TEST(ImfLoader, NotesOfEveryOctaveAndOutOfRange) {
    struct Case {
        int stored;
        int expected;
    };
    // Octave * 12 + semitone + 1: 0x4B gives 48 + 11 + 1 = 60, and 0x7B gives 96, the highest
    // note. 0x80 lies one octave too high and loads as no note. A semitone of 12 is not refused:
    // 0x0C simply runs into the next octave as 13.
    const Case cases[] = {{0x00, 1}, {0x40, 49}, {0x4B, 60}, {0x7B, 96}, {0xA0, note::KeyOff}, {0xFF, note::None},
                          {0x80, 0}, {0x0C, 13}};
    for (const Case& c : cases) {
        // Names the stored note in a failure message, in decimal.
        SCOPED_TRACE(c.stored);
        ImfSpec spec;
        spec.patterns = {ImfPattern{.rows = 1, .cells = {{.row = 0, .channel = 0, .note = c.stored, .instrument = 3}}}};
        const auto run = test::runLoader(loadImf, test::buildImf(spec));
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(eventOf(run->module, 0, 0, 0).note, c.expected);
        // The instrument number must survive even where the note is dropped.
        EXPECT_EQ(eventOf(run->module, 0, 0, 0).instrument, 3);
    }
}

// A bad file signature means another format, so another loader may try the file; a bad instrument
// signature inside a recognised file means damage.
TEST(ImfLoader, SignaturesAndDamagedInstruments) {
    ImfSpec spec;
    spec.instruments = {oneSampleInstrument("one"), oneSampleInstrument("two")};
    auto file = test::buildImf(spec);
    EXPECT_EQ(test::runLoader(loadImf, file)->result, ld::Loaded);

    auto noSignature = file;
    // The file signature occupies bytes 60 to 63, so this spoils its second character.
    noSignature[61] = 'X';
    EXPECT_EQ(test::runLoader(loadImf, noSignature)->result, ld::NotThisFormat);

    spec.instruments[1].signature = "II11";
    EXPECT_EQ(test::runLoader(loadImf, test::buildImf(spec))->result, ld::Damaged);

    // More instruments than the file holds: the missing one has no signature.
    spec.instruments[1].signature = "II10";
    // The count says three while only two instruments are written.
    spec.storedInstrumentCount = 3;
    EXPECT_EQ(test::runLoader(loadImf, test::buildImf(spec))->result, ld::Damaged);
}

TEST(ImfLoader, CountsTheFileCannotHoldStayBounded) {
    ImfSpec spec;
    // Rows past 256 and 0 rows; more patterns than the file has and than
    // the order list can name; an instrument claiming thousands of samples.
    std::vector<ImfCell> cells;
    // Every row has a note, so the last row kept can be told from an empty one.
    for (int row = 0; row < 300; ++row) cells.push_back({.row = row, .channel = 0, .note = 0x40, .instrument = 1});
    spec.patterns = {ImfPattern{.rows = 300, .cells = cells}, ImfPattern{.rows = 0}};
    spec.storedPatternCount = 400;
    spec.instruments = {};
    auto run = test::runLoader(loadImf, test::buildImf(spec));
    ASSERT_EQ(run->result, ld::Loaded);
    // 400 claimed patterns are cut to 256, as many as a one-byte order can name.
    EXPECT_EQ(run->module.header.patternCount, 256);
    EXPECT_EQ(run->module.patterns[0].rows, 256);
    EXPECT_EQ(run->module.tracks[0].rows, 256);
    // Row 255 is the last one kept; rows 256 to 299 are cut off.
    EXPECT_EQ(run->module.tracks[0].events[255].note, 49);
    EXPECT_EQ(run->module.patterns[1].rows, 0);

    ImfSpec many;
    many.instruments = {oneSampleInstrument("many")};
    auto file = test::buildImf(many);
    // Counted back from the end of the file: 16 bytes of data, the 64-byte sample header, the
    // instrument's 4-byte signature, then the two count bytes themselves. Changing the helper's
    // default length or adding a second sample moves this position.
    const std::size_t countAt = file.size() - 16 - 64 - 4 - 2;   // the instrument's sample count
    file[countAt] = 0xFF;
    file[countAt + 1] = 0xFF;
    run = test::runLoader(loadImf, file, {.keepPatches = true});
    ASSERT_EQ(run->result, ld::Loaded);
    // Of the 65535 samples claimed, only the one really present is loaded, with its data intact.
    EXPECT_EQ(run->module.instruments[0].subInstrumentCount, 1);
    EXPECT_EQ(run->module.header.sampleCount, 1);
    EXPECT_NE(run->drivers.patch(0), nullptr);
}

TEST(ImfLoader, ReportsPatternsInstrumentsAndSamples) {
    ImfSpec spec;
    spec.title = "imf report";
    ImfInstrument piano;
    piano.name = "Piano";
    piano.fadeout = 0x40;
    piano.volume = {.points = {{0, 64}, {4, 0}}, .flags = 1};
    piano.samples = {sample(16, 1), sample(16, 2)};
    piano.samples[0].loopEnd = 16;
    piano.samples[1].rate = 16726;
    spec.instruments = {piano, ImfInstrument{}};

    // The last argument is the report level: 1 prints a dot per pattern and instrument, 2 prints a
    // table of the instruments.
    auto run = test::runLoader(loadImf, test::buildImf(spec), 1);
    std::string err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    EXPECT_EQ(err,
              "Module title   : imf report\n"
              "Module type    : IM10 (Imago Orpheus)\n"
              "Module length  : 1 patterns\n"
              "Stored patterns: 1 .\n"
              "Instruments    : 2 ..\n");

    run = test::runLoader(loadImf, test::buildImf(spec), 2);
    err = run->reportText();
    ASSERT_EQ(run->result, ld::Loaded);
    // Fade, length and loop columns are hexadecimal, so 16 bytes show as 00010 and the fadeout
    // 0x40 as 40; the rate is decimal. The name is padded to 31 columns: "Piano" and 26 blanks.
    EXPECT_NE(err.find("Instruments    : 2 \n     Instrument name                NSm Fade Env Smp# Len   Start End   C2Spd"
                       "\n[ 0] Piano" + std::string(26, ' ') + "  2   40 V-- "
                       "[00] 00010 00000 00010  8363 ."
                       "\n\t\t\t\t\t\t [01] 00010 00000 00000 16726 .\n"),
              std::string::npos)
        << err;
    // The empty second instrument has no line.
    EXPECT_EQ(err.find("[ 1]"), std::string::npos) << err;
}

// A valid file with something for each part of the loader to read: both command columns, an
// arpeggio, an extended command, an envelope, a looped sample, and an instrument with two samples
// whose keys all point to the second.
Bytes damageFixture() {
    ImfSpec spec;
    spec.orders = {0, 1};
    spec.patterns = {ImfPattern{.rows = 8,
                                .cells = {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1, .effect = 0x09, .param = 0x37},
                                          {.row = 2, .channel = 3, .note = 0x44, .instrument = 2, .effect2 = 0x0D, .param2 = 0x0F}}},
                     ImfPattern{.rows = 4, .cells = {{.row = 1, .channel = 1, .note = 0x30, .instrument = 1, .effect = 0x21, .param = 0xB2}}}};
    ImfInstrument a = oneSampleInstrument("a", 24);
    a.volume = {.points = {{0, 64}, {4, 20}, {8, 0}}, .sustain = 1, .flags = 3};
    a.samples[0].flags = 1;
    a.samples[0].loopEnd = 24;
    ImfInstrument b = oneSampleInstrument("b", 16);
    b.samples.push_back(sample(8, 3));
    b.keyMap.fill(1);
    spec.instruments = {a, b};
    return test::buildImf(spec);
}

// A changed file may load, be taken for another format or be reported as damaged; any other result
// fails.
TEST(ImfLoader, MutantsLoadOrAreRefused) {
    test::expectMutantsLoadOrAreRefused(loadImf, damageFixture(),
                                        {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged},
                                         .denseHeaderBytes = 1300});
}

// The instrument's volume envelope falls from 64 to 0 over four ticks:
// the voice follows it, and the tick that reaches the last point (at 0)
// cuts the note.
TEST(ImfPlayback, VolumeEnvelopeShapesTheVoice) {
    ImfSpec spec;
    // Eight ticks per row keep the whole trace inside row 0.
    spec.speed = 8;
    spec.patterns = {ImfPattern{.rows = 2, .cells = {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1}}}};
    ImfInstrument ins = oneSampleInstrument("env", 64);
    ins.volume = {.points = {{0, 64}, {4, 0}}, .flags = 1};
    spec.instruments = {ins};
    const auto run = test::loadAndPlay(loadImf, test::buildImf(spec));
    ASSERT_GE(run.loadResult, 0);
    ASSERT_EQ(run.playResult, 0);
    // The drop is 64 / 4 = 16 per tick. On tick 4 the envelope reaches 0 and the voice is gone,
    // which the trace shows as -1 rather than 0.
    EXPECT_EQ(run.player->trace(test::Probe::VoiceVolume, 8), (std::vector<int>{64, 48, 32, 16, -1, -1, -1, -1}));

    // Without the envelope the note holds its volume.
    spec.instruments[0].volume.flags = 0;
    const auto flat = test::loadAndPlay(loadImf, test::buildImf(spec));
    ASSERT_EQ(flat.playResult, 0);
    // Parentheses matter here: eight entries of 64, where braces would make a vector of the two
    // values 8 and 64.
    EXPECT_EQ(flat.player->trace(test::Probe::VoiceVolume, 8), std::vector<int>(8, 64));
}

}  // namespace
}  // namespace trv
