/*
 * Describes small Impulse Tracker files with a spec, has a builder turn them into bytes, loads
 * those bytes and compares what comes back with literal values. The ItEvents tests call the note,
 * volume column and command translation directly; the ItLoader tests run the whole loader and look
 * at the module, the run options, the driver's patches or the report text. A spec holds values as
 * the file stores them and an expectation holds them in the player's units, so a number that
 * differs between the two shows a conversion. The tests share no state, since each builds its own
 * spec or cases.
 */
#include "formats/pc/it.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "model/effects.h"
#include "model/flags.h"
#include "support/it_builder.h"
#include "support/it_sample_encoder.h"
#include "support/module_events.h"
#include "support/single_loader_run.h"

namespace trv {
namespace {

using test::ItCell;
using test::ItEnvelopeSpec;
using test::ItInstrumentSpec;
using test::ItPatternSpec;
using test::ItSampleSpec;
using test::ItSpec;

// Short form for tests that need nothing beyond a verbosity. Tests that set default flags, keep
// the patches or edit the built bytes before loading call test::runLoader themselves. The returned
// pointer owns the module, so references into it are good for as long as the pointer lives.
std::unique_ptr<test::LoaderRun> load(const ItSpec& spec, int verbosity = 0) {
    return test::runLoader(loadIt, test::buildIt(spec), verbosity);
}

using test::eventOf;

// A playable note is the stored key minus 11, which puts 60 at 49 and 12 at 1, the lowest note,
// since 0 means an empty cell. Keys below 12 would come out as 0 or less and are expected as 0.
// The special codes sit at the top of the byte: 0xFF is key off, 0xFE cut and 0xFD fade, while
// 0xFC next to them means nothing.
TEST(ItEvents, Notes) {
    const struct {
        int stored;
        int expected;
    } cases[] = {{60, 49}, {12, 1}, {0, 0}, {5, 0}, {10, 0}, {11, 0}, {119, 0}, {109, note::Cut},
                 {0xFF, note::KeyOff}, {0xFE, note::Cut}, {0xFD, note::Fade}, {0xFC, 0}};
    for (const auto& c : cases) EXPECT_EQ(it::convertNote(static_cast<std::uint8_t>(c.stored)), c.expected) << c.stored;
}

// One byte covers several commands by range. 0..64 is a volume kept as value plus one, so that 0
// can mean no volume. The commands from 65 on go into the second effect pair and leave the first
// free for the letter command. The distance from the start of the range gives the parameter: 114
// is 9 above 105, so a porta of 9 x 4 = 36. Pan 160 is 32 above 128 and gives 32 x 4 = 0x80; 192
// would give 256, which does not fit a byte, and is held at 0xFC.
TEST(ItEvents, VolumeColumn) {
    const struct {
        int v;
        Event expected;
    } cases[] = {
        {0, {0, 0, 1}},           {64, {0, 0, 65}},
        {65, {0, 0, 0, 0, 0, fx::Extended, 0xA0}},      {74, {0, 0, 0, 0, 0, fx::Extended, 0xA9}},
        {75, {0, 0, 0, 0, 0, fx::Extended, 0xB0}},      {84, {0, 0, 0, 0, 0, fx::Extended, 0xB9}},
        {85, {0, 0, 0, 0, 0, fx::VolumeColumnSlide, 0x00}}, {94, {0, 0, 0, 0, 0, fx::VolumeColumnSlide, 0x90}},
        {100, {0, 0, 0, 0, 0, fx::VolumeColumnSlide, 5}},   {104, {0, 0, 0, 0, 0, fx::VolumeColumnSlide, 9}},
        {105, {0, 0, 0, 0, 0, fx::PortaDown, 0}},       {114, {0, 0, 0, 0, 0, fx::PortaDown, 36}},
        {115, {0, 0, 0, 0, 0, fx::PortaUp, 0}},         {124, {0, 0, 0, 0, 0, fx::PortaUp, 36}},
        {125, {}},                {127, {}},
        {128, {0, 0, 0, 0, 0, fx::SetNotePan, 0x00}},   {160, {0, 0, 0, 0, 0, fx::SetNotePan, 0x80}},
        {191, {0, 0, 0, 0, 0, fx::SetNotePan, 0xFC}},   {192, {0, 0, 0, 0, 0, fx::SetNotePan, 0xFC}},
        {193, {0, 0, 0, 0, 0, fx::TonePorta, 1}},       {200, {0, 0, 0, 0, 0, fx::TonePorta, 0x80}},
        {201, {0, 0, 0, 0, 0, fx::TonePorta, 0}},       {202, {0, 0, 0, 0, 0, fx::TonePorta, 0}},
        {203, {}},                {255, {}},
    };
    for (const auto& c : cases) {
        // applyVolumeColumn writes into the event it is handed, so a new empty one is needed per
        // case. Comparing the whole event also shows that fields the command does not use stay 0.
        Event e;
        it::applyVolumeColumn(e, static_cast<std::uint8_t>(c.v));
        EXPECT_EQ(e, c.expected) << c.v;
    }
}

// SpeedTempo holds a speed up to 0x20 and a tempo above it. That is why A21 has to become
// SetSpeedS3m and why T20 is raised to 33, the smallest value read as a tempo. Z below 0x80 is
// doubled into the cutoff, 0x7F to 0xFE; 0x8F moves its low nibble up and gives resonance 0xF0;
// Z90 doubles to 0x120 and keeps the low byte 0x20. S commands are renumbered by their high
// nibble, so S11 becomes Extended 0x31, and S8F becomes a pan of 0xF0.
TEST(ItEvents, LetterCommands) {
    const struct {
        char letter;
        int param;
        Command expected;
    } cases[] = {
        {'A', 0x06, {fx::SpeedTempo, 0x06}},   {'A', 0x20, {fx::SpeedTempo, 0x20}},
        {'A', 0x21, {fx::SetSpeedS3m, 0x21}},  {'B', 3, {fx::PositionJump, 3}},
        {'C', 0x10, {fx::PatternBreak, 0x10}}, {'D', 0x0F, {fx::VolumeSlide, 0x0F}},
        {'E', 0x10, {fx::PortaDown, 0x10}},    {'F', 0x10, {fx::PortaUp, 0x10}},
        {'G', 0x10, {fx::TonePorta, 0x10}},    {'H', 0x10, {fx::Vibrato, 0x10}},
        {'I', 0x10, {fx::Tremor, 0x10}},       {'K', 0x10, {fx::VibratoVolSlide, 0x10}},
        {'L', 0x10, {fx::TonePortaVolSlide, 0x10}}, {'M', 0x30, {fx::SetChannelVolume, 0x30}},
        {'N', 0x01, {fx::ChannelVolumeSlide, 0x01}}, {'O', 0x10, {fx::SampleOffset, 0x10}},
        {'Q', 0x10, {fx::MultiRetrigger, 0x10}}, {'R', 0x10, {fx::Tremolo, 0x10}},
        // T0x and T1x slide the tempo; from T20 on it is set (33 at least).
        {'T', 0x00, {fx::TempoSlide, 0x00}},   {'T', 0x05, {fx::TempoSlide, 0x05}},
        {'T', 0x1F, {fx::TempoSlide, 0x1F}},   {'T', 0x20, {fx::SpeedTempo, 33}},
        {'T', 0x21, {fx::SpeedTempo, 0x21}},   {'V', 0x40, {fx::SetGlobalVolume, 0x40}},
        {'W', 0x01, {fx::GlobalVolumeSlide, 0x01}},
        {'Z', 0x00, {fx::FilterCutoff, 0x00}}, {'Z', 0x7F, {fx::FilterCutoff, 0xFE}},
        {'Z', 0x80, {fx::FilterResonance, 0x00}}, {'Z', 0x8F, {fx::FilterResonance, 0xF0}},
        {'Z', 0x90, {fx::FilterCutoff, 0x20}},
        {'P', 0x10, {}}, {'U', 0x10, {}}, {'X', 0x10, {}}, {'Y', 0x10, {}}, {'@', 0x10, {}},
        {'S', 0x05, {fx::Extended, 0x05}}, {'S', 0x11, {fx::Extended, 0x31}},
        {'S', 0x22, {fx::Extended, 0x52}}, {'S', 0x33, {fx::Extended, 0x43}},
        {'S', 0x44, {fx::Extended, 0x74}}, {'S', 0x51, {}},
        {'S', 0x63, {fx::Extended, 0xE3}}, {'S', 0x72, {fx::InstrumentControl, 2}},
        {'S', 0x8F, {fx::SetNotePan, 0xF0}}, {'S', 0x91, {}}, {'S', 0xA1, {}},
        {'S', 0xB0, {fx::Extended, 0x60}}, {'S', 0xC0, {fx::Extended, 0xC0}},
        {'S', 0xD3, {fx::Extended, 0xD3}}, {'S', 0xE2, {fx::Extended, 0xE2}},
        {'S', 0xF1, {fx::Extended, 0xF1}},
    };
    for (const auto& c : cases) {
        // Some commands fall back on an earlier parameter, as J00 does in
        // PackedPatternMasksAndMemory. A new translator per case keeps one row of the table from
        // feeding the next.
        it::CommandTranslator t;
        // Files number the letters from 1, so 'A' - '@' is 1 and 'Z' - '@' is 26. '@' itself gives
        // 0, the number for no command, and must come back as an empty Command.
        const Command got = t.translate(0, static_cast<std::uint8_t>(c.letter - '@'), static_cast<std::uint8_t>(c.param));
        EXPECT_EQ(got, c.expected) << c.letter << std::hex << c.param << " gave " << int(got.effect) << "/"
                                   << int(got.param);
    }
}

// Two channel counts are at work here. Channel 15 is switched on by its pan, so tracks are laid
// out for 16 channels, 2 patterns x 16 = 32. The last channel with an event is 5, so the module
// plays 6.
TEST(ItLoader, HeaderOrdersAndChannels) {
    ItSpec spec;
    spec.title = "Title";
    spec.orders = {0, 0xFE, 1, 0xFF};
    spec.pans = ItSpec::defaultPans();
    // Stored pans run from 0 to 64 and are multiplied by 4: 32 becomes 128, and 64 would be 256
    // but is held at 252. The 100 lies outside that range and is expected as the centre, 128.
    spec.pans[0] = 0;
    spec.pans[1] = 32;
    spec.pans[2] = 64;
    spec.pans[3] = 100;
    spec.pans[15] = 10;   // enabled, but the song never uses it
    spec.volumes[2] = 20;
    spec.speed = 4;
    spec.tempo = 140;
    spec.patterns = {ItPatternSpec{64, {{.row = 3, .channel = 5, .note = 60}}}, ItPatternSpec{}};
    const auto run = load(spec);
    ASSERT_EQ(run->result, 0);
    const Module& m = run->module;
    // The 0xFE is taken out of the order list while the closing 0xFF stays as a position, which
    // leaves 3 of the 4 stored entries. The fourth element compared below lies past the end of the
    // song and must be 0.
    EXPECT_EQ(m.header.songLength, 3);
    EXPECT_EQ((std::vector<int>(m.orders.begin(), m.orders.begin() + 4)), (std::vector<int>{0, 1, 0xFF, 0}));
    EXPECT_EQ(m.header.channelCount, 6);
    EXPECT_EQ(m.header.trackCount, 2 * 16);
    EXPECT_EQ(m.header.initialSpeed, 4);
    EXPECT_EQ(m.header.initialTempo, 140);
    EXPECT_EQ(m.header.initialGlobalVolume, 128);   // the header's, on IT's 0..128 scale
    EXPECT_EQ(m.header.maxGlobalVolume, 128);
    EXPECT_EQ(m.header.flags, hdr::LinearPeriods | hdr::SampleGlobalVolumes);
    const std::vector<int> pans{m.channels[0].pan, m.channels[1].pan, m.channels[2].pan, m.channels[3].pan};
    EXPECT_EQ(pans, (std::vector<int>{0, 128, 252, 128}));
    EXPECT_EQ(m.channels[2].volume, 20);
    EXPECT_EQ(m.channels[63].volume, 64);
    EXPECT_EQ(run->options.moduleName, "Title");
    EXPECT_EQ(run->options.moduleType, "IMPM 2.14 (IT)");
    EXPECT_EQ(run->options.c4Rate, 8363);

    spec.flags = 0x04;   // mono, instrument mode, no linear slides
    const auto mono = load(spec);
    ASSERT_EQ(mono->result, 0);
    // Without the stereo bit the stored pans 0 and 64 are ignored and both channels sit at the
    // centre.
    EXPECT_EQ(mono->module.channels[0].pan, 128);
    EXPECT_EQ(mono->module.channels[2].pan, 128);
    // The instrument flag follows the header bit, even though this spec lists no instruments.
    EXPECT_EQ(mono->module.header.flags, hdr::Instruments | hdr::SampleGlobalVolumes);
}

// The loader walks the list up to, but not including, the last position and closes the gap at a
// marker it meets. In {0xFE, 0xFE, 2} the marker at 0 goes and the list becomes {0xFE, 2}; the
// walk moves on to position 1, which is now the last, and stops. So 0xFE can still appear in the
// loaded orders.
TEST(ItLoader, SkipMarkersGoOnlyBeforeTheLastPosition) {
    const struct {
        std::vector<std::uint8_t> stored;
        std::vector<int> expected;
    } cases[] = {
        {{0, 0xFE, 1, 0xFF}, {0, 1, 0xFF}},
        {{0xFE, 0xFE, 2}, {0xFE, 2}},   // the entry moved into place is not looked at again
        {{1, 2, 0xFE}, {1, 2, 0xFE}},
        {{0xFE}, {0xFE}},
    };
    for (const auto& c : cases) {
        ItSpec spec;
        spec.orders = c.stored;
        const auto run = load(spec);
        ASSERT_EQ(run->result, 0);
        const auto& m = run->module;
        // The order table can be longer than the song, so the comparison stops at songLength.
        EXPECT_EQ(std::vector<int>(m.orders.begin(), m.orders.begin() + m.header.songLength), c.expected);
    }
}

// The flags come from three sources: a set given in both modes, a group that depends on the
// instrument mode bit 0x04, and the caller's defaults, which are kept, as ResonantFilter is in the
// second and fourth cases. Bit 0x10 changes the tremor rule and leaves the flags alone.
TEST(ItLoader, PlayerFlagsAndTrackerNames) {
    // Expected with and without instrument mode. A flag the loader sets in both modes belongs
    // here, one for a single mode in the table below.
    const int both = flags::S3mParameters | flags::EnvelopeEndFades | flags::NewNoteActions |
                     flags::LoopStartAfterLoop | flags::KeepChannelOnMissingInstrument | flags::KeyOffNeverCuts;
    // The top hex digit of createdWith names the tracker and the other three give the version:
    // 0x0217 is Impulse Tracker 2.17, while 0x5123 is version 1.23 of tracker 5, which is reported
    // as unknown.
    const struct {
        int itFlags;
        int createdWith;
        int defaultFlags;
        int expected;
        TremorRule tremor;
        const char* tracker;
    } cases[] = {
        {0x01, 0x0214, 0, both | flags::PortaSwitchesInstrument | flags::IgnoreMissingInstrument, TremorRule::Impulse,
         "Impulse Tracker 2.14"},
        {0x05, 0x0217, flags::ResonantFilter,
         both | flags::InstrumentWithoutNote | flags::SustainLoops | flags::ResonantFilter, TremorRule::Impulse,
         "Impulse Tracker 2.17"},
        // Old effects: tremor counts its ticks as Scream Tracker 3 does.
        {0x11, 0x0214, 0, both | flags::PortaSwitchesInstrument | flags::IgnoreMissingInstrument,
         TremorRule::ScreamTracker, "Impulse Tracker 2.14"},
        {0x01, 0x5123, flags::ResonantFilter,
         both | flags::PortaSwitchesInstrument | flags::IgnoreMissingInstrument | flags::ResonantFilter,
         TremorRule::Impulse, "unknown (5) version 1.23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracker);
        ItSpec spec;
        spec.flags = c.itFlags;
        spec.createdWith = c.createdWith;
        // Called directly because load has no way to pass on defaultFlags.
        const auto run = test::runLoader(loadIt, test::buildIt(spec), {.verbosity = 1, .defaultFlags = c.defaultFlags});
        ASSERT_EQ(run->result, 0);
        EXPECT_EQ(run->options.flags, c.expected);
        EXPECT_EQ(run->options.tremor, c.tremor);
        EXPECT_TRUE(run->options.noteRestartsInstrument);
        // This has to stop the test on failure, since headers()[0] is read next.
        ASSERT_EQ(run->report.headers().size(), 1u);
        EXPECT_EQ(run->report.headers()[0].tracker, c.tracker);
    }
}

// An entry starts with the channel plus one, with 0x80 added if a mask byte follows: 0x82 is
// channel 1 and 0x87 channel 6. Mask bits 0x01, 0x02, 0x04 and 0x08 announce a note, instrument,
// volume and command to read. The same bits four places up, 0x10 to 0x80, take the value last seen
// on that channel instead. A 0 byte ends the row.
TEST(ItLoader, PackedPatternMasksAndMemory) {
    // Channel 1 (byte 2): full mask, then repeat-only masks in later rows
    // and in the next pattern; channel 6 lies beyond the channels in use.
    const std::vector<std::uint8_t> first{
        0x82, 0x0F, 60, 3, 32, 10, 0x37,   // row 0: note C-5, instrument 3, volume 32, J37
        0x87, 0x01, 72,                    // row 0: channel 6, note only (dropped)
        0,
        0x82, 0xF0,                        // row 1: repeat everything remembered
        0,
        0x82, 0x0C, 100, 10, 0x00,         // row 2: volume slide column, J00 -> J37
        0,
        0x82, 0x40,                        // row 3: repeat the volume byte, translated again
        0,
    };
    // Masks and values have different lifetimes. The entry 0x02 brings no mask and would reuse the
    // channel's last one, but that was cleared when the pattern began, so row 0 stays empty.
    // Instrument 3 from the first pattern is still remembered when row 2 asks for it with 0x20.
    // After row 3 the loader has to stop, so that note 61 behind the surplus row ends lands
    // nowhere.
    const std::vector<std::uint8_t> second{
        0x02, 0,                           // row 0: no mask byte, and masks start cleared in each pattern
        0x82, 0x11, 0xFE,                  // row 1: note cut, and the repeat bit too
        0,
        0x82, 0x20,                        // row 2: last instrument from the previous pattern
        0, 0, 0, 0, 0, 0,                  // more row ends than the pattern has rows
        0x82, 0x01, 61,
        0,
    };
    ItSpec spec;
    spec.orders = {0, 1};
    // The third member holds packed bytes that are stored as they are; the cell list in front of
    // it stays empty.
    spec.patterns = {ItPatternSpec{64, {}, first}, ItPatternSpec{4, {}, second}};
    const auto run = load(spec);
    ASSERT_EQ(run->result, 0);
    const Module& m = run->module;
    // Note 60 becomes 49, volume 32 is held as 33, and command 10, the letter J, is the arpeggio.
    EXPECT_EQ(eventOf(m, 0, 1, 0), (Event{49, 3, 33, fx::Arpeggio, 0x37, 0, 0}));
    EXPECT_EQ(eventOf(m, 0, 1, 1), (Event{49, 3, 33, fx::Arpeggio, 0x37, 0, 0}));
    // Mask 0x0C reads neither note nor instrument. Volume byte 100 is 5 above 95, the start of its
    // slide range, and gives 5 in the second pair, while the recalled J fills the first.
    EXPECT_EQ(eventOf(m, 0, 1, 2), (Event{0, 0, 0, fx::Arpeggio, 0x37, fx::VolumeColumnSlide, 5}));
    EXPECT_EQ(eventOf(m, 0, 1, 3), (Event{0, 0, 0, 0, 0, fx::VolumeColumnSlide, 5}));
    EXPECT_EQ(m.patterns[1].rows, 4);
    EXPECT_EQ(eventOf(m, 1, 1, 0), Event{});   // mask cleared at the pattern start
    EXPECT_EQ(eventOf(m, 1, 1, 1), (Event{note::Cut, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(eventOf(m, 1, 1, 2), (Event{0, 3, 0, 0, 0, 0, 0}));
    for (int row = 3; row < 4; ++row) EXPECT_EQ(eventOf(m, 1, 1, row), Event{});
    // A track holds one event more than it has rows, here 4 + 1.
    EXPECT_EQ(m.tracks[static_cast<std::size_t>(m.patterns[1].trackIndex[1])].events.size(), 5u);
    EXPECT_EQ(m.header.channelCount, 2);
}

// Row counts are held between 1 and 256: 1000 becomes 256 and 0 becomes 1. A pattern without data
// in the file plays 64 rows, with its channels sharing track 0. The module also has one pattern
// entry more than the file, 5 for the 4 described here.
TEST(ItLoader, PatternRowsAndEmptyPatterns) {
    ItSpec spec;
    spec.patterns = {ItPatternSpec{.absent = true}, ItPatternSpec{32, {{.row = 31, .channel = 0, .note = 60}}},
                     ItPatternSpec{1000, {}}, ItPatternSpec{0, {}}};
    const auto run = load(spec);
    ASSERT_EQ(run->result, 0);
    const Module& m = run->module;
    ASSERT_EQ(m.patterns.size(), 5u);
    EXPECT_EQ(m.patterns[0].rows, 64);
    for (int ch = 0; ch < m.header.channelCount; ++ch) EXPECT_EQ(m.patterns[0].trackIndex[static_cast<std::size_t>(ch)], 0);
    EXPECT_EQ(m.tracks[0].rows, 64);
    EXPECT_EQ(m.patterns[1].rows, 32);
    EXPECT_EQ(eventOf(m, 1, 0, 31).note, 49);
    EXPECT_EQ(m.patterns[2].rows, 256);
    EXPECT_EQ(m.patterns[3].rows, 1);
    // Patterns and tracks carry separate row counts. The rule to keep is that a track is at least
    // as long as a pattern that plays it, also where the stored count was changed on loading.
    for (int p = 0; p < 4; ++p)
        for (int ch = 0; ch < m.header.channelCount; ++ch)
            EXPECT_GE(m.tracks[static_cast<std::size_t>(m.patterns[static_cast<std::size_t>(p)].trackIndex[static_cast<std::size_t>(ch)])].rows,
                      m.patterns[static_cast<std::size_t>(p)].rows);
}

// The count is in bytes, so a caller that sets the 16-bit flag gets half as many frames. The
// default rate of 8363 equals c4Rate and gives a transpose of 0; twice that rate gives 12.
ItSampleSpec plainSample(int frames, int rate = 8363) {
    ItSampleSpec s;
    s.data.assign(static_cast<std::size_t>(frames), 0x10);
    s.rate = static_cast<std::uint32_t>(rate);
    return s;
}

// Internal notes start at file key 12, so keyboard[12] is note 0 and keyboard[60] is note 48.
// Samples become sub-instruments in the order in which the keys first name them: key 12 names
// sample 2, which makes it sub-instrument 0, and sample 1 follows with key 13. Key 14 names sample
// 2 again and reuses 0. A key without a usable sample gets 0xFF.
TEST(ItLoader, NewFormatInstruments) {
    ItInstrumentSpec in;
    // The loaded name is cut at 24 characters and the 0x7F turns into a space, hence the two
    // spaces after "lead".
    in.name = "lead\x7f instrument with long name";
    in.newNoteAction = 2;
    in.duplicateCheckType = 3;
    // The action is renumbered on loading: 1 in the file is 2 in the module.
    in.duplicateCheckAction = 1;
    // Fadeout is multiplied by 64, 100 to 6400; global volume is halved, 100 to 50; pan is
    // multiplied by 4, 16 to 64. The filter bytes pass unchanged, top bit included.
    in.fadeout = 100;
    in.globalVolume = 100;
    in.defaultPan = 16;
    in.randomVolume = 25;
    in.filterCutoff = 0x80 | 90;
    in.filterResonance = 0x80 | 20;
    in.keyboard = ItInstrumentSpec::identityKeyboard(0);
    in.keyboard[12] = {24, 2};   // internal note 0: sample 2 an octave up
    in.keyboard[13] = {13, 1};
    in.keyboard[14] = {14, 2};
    in.keyboard[60] = {61, 9};   // beyond the samples: nothing
    // The spec gives points as value then tick, followed by loop start, loop end, sustain start
    // and sustain end. The module has it the other way round: tick then value, and sustain before
    // loop.
    in.envelopes[0] = {1 | 2 | 4, {{64, 0}, {32, 10}, {0, 20}}, 0, 2, 1, 1};
    // Pan points are centred on 0 in the file and shifted by 32, so -32 becomes 0 and 32 becomes
    // 64. The pitch points of the next envelope are multiplied by 50: -2 gives -100 and 3 gives
    // 150.
    in.envelopes[1] = {1, {{-32, 0}, {32, 5}}};
    in.envelopes[2] = {1, {{-2, 0}, {3, 4}}};
    ItInstrumentSpec filter;
    // Bit 0x80 makes this a filter envelope with a scale of its own, (value + 32) x 4, so 31
    // becomes 252.
    filter.envelopes[2] = {1 | 0x80, {{-32, 0}, {31, 9}}};
    filter.envelopes[0] = {1, {}, 0, 0, 0, 0, 40};   // 40 points claimed: 25 exist
    filter.envelopes[1] = {1, {}};                   // on, but no points
    filter.defaultPan = 64;
    filter.duplicateCheckAction = 2;
    ItSpec spec;
    spec.flags = 0x0D;
    spec.instruments = {in, filter};
    spec.samples = {plainSample(16, 16726), plainSample(16)};
    const auto run = load(spec);
    ASSERT_EQ(run->result, 0);
    const Module& m = run->module;
    ASSERT_EQ(m.header.instrumentCount, 2);
    ASSERT_EQ(m.header.sampleCount, 2);
    const Instrument& a = m.instruments[0];
    EXPECT_EQ(a.name, "lead  instrument with lo");
    EXPECT_EQ(a.fadeout, 6400);
    EXPECT_EQ(a.volume, 50);
    ASSERT_EQ(a.subInstrumentCount, 2);
    EXPECT_EQ(a.subInstruments[0].sampleIndex, 1);   // first appearance first
    EXPECT_EQ(a.subInstruments[1].sampleIndex, 0);
    // Key 12 was stored with note 24, so it plays 24 - 12 = 12 semitones up.
    EXPECT_EQ(a.keyMap.subInstrument[0], 0);
    EXPECT_EQ(a.keyMap.transpose[0], 12);
    EXPECT_EQ(a.keyMap.subInstrument[1], 1);
    EXPECT_EQ(a.keyMap.transpose[1], 0);
    EXPECT_EQ(a.keyMap.subInstrument[2], 0);
    EXPECT_EQ(a.keyMap.subInstrument[3], 0xFF);
    // Sample 9 does not exist, and the step of one semitone stored with it is dropped too.
    EXPECT_EQ(a.keyMap.subInstrument[48], 0xFF);
    EXPECT_EQ(a.keyMap.transpose[48], 0);
    const SubInstrument& s0 = a.subInstruments[0];
    EXPECT_EQ(s0.newNoteAction, 2);
    EXPECT_EQ(s0.duplicateCheckType, 3);
    EXPECT_EQ(s0.duplicateCheckAction, 2);
    EXPECT_EQ(s0.pan, 64);
    EXPECT_EQ(s0.filterCutoff, 0x80 | 90);
    EXPECT_EQ(s0.filterResonance, 0x80 | 20);
    EXPECT_EQ(s0.randomVolume, 25);
    EXPECT_EQ(s0.transpose, 0);                      // sample 2 plays at 8363 Hz
    EXPECT_EQ(a.subInstruments[1].transpose, 12);    // sample 1 at 16726 Hz
    EXPECT_EQ(s0.volume, 64);
    EXPECT_EQ(s0.globalVolume, 64);

    EXPECT_EQ(a.volumeEnvelope, (Envelope{env::On | env::Loop | env::Sustain, 3, 1, 1, 0, 2}));
    EXPECT_EQ(a.volumePoints, (std::vector<EnvelopePoint>{{0, 64}, {10, 32}, {20, 0}}));
    EXPECT_EQ(a.panPoints, (std::vector<EnvelopePoint>{{0, 0}, {5, 64}}));
    EXPECT_EQ(a.frequencyEnvelope.flags, env::On);
    EXPECT_EQ(a.frequencyPoints, (std::vector<EnvelopePoint>{{0, -100}, {4, 150}}));

    const Instrument& b = m.instruments[1];
    EXPECT_EQ(b.frequencyEnvelope.flags, env::On | env::Filter);
    EXPECT_EQ(b.frequencyPoints, (std::vector<EnvelopePoint>{{0, 0}, {9, 252}}));
    EXPECT_EQ(b.volumeEnvelope.pointCount, 25);
    EXPECT_EQ(b.volumePoints.size(), 25u);
    // An envelope that is switched on but has no points is loaded as off.
    EXPECT_EQ(b.panEnvelope.flags, 0);
    EXPECT_EQ(b.panEnvelope.pointCount, 0);
    EXPECT_EQ(b.subInstrumentCount, 0);              // every key maps to sample 0: none
}

// A compatibleWith of 0x100 selects the old instrument record. Its volume points are given as tick
// then value, the order the module uses. Its fadeout is multiplied by 128, twice the factor of the
// new record, so 10 becomes 1280. The duplicate note check of 5 turns into type 1 with action 0,
// and the pan is the centre.
TEST(ItLoader, OldFormatInstruments) {
    ItInstrumentSpec in;
    in.name = "old";
    in.fadeout = 10;
    in.newNoteAction = 3;
    in.oldDuplicateNoteCheck = 5;
    in.oldFlags = 1 | 2;
    in.oldLoopStart = 1;
    in.oldLoopEnd = 2;
    in.oldPoints = {{0, 64}, {8, 20}, {16, 0}};
    in.keyboard = ItInstrumentSpec::identityKeyboard(1);
    ItSpec spec;
    spec.compatibleWith = 0x100;
    spec.flags = 0x05;
    spec.instruments = {in};
    spec.samples = {plainSample(8)};
    const auto run = load(spec);
    ASSERT_EQ(run->result, 0);
    const Instrument& a = run->module.instruments[0];
    EXPECT_EQ(a.name, "old");
    EXPECT_EQ(a.fadeout, 1280);
    EXPECT_EQ(a.volume, 64);
    EXPECT_EQ(a.volumeEnvelope, (Envelope{env::On | env::Loop, 3, 0, 0, 1, 2}));
    EXPECT_EQ(a.volumePoints, (std::vector<EnvelopePoint>{{0, 64}, {8, 20}, {16, 0}}));
    ASSERT_EQ(a.subInstrumentCount, 1);
    EXPECT_EQ(a.subInstruments[0].newNoteAction, 3);
    EXPECT_EQ(a.subInstruments[0].duplicateCheckType, 1);
    EXPECT_EQ(a.subInstruments[0].duplicateCheckAction, 0);
    EXPECT_EQ(a.subInstruments[0].pan, 128);
    EXPECT_EQ(run->options.moduleType, "IMPM 1.00 (IT)");
}

// Without instrument mode a sample gets an instrument of its own, which takes over its name,
// volumes and rate. Lengths and loop points in the module are bytes, so frames 4 and 18 of a
// 16-bit sample become 8 and 36. The second sample has no data: its instrument counts no
// sub-instruments, yet the entry exists and points at sample 1.
TEST(ItLoader, SamplesInSampleMode) {
    ItSampleSpec wide = plainSample(40, 16726);
    wide.name = "wide one";
    wide.flags = 1 | 2 | 0x10 | 0x40;
    wide.loopStart = 4;
    wide.loopEnd = 18;
    wide.volume = 50;
    wide.globalVolume = 30;
    ItSampleSpec silent;
    silent.flags = 0;
    silent.length = 0;
    ItSpec spec;
    spec.samples = {wide, silent};
    const auto run = load(spec);
    ASSERT_EQ(run->result, 0);
    const Module& m = run->module;
    ASSERT_EQ(m.header.instrumentCount, 2);
    EXPECT_EQ(m.samples[0], (Sample{"wide one", 40, 8, 36, smp::Bits16 | smp::Loop | smp::Bidi}));
    const Instrument& a = m.instruments[0];
    EXPECT_EQ(a.name, "wide one");
    ASSERT_EQ(a.subInstrumentCount, 1);
    EXPECT_EQ(a.subInstruments[0].volume, 50);
    EXPECT_EQ(a.subInstruments[0].globalVolume, 30);
    EXPECT_EQ(a.subInstruments[0].pan, 128);
    EXPECT_EQ(a.subInstruments[0].transpose, 12);
    EXPECT_EQ(m.instruments[1].subInstrumentCount, 0);
    EXPECT_EQ(m.instruments[1].subInstruments.size(), 1u);
    EXPECT_EQ(m.instruments[1].subInstruments[0].sampleIndex, 1);
}

// Copies as many bytes as the patch declares, not its whole buffer. A patch that was not stored
// gives an empty vector, so the comparison fails instead of reading through a null pointer.
std::vector<std::uint8_t> patchBytes(const test::LoaderRun& run, int number) {
    const Patch* p = run.drivers.patch(number);
    if (!p) return {};
    return {p->data.begin(), p->data.begin() + p->length};
}

// Sends samples through the loader in both packings and compares the patches with the bytes the
// waves were made from. The waves join a steady slope with a jump at intervals of 50 or 40 values,
// so the differences to be packed vary.
TEST(ItLoader, SampleDataPlainAndCompressed) {
    std::vector<std::uint32_t> wave8, wave16;
    std::vector<std::uint8_t> bytes8, bytes16;
    for (int i = 0; i < 3000; ++i) {
        wave8.push_back(static_cast<std::uint32_t>((i * 7 + (i / 50) * 13) & 0xFF));
        wave16.push_back(static_cast<std::uint32_t>((i * 611 + (i / 40) * 4099) & 0xFFFF));
        bytes8.push_back(static_cast<std::uint8_t>(wave8.back()));
        // Patches hold 16-bit data with the low byte first.
        bytes16.push_back(static_cast<std::uint8_t>(wave16.back()));
        bytes16.push_back(static_cast<std::uint8_t>(wave16.back() >> 8));
    }
    for (const bool it215 : {false, true}) {
        SCOPED_TRACE(it215 ? "IT 2.15" : "IT 2.14");
        const auto compressed = [&](const std::vector<std::uint32_t>& wave, bool sixteen) {
            ItSampleSpec s;
            s.flags = 1 | 8 | (sixteen ? 2 : 0);
            // The length counts values, not bytes, and has to be given because the packed data no
            // longer shows it.
            s.length = static_cast<std::uint32_t>(wave.size());
            s.data = test::packBlocks(test::encodeItSample({sixteen, it215}, wave, nullptr));
            return s;
        };
        ItSampleSpec unsignedPlain;
        // A convert value of 0 marks unsigned data. The bytes stay as they are and the patch mode
        // says how to read them.
        unsignedPlain.convert = 0;
        unsignedPlain.data = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0};
        ItSampleSpec signed16;
        signed16.flags = 1 | 2;
        signed16.data = {1, 2, 3, 4, 5, 6, 7, 8};
        ItSampleSpec lying = compressed(wave8, false);
        lying.data[0] = lying.data[1] = 0xFF;   // the block claims more than the file holds
        ItSpec spec;
        // Apart from the packed data itself, nothing else in the spec differs between the two
        // rounds, so this has to agree with the flag given to the encoder.
        spec.compatibleWith = it215 ? 0x215 : 0x214;
        spec.samples = {compressed(wave8, false), compressed(wave16, true), unsignedPlain, signed16, lying};
        const auto run = test::runLoader(loadIt, test::buildIt(spec), {.keepPatches = true});
        ASSERT_EQ(run->result, 0);
        EXPECT_EQ(patchBytes(*run, 0), bytes8);
        EXPECT_EQ(patchBytes(*run, 1), bytes16);
        EXPECT_EQ(patchBytes(*run, 2), unsignedPlain.data);
        ASSERT_NE(run->drivers.patch(2), nullptr);
        EXPECT_TRUE(run->drivers.patch(2)->mode & patchmode::Unsigned);
        EXPECT_EQ(patchBytes(*run, 3), signed16.data);
        EXPECT_EQ(run->drivers.patch(3)->mode & (patchmode::Unsigned | patchmode::Bits16), patchmode::Bits16);
        // A damaged stream still gives a sample, silent where it could not be decoded.
        EXPECT_EQ(patchBytes(*run, 4), std::vector<std::uint8_t>(3000, 0));
    }
}

TEST(ItLoader, RejectsAndDamage) {
    ItSpec spec;
    spec.samples = {plainSample(100), plainSample(50)};
    ItSampleSpec packed;
    packed.flags = 1 | 8;
    packed.length = 5000;
    packed.data = {0xFF, 0xFF, 1, 2, 3};   // a block that claims 65535 bytes
    // Part of the file that is expected to load: a damaged stream spoils its own sample without
    // getting the module refused.
    spec.samples.push_back(packed);
    spec.patterns = {ItPatternSpec{64, {{.row = 0, .channel = 0, .note = 60, .instrument = 1}}}};
    test::ItLayout lay;
    const auto good = test::buildIt(spec, &lay);
    ASSERT_EQ(test::runLoader(loadIt, good)->result, 0);

    {
        auto bytes = good;
        // Spoils the last letter of the second sample header's signature. One such header is
        // enough to refuse the file.
        bytes[lay.samples[1] + 3] = 'X';
        EXPECT_EQ(test::runLoader(loadIt, bytes)->result, ld::NotThisFormat);
    }
    // These are the 16-bit counts of orders, instruments, samples and patterns in the file header.
    // A count of 65535 in one of them gets the file refused.
    for (std::size_t at : {32u, 34u, 36u, 38u}) {
        auto bytes = good;
        bytes[at] = bytes[at + 1] = 0xFF;
        EXPECT_EQ(test::runLoader(loadIt, bytes)->result, ld::NotThisFormat) << at;
    }
    {
        // Offsets far beyond the file: a sample header of zeros lacks its signature;
        // a pattern of zeros is empty.
        auto bytes = good;
        for (int i = 0; i < 4; ++i) bytes[lay.patternOffsets + static_cast<std::size_t>(i)] = 0xFF;
        EXPECT_EQ(test::runLoader(loadIt, bytes)->result, ld::Loaded);
        // The pattern offset is still broken from the step before, so the sample offset alone
        // accounts for the changed result.
        for (int i = 0; i < 4; ++i) bytes[lay.sampleOffsets + static_cast<std::size_t>(i)] = 0xFF;
        EXPECT_EQ(test::runLoader(loadIt, bytes)->result, ld::NotThisFormat);
    }
    {
        // A sample longer than the file is cut to what is there.
        auto bytes = good;
        // The length is a little-endian 32-bit value at byte 48 of the sample header. Setting its
        // top byte turns 100 into 0x40000064.
        bytes[lay.samples[0] + 48 + 3] = 0x40;
        const auto run = test::runLoader(loadIt, bytes);
        ASSERT_EQ(run->result, ld::Loaded);
        EXPECT_EQ(static_cast<std::size_t>(run->module.samples[0].length), bytes.size() - lay.sampleData[0]);
    }
    // Cuts the file at each length from 0 to one byte short of complete. Whether a prefix loads
    // depends on where it ends, so both results pass; the loader has to come back with one of
    // them.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const auto run = test::runLoader(loadIt, {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)});
        EXPECT_TRUE(run->result == ld::Loaded || run->result == ld::NotThisFormat) << n;
    }
}

// The report mixes stored and converted numbers: pan 32 prints as hex 20, the file's value, while
// fade 2 prints as 128, after the factor of 64. The message length of 9 counts the carriage
// return, which starts a new line, and the 0x01, which prints as a dot. The text is compared
// whole, so a change in spacing fails here too.
TEST(ItLoader, ReportLines) {
    ItInstrumentSpec in;
    in.name = "pad";
    in.keyboard = ItInstrumentSpec::identityKeyboard(1);
    in.newNoteAction = 3;
    in.duplicateCheckType = 1;
    in.duplicateCheckAction = 2;
    in.fadeout = 2;
    in.defaultPan = 32;
    in.envelopes[0] = {1, {{64, 0}, {0, 4}}};
    in.envelopes[2] = {1 | 0x80, {{0, 0}, {0, 4}}};
    in.filterCutoff = 0xFF;
    ItSampleSpec smp = plainSample(16);
    smp.name = "sine";
    ItSpec spec;
    spec.title = "Rep";
    spec.flags = 0x05;
    spec.instruments = {in};
    spec.samples = {smp};
    spec.special = 1;
    spec.message = "Hi\rthere\x01";
    const auto run = load(spec, 3);
    ASSERT_EQ(run->result, 0);
    EXPECT_EQ(run->reportText(),
              "Module title   : Rep\n"
              "Module type    : IMPM 2.14 (IT)\n"
              "Tracker name   : Impulse Tracker 2.14\n"
              "Module length  : 2 patterns\n"
              "Instr/FX mode  : new/IT"
              "\nMessage length : 9\n| Hi\n| there."
              "\nInstruments    : 1 "
              "\n     Instrument name            NNA  DCT  DCA  Fade  GbV Pan RV Env NSm FC FR"
              "\n[ 1] pad                        fade note fade  128   64  20 00 V-F   1 ff 00 ."
              "\nStored Samples : 1 "
              "\n     Sample name                Len   LBeg  LEnd  SBeg  SEnd  Fl Vl Gv C5Spd"
              "\n[ 1] sine                       00010 00000 00000 00000 00000 01 40 40  8363 ."
              "\nStored Patterns: 1 ."
              "\n");
}

}  // namespace
}  // namespace trv
