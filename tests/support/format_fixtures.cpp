/*
 * Supplies complete module files in memory, one or more per tracker format, by filling in a spec
 * and handing it to that format's builder. One group holds small two-pattern files with varied
 * fields, the other holds songs that sustain a single looped square wave. The songs share the same
 * wave shape and mostly the same key and speed, so their output can be compared across formats.
 * Packed variants take a detour: a MOD is built, parsed again and given to the packer. No state is
 * kept between calls, so they can be made in any order.
 */
#include "support/format_fixtures.h"

#include <string>
#include <string_view>

#include "support/digi_writer.h"
#include "support/emod_writer.h"
#include "support/fnk_fixture.h"
#include "support/imf_writer.h"
#include "support/it_builder.h"
#include "support/it_sample_encoder.h"
#include "support/m15_writer.h"
#include "support/mdl_writer.h"
#include "support/mmd_writer.h"
#include "support/mod_fixture.h"
#include "support/okt_writer.h"
#include "support/pc_module_builders.h"
#include "support/pt3_writer.h"
#include "support/ptm_writer.h"
#include "support/s3m_builder.h"
#include "support/sfx_writer.h"
#include "support/startrekker_fixture.h"
#include "support/stim_fixture.h"
#include "support/xm_fixture.h"

namespace trv::test {

namespace {

// Four cycles of 16 bytes, 64 bytes in all; the loop points in the fixtures below are chosen to
// fit that length.
Bytes smallWave() { return squareWave(16, 4); }

}  // namespace

// Damage fixtures: small files that use each part of their format.

Bytes oktFixture() {
    // Designated initializers, here and in the other specs, must follow the order in which the
    // struct declares its members, or the code does not compile.
    test::OktSpec spec;
    // A 1 makes a position play a pair of channels, so this layout gives 0 and 1, 2, 3 and 4, 5:
    // six channels. The second cell below sits on the last of them.
    spec.channelLayout = {1, 0, 1, 0};
    spec.patternRows = {16, 8};
    spec.orders = {0, 1};
    // The middle entry has no data, which leaves an empty slot between two filled ones. Cells
    // count samples from 0, so sample 2 is "plain".
    spec.samples = {{.name = "loop", .data = smallWave(), .loopStart = 4, .loopLength = 16, .mode = 0}, {.name = "none"},
                    {.name = "plain", .data = smallWave(), .mode = 1}};
    spec.cells = {{.row = 0, .channel = 0, .note = 13, .sample = 0, .effect = 31, .param = 0x48},
                  {.pattern = 1, .row = 3, .channel = 5, .note = 20, .sample = 2, .effect = 10, .param = 0x37}};
    return test::buildOkt(spec);
}

// Both layouts carry the same song. With one cell in each pattern, a packed pattern's size word is
// 68, while a plain one takes 64 rows * 4 channels * 4 bytes = 1024.
Bytes digiFixture(bool packed) {
    test::DigiSpec spec;
    spec.packed = packed;
    spec.patterns = 2;
    spec.orders = {0, 1};
    // The loop runs from byte 8 to byte 40, so data remains on both sides of it.
    spec.samples = {{.name = "loop", .data = smallWave(), .loopStart = 8, .loopLength = 32}, {.name = "plain", .data = smallWave()}};
    spec.cells = {{.row = 0, .channel = 0, .period = 428, .instrument = 1, .effect = 0xA, .param = 0x04},
                  {.pattern = 1, .row = 5, .channel = 3, .period = 320, .instrument = 2, .effect = 0xE, .param = 0x41}};
    return test::buildDigi(spec);
}

Bytes emodFixture() {
    test::EmodSpec spec;
    // Number and position differ on purpose of the layout: entry 0 is pattern number 1 with 16
    // rows (256 bytes in PATT), and entry 1 is number 0 with 32 rows (512 bytes). The cells below
    // name the entry, not the number.
    spec.directory = {{1, 16}, {0, 32}};
    spec.orders = {0, 1};
    // Start and length are in words: 4 + 16 = 20 words, or 40 of the 64 bytes.
    spec.samples = {{.name = "loop", .data = smallWave(), .looped = true, .loopStartWords = 4, .loopLengthWords = 16}, {.name = "plain", .data = smallWave()}};
    spec.cells = {{.entry = 0, .row = 0, .channel = 0, .instrument = 1, .note = 12, .effect = 0x3, .param = 0x10},
                  {.entry = 1, .row = 3, .channel = 2, .instrument = 2, .note = 20, .effect = 0xA, .param = 0x20}};
    return test::buildEmod(spec);
}

// The slot count is passed on to the builder while the song stays the same, so both samples must
// fit in the slots asked for.
Bytes sfxFixture(int slots) {
    test::SfxSpec spec;
    spec.sampleSlots = slots;
    spec.orders = {0, 1};
    spec.samples = {{.name = "loop", .data = smallWave(), .loopStart = 8, .loopLengthWords = 16}, {.name = "plain", .data = smallWave()}};
    spec.cells = {{.row = 0, .channel = 0, .period = 428, .instrument = 1, .effect = 2, .param = 0x03},
                  {.pattern = 1, .row = 3, .channel = 2, .period = 320, .instrument = 2, .effect = 5, .param = 0x02}};
    return test::buildSfx(spec);
}

Bytes startrekkerFixture(const std::string& mark) {
    test::StartrekkerFixture f;
    f.mark = mark;
    // Only the last character decides: a mark ending in 8 means eight channels, anything else
    // four. The mark must not be empty, since back() on an empty string is undefined.
    const int channels = mark.back() == '8' ? 8 : 4;
    // The song length and the order list are set separately and have to agree; both say two
    // positions here.
    f.base.songLength = 2;
    f.orders = {0, 1};
    f.base.sample(0, smallWave(), "loop");
    // Comes after sample(), which fills in the instrument. The loop covers words 4 to 28 of the 32
    // in the wave.
    f.base.instruments[0].loopStartWords = 4;
    f.base.instruments[0].loopLengthWords = 24;
    // Round brackets matter: Bytes(20, 0x30) is twenty bytes of 0x30, while braces would make a
    // vector of just two bytes.
    f.base.sample(1, Bytes(20, 0x30), "plain");
    f.set(0, 0, 1, test::ModCell{428, 1, 0xA, 0x02});
    // Two below the channel count gives channel 2 of four or channel 6 of eight. The latter lies
    // in the second half of the row, which FLT8 files store as a separate four-channel pattern.
    f.set(1, 3, channels - 2, test::ModCell{214, 2, 0x4, 0x37});
    return f.build();
}

Bytes fnkFixture() {
    test::FnkSpec spec;
    spec.orders = {0, 1};
    // The other entries keep the default of 63. The second pattern's cell is on row 3, before this
    // break, so it is still played.
    spec.breakRows[1] = 20;
    spec.instruments = {{.name = "loop", .data = smallWave(), .loopStart = 8, .volume = 200},
                        {.name = "plain", .data = Bytes(20, 0x30), .volume = 90}};
    // Instruments count from 0 in this format, so instrument 1 is "plain", which has no loop
    // because its loopStart stays at -1.
    spec.cells = {{.row = 0, .channel = 0, .note = 24, .instrument = 0},
                  {.pattern = 1, .row = 3, .channel = 3, .note = 36, .instrument = 1}};
    return test::buildFnk(spec);
}

Bytes stimFixture() {
    test::StimSpec spec;
    spec.patterns = 2;
    spec.orders = {0, 1};
    // The second sample is empty. Cells count from 1, so instrument 3 is the twenty-byte sample
    // after the gap.
    spec.samples = {{.data = smallWave(), .loopStartWords = 4, .loopLengthWords = 24}, {.data = {}}, {.data = Bytes(20, 0x30)}};
    spec.cells = {{.row = 0, .channel = 0, .note = 14, .instrument = 1, .command = 0xA, .param = 0x02},
                  {.pattern = 1, .row = 3, .channel = 2, .note = 26, .instrument = 3, .command = 0x4, .param = 0x37}};
    return test::buildStim(spec);
}

Bytes stmFixture() {
    test::StmSpec spec;
    spec.patterns = 2;
    spec.orders = {0, 1};
    spec.samples = {{.name = "loop", .data = smallWave(), .loopStart = 8, .loopEnd = 64}, {.name = "plain", .data = smallWave()}};
    // The note byte holds the octave in its high nibble and the semitone in its low one: 0x42 is
    // octave 4, semitone 2.
    spec.cells = {{.row = 0, .channel = 0, .note = 0x30, .instrument = 1, .volume = 40, .command = 10, .param = 0x37},
                  {.pattern = 1, .row = 3, .channel = 2, .note = 0x42, .instrument = 2, .command = 8, .param = 0x44}};
    return test::buildStm(spec);
}

Bytes stxFixture() {
    test::StxSpec spec;
    spec.patterns = 2;
    spec.orders = {0, 1};
    spec.samples = {{.name = "loop", .data = smallWave(), .loopStart = 8, .loopEnd = 64}, {.name = "plain", .data = smallWave()}};
    // The second cell has an effect but no instrument, and its note is 0xFE, a special value in
    // place of an octave and semitone.
    spec.cells = {{.row = 0, .channel = 0, .note = 0x30, .instrument = 1, .volume = 40, .command = 10, .param = 0x37},
                  {.pattern = 1, .row = 3, .channel = 2, .note = 0xFE, .command = 4, .param = 0x0F}};
    return test::buildStx(spec);
}

Bytes mtmFixture() {
    test::MtmSpec spec;
    spec.orders = {0, 1};
    // Each pattern lists the track played by each channel, and track 0 is the empty one. Tracks
    // can be shared: the cell on track 2 is heard on channel 1 of the first pattern and on channel
    // 2 of the second.
    spec.patterns = {{1, 2, 3, 4}, {4, 0, 2, 1}};
    spec.samples = {{.name = "loop", .data = smallWave(), .loopStart = 8, .loopEnd = 64}, {.name = "plain", .data = smallWave()}};
    // The first byte keeps the pitch in its top six bits; the second holds the instrument's low
    // nibble and the effect. So 40 << 2, 0x24, 0x22 is pitch 40, instrument 2, effect 4 with param
    // 0x22.
    spec.cells = {{.track = 1, .row = 0, .b0 = 36 << 2, .b1 = 0x10, .b2 = 0}, {.track = 2, .row = 5, .b0 = 40 << 2, .b1 = 0x24, .b2 = 0x22}};
    return test::buildMtm(spec);
}

Bytes fixture669() {
    test::Spec669 spec;
    spec.patterns = 2;
    spec.orders = {0, 1};
    // Speeds and break rows are lists with one entry per pattern: the first runs at speed 3 up to
    // row 20, the second at speed 5 through row 63.
    spec.speeds = {3, 5};
    spec.breakRows = {20, 63};
    spec.samples = {{.fileName = "loop", .data = smallWave(), .loopStart = 0, .loopEnd = 64}, {.fileName = "plain", .data = smallWave()}};
    // In the first cell, 36 << 2 is the note and 0x0A is instrument 0 at volume 10, as instruments
    // count from 0.
    spec.cells = {{.row = 0, .channel = 0, .b0 = 36 << 2, .b1 = 0x0A, .b2 = 0x42}, {.pattern = 1, .row = 2, .channel = 5, .b0 = 0x91, .b1 = 0x15, .b2 = 0x21}};
    return test::build669(spec);
}

Bytes farFixture() {
    test::FarSpec spec;
    // Pattern 1 has zero rows and the orders pass over it, so pattern 2's cells check that an
    // absent pattern does not shift the later ones.
    spec.orders = {0, 2};
    spec.patternRows = {8, 0, 4};
    // Slots are given explicitly and slot 1 stays free. The cell with instrument 2 therefore means
    // slot 2, not the second list entry.
    spec.samples = {{.slot = 0, .name = "loop", .data = smallWave(), .loopEnd = 64, .loop = true}, {.slot = 2, .name = "plain", .data = smallWave()}};
    spec.cells = {{.row = 0, .channel = 0, .note = 25, .instrument = 0, .volume = 0xF8, .effect = 0x53},
                  {.pattern = 2, .row = 1, .channel = 9, .note = 30, .instrument = 2, .effect = 0x62}};
    return test::buildFar(spec);
}

Bytes ultFixture() {
    test::UltSpec spec;
    spec.orders = {0, 1};
    spec.patterns = 2;
    spec.pans = {1, 14, 7, 3};
    // Flags 12 is 8 for the loop plus 4 for 16-bit data. The 64 bytes then make 32 sample frames,
    // and a loop end of 30 falls inside them.
    spec.samples = {{.name = "loop", .data = smallWave(), .loopStart = 8, .loopEnd = 30, .flags = 12}, {.name = "plain", .data = smallWave()}};
    // Each event packs two effects, the high nibble going with param1 and the low with param2:
    // 0x3C is effect 3 with 8 and effect C with 40. The event that has only a repeat count is a
    // run of empty rows.
    spec.channelEvents = {{{.note = 37, .sample = 1, .effects = 0x3C, .param2 = 40, .param1 = 8}, {.repeat = 5}, {.note = 40, .sample = 2, .effects = 0xB9, .param2 = 1, .param1 = 7}}};
    return test::buildUlt(spec);
}

namespace {

// Builds one IT song for several format versions. It fills both the old and the new instrument
// envelopes, as files below version 0x200 use the old layout, and picks the sample compression by
// version.
ItSpec richIt(int compatibleWith) {
    ItSpec spec;
    spec.compatibleWith = compatibleWith;
    // 0x0D is stereo (1), instrument mode (4) and linear slides (8). Without instrument mode the
    // keyboard table below would have no effect.
    spec.flags = 0x0D;
    spec.special = 1;
    spec.message = "msg\r";
    test::ItInstrumentSpec in;
    // Most keys play sample 1 at their own pitch. Keys 70 and 71 go to samples 2 and 3, so the
    // pattern's notes 70 and 71 are what reach the two compressed samples.
    in.keyboard = test::ItInstrumentSpec::identityKeyboard(1);
    in.keyboard[70] = {70, 2};
    in.keyboard[71] = {71, 3};
    in.newNoteAction = 2;
    in.duplicateCheckType = 1;
    in.duplicateCheckAction = 2;
    in.fadeout = 64;
    in.filterCutoff = 0x80 | 40;
    // Flag 1 turns the envelope on, 2 its loop and 4 its sustain loop. Points are {value, tick},
    // and the loop bounds are point indices: the loop covers points 0 to 1, the sustain loop 1 to
    // 2.
    in.envelopes[0] = {.flags = 1 | 2 | 4, .points = {{64, 0}, {32, 3}, {0, 6}}, .loopStart = 0, .loopEnd = 1,
                       .sustainStart = 1, .sustainEnd = 2};
    in.envelopes[1] = {.flags = 1, .points = {{-32, 0}, {32, 4}}};
    in.envelopes[2] = {.flags = 1 | 0x80, .points = {{0, 0}, {-20, 5}}};
    in.oldFlags = 1 | 2;
    // Old points are the other way round, {tick, value}: value 64 at tick 0, then 10 at tick 4.
    in.oldPoints = {{0, 64}, {4, 10}};
    spec.instruments = {in};
    std::vector<std::uint32_t> wave;
    // Climbs by 37 and wraps at 251: i = 6 gives 222 and i = 7 gives 8. The values fit in 8 bits,
    // so one wave serves both encoders.
    for (int i = 0; i < 100; ++i) wave.push_back(static_cast<std::uint32_t>(i * 37 % 251));
    ItSampleSpec plain;
    plain.data.assign(64, 0x30);
    plain.flags = 1 | 0x10;
    plain.loopEnd = 64;
    ItSampleSpec packed8;
    // Present (1), compressed (8), looped (0x10) and ping-pong (0x40).
    packed8.flags = 1 | 8 | 0x40 | 0x10;
    // Has to be set by hand, because the compressed data's size says nothing about the number of
    // samples.
    packed8.length = 100;
    packed8.loopEnd = 100;
    // The second field selects the 2.15 variant of the compression, used only for version 0x215.
    packed8.data = test::packBlocks(test::encodeItSample({false, compatibleWith == 0x215}, wave, nullptr));
    ItSampleSpec packed16 = packed8;
    // The copy keeps length and loop, which are counted in samples and so stay at 100 for 16-bit
    // data. Only the width flag and the packed bytes change.
    packed16.flags |= 2;
    packed16.data = test::packBlocks(test::encodeItSample({true, compatibleWith == 0x215}, wave, nullptr));
    spec.samples = {plain, packed8, packed16};
    // 0xFE is skipped during play and 0xFF ends the song.
    spec.orders = {0, 0xFE, 1, 0xFF};
    // Volume bytes above 64 are commands of their own: 100 slides the volume down, 130 sets the
    // pan and 195 is a tone portamento. Notes 0xFF and 0xFE are note off and note cut.
    spec.patterns = {
        ItPatternSpec{.rows = 8,
                      .cells = {{.row = 0, .channel = 0, .note = 60, .instrument = 1, .volume = 100, .command = 26, .param = 0x30},
                                {.row = 1, .channel = 1, .note = 70, .instrument = 1, .volume = 130, .command = 10, .param = 0x37},
                                {.row = 2, .channel = 0, .note = 71, .instrument = 1, .volume = 195, .command = 19, .param = 0x71},
                                {.row = 3, .channel = 0, .note = 0xFF},
                                {.row = 4, .channel = 3, .note = 60, .instrument = 1, .command = 4, .param = 0x0F},
                                {.row = 6, .channel = 0, .note = 0xFE}}},
        ItPatternSpec{.rows = 4, .cells = {{.row = 0, .channel = 2, .note = 61, .instrument = 1, .command = 1, .param = 3}}}};
    return spec;
}

}  // namespace

// Sampled, 16-bit and AdLib instruments, a pan table, a skip marker in
// the orders.
Bytes s3mFixture() {
    S3mSpec spec;
    spec.panTable = true;
    // In a pan table entry, 0x20 marks the value as valid and the low nibble is the position, here
    // 12 of 15.
    spec.pans[1] = 0x2C;
    S3mInstrument sample;
    sample.data.assign(96, 0x30);
    sample.flags = 1;
    sample.loopEnd = 96;
    S3mInstrument wide = sample;
    wide.flags = 1 | 4;
    S3mInstrument adlib;
    // Type 2 is an AdLib melody voice: it is described by its twelve register bytes and has no
    // sample data.
    adlib.type = 2;
    adlib.registers = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    spec.instruments = {sample, wide, adlib};
    spec.orders = {0, 1, 0xFE, 0};
    // Commands are letters counted from A = 1, so 10 is J, 19 with 0x8C is S8C (set pan) and 20 is
    // T. The three instruments each get a note of their own.
    spec.patterns = {S3mPattern{{{.row = 0, .channel = 0, .note = 0x40, .instrument = 1, .volume = 40, .command = 10, .param = 0x37},
                                 {.row = 1, .channel = 1, .note = 0x52, .instrument = 2, .command = 19, .param = 0x8C},
                                 {.row = 2, .channel = 2, .note = 0x30, .instrument = 3, .command = 20, .param = 0x20},
                                 {.row = 5, .channel = 0, .note = 0xFE}}},
                     S3mPattern{{{.row = 0, .channel = 3, .note = 0x41, .instrument = 1, .command = 1, .param = 0x21}}}};
    return buildS3m(spec);
}

Bytes itFixture(int compatibleWith) { return buildIt(richIt(compatibleWith)); }

// The single note sits in the last channel, so a reader that takes the mark for fewer channels
// would miss or misplace it. C20 sets its volume to 32.
Bytes modFixture(const std::string& mark, int channels) {
    ModFixture f;
    f.signature = mark;
    f.channels = channels;
    f.sample(0, Bytes(64, 0x10));
    f.set(0, 0, channels - 1, ModCell{428, 1, 0xC, 0x20});
    return f.build();
}

// Held-note songs: one looped square wave of kHeldWavePeriod bytes a cycle,
// one note held from the first tick to the last.

namespace {
// Several songs below write their loop length as a plain number, 512 bytes or 256 words. That
// equals 16 cycles only at 32 bytes a cycle, so those numbers must change along with this
// constant.
constexpr int kWavePeriod = kHeldWavePeriod;
}  // namespace

namespace {

// sample() has to come first, as it sets the lengthWords that the loop then copies to cover the
// whole wave.
void addLoopedWave(ModFixture& f) {
    f.sample(0, squareWave(kWavePeriod, 16));
    f.instruments[0].loopLengthWords = f.instruments[0].lengthWords;
}

}  // namespace

// Speed 2 makes the 64 rows last 128 ticks, or 2.56 seconds at tempo 125, where a tick is 20 ms.
Bytes fourChannelStartrekker() {
    StartrekkerFixture f;
    f.mark = "FLT4";
    addLoopedWave(f.base);
    f.set(0, 0, 2, ModCell{428, 1, 0xF, 0x02});   // key 48, speed 2
    return f.build();
}

// The first pattern stops after row 15, so 16 rows are played. The note is on channel 3, the last
// one that the digits "04" allow.
Bytes funktrackerSong() {
    FnkSpec spec;
    spec.channelDigits = "04";
    spec.tempoByte = 0x10;          // tempo 133
    spec.breakRows[0] = 15;
    spec.instruments = {{.name = "wave", .data = squareWave(kWavePeriod, 16), .loopStart = 0, .volume = 255}};
    spec.cells = {{.row = 0, .channel = 3, .note = 24, .instrument = 0}};   // key 48
    return buildFnk(spec);
}

Bytes slamtiltSong() {
    StimSpec spec;
    // The loop length is in words, hence the division by 2, and follows the wave constant.
    spec.samples = {{.data = squareWave(kWavePeriod, 16), .loopStartWords = 0, .loopLengthWords = 16 * kWavePeriod / 2}};
    spec.cells = {{.row = 0, .channel = 1, .note = 14, .instrument = 1, .command = 0xF, .param = 2}};   // key 48, speed 2
    return buildStim(spec);
}

Bytes oktSong() {
    OktSpec spec;
    spec.channelLayout = {1, 0, 0, 1};   // the first and last positions play pairs: channels 0, 1 and 4, 5
    spec.speed = 3;
    // 32 rows at speed 3 make 96 ticks.
    spec.patternRows = {32};
    // 7-bit data: the loader doubles it.
    spec.samples = {{.name = "wave", .data = squareWave(kWavePeriod, 16, 60), .loopStart = 0, .loopLength = 256, .mode = 0}};
    // Channel 5 is the second half of the last pair, so the note is found only if the layout is
    // expanded correctly.
    spec.cells = {{.row = 0, .channel = 5, .note = 13, .sample = 0}};
    return buildOkt(spec);
}

Bytes digiSong() {
    DigiSpec spec;
    // The one cell is on channel 2, which gives row 0 the mask 0x20 and leaves the other 63 masks
    // at zero.
    spec.packed = true;
    spec.samples = {{.name = "wave", .data = squareWave(kWavePeriod, 16), .loopStart = 0, .loopLength = 512}};
    // C-4 with F02: speed 2.
    spec.cells = {{.row = 0, .channel = 2, .period = 428, .instrument = 1, .effect = 0xF, .param = 2}};
    return buildDigi(spec);
}

Bytes emodSong() {
    EmodSpec spec;
    spec.tempo = 150;
    // 32 rows at speed 3 are 96 ticks; at tempo 150 a tick lasts 1/60 second, which makes 1.6
    // seconds.
    spec.directory = {{0, 32}};
    spec.samples = {{.name = "wave", .data = squareWave(kWavePeriod, 16), .looped = true, .loopStartWords = 0, .loopLengthWords = 256}};
    // Note index 12 (C-4) with F03: speed 3.
    spec.cells = {{.row = 0, .channel = 1, .instrument = 1, .note = 12, .effect = 0xF, .param = 3}};
    return buildEmod(spec);
}

// The tempo comes from the header alone, since the only cell has no effect.
Bytes sfxSong() {
    SfxSpec spec;
    spec.timerDelay = 20000;   // tempo 88
    spec.samples = {{.name = "wave", .data = squareWave(kWavePeriod, 16), .loopStart = 0, .loopLengthWords = 256}};
    spec.cells = {{.row = 0, .channel = 0, .period = 428, .instrument = 1}};
    return buildSfx(spec);
}

Bytes imfSong() {
    ImfSpec spec;
    spec.speed = 2;
    spec.tempo = 125;
    spec.channels = {ImfChannel{.pan = 128}};
    // C-5 (key 60) on instrument 1, held for the whole pattern.
    spec.patterns = {ImfPattern{.rows = 64, .cells = {{.row = 0, .channel = 0, .note = 0x50, .instrument = 1}}}};
    // The data is assigned before loopEnd, which is taken from its size; flag 1 then turns that
    // loop on.
    ImfSample s;
    s.data = squareWave(kWavePeriod, 16);
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    s.flags = 1;
    s.volume = 64;
    ImfInstrument ins;
    ins.name = "square";
    ins.samples = {s};
    spec.instruments = {ins};
    return buildImf(spec);
}

// The parts are linked by number, not by position: the pattern's channel plays track 1, the track
// names instrument 3, and that instrument uses sample 5. Changing one number means changing its
// partner, or the note has nothing to play.
Bytes mdlSong() {
    MdlSpec spec;
    spec.speed = 2;
    spec.tempo = 125;
    spec.channelSettings = {0x40};
    spec.patterns = {MdlPattern{.lastRow = 63, .tracks = {1}}};
    // Track 1 is the first entry of spec.tracks, as 0 stands for an empty track. Note 61 is
    // counted from 1 and so is key 60.
    MdlTrackCode t;
    t.data({.note = 61, .instrument = 3});
    spec.tracks = {t};
    spec.instruments = {MdlInstrument{.number = 3, .name = "square", .samples = {{.sampleNumber = 5, .volume = 255}}}};
    MdlSample s{.number = 5, .name = "square", .rate = 8363, .data = squareWave(kWavePeriod, 16), .flags = 0x04};
    s.loopLength = static_cast<std::uint32_t>(s.data.size());
    spec.samples = {s};
    return buildMdl(spec);
}

namespace {

// The wave that the STM and STX songs share; both take the default of full volume, 64.
StmSample stmWave(int volume = 64) {
    StmSample s;
    s.data = squareWave(kWavePeriod, 16);
    s.loopStart = 0;
    s.loopEnd = static_cast<int>(s.data.size());
    s.volume = volume;
    return s;
}

}  // namespace

Bytes stmSong() {
    StmSpec spec;
    // The speed is the high nibble, so 0x20 is 2 and not 32.
    spec.tempo = 0x20;   // speed 2
    spec.samples = {stmWave()};
    spec.cells = {{.row = 0, .channel = 0, .note = 0x30, .instrument = 1, .volume = 64}};
    return buildStm(spec);
}

Bytes stxSong() {
    StxSpec spec;
    spec.tempo = 0x20;
    spec.samples = {stmWave()};
    spec.cells = {{.row = 0, .channel = 0, .note = 0x30, .instrument = 1, .volume = 64}};
    return buildStx(spec);
}

Bytes mtmSong() {
    MtmSpec spec;
    MtmSample s;
    s.data = squareWave(kWavePeriod, 16);
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    spec.samples = {s};
    // Key 60, instrument 1, F02 (speed 2).
    spec.cells = {{.track = 1, .row = 0, .b0 = 36 << 2, .b1 = 0x1F, .b2 = 0x02}};
    return buildMtm(spec);
}

Bytes song669() {
    Spec669 spec;
    Sample669 s;
    s.data = squareWave(kWavePeriod, 16);
    s.loopStart = 0;
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    spec.samples = {s};
    // Speed 4 and a break at row 15 give 16 rows of 4 ticks, 64 in all.
    spec.speeds = {4};
    spec.breakRows = {15};
    // Key 60, instrument 1, volume 15 (60).
    spec.cells = {{.row = 0, .channel = 0, .b0 = 36 << 2, .b1 = 0x0F, .b2 = 0xFF}};
    return build669(spec);
}

Bytes farSong() {
    FarSpec spec;
    spec.defaultTempo = 4;   // 480 / 4: tempo 120
    spec.patternRows = {16};
    FarSample s;
    s.data = squareWave(kWavePeriod, 16);
    // The loop needs both the flag and an end; the start stays at its default.
    s.loop = true;
    s.loopEnd = static_cast<int>(s.data.size());
    spec.samples = {s};
    spec.cells = {{.row = 0, .channel = 0, .note = 25, .instrument = 0, .volume = 0xFF}};
    return buildFar(spec);
}

Bytes ultSong() {
    UltSpec spec;
    UltSample s;
    s.data = squareWave(kWavePeriod, 16);
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    // 8 is the loop alone; without bit 4 the data is read as 8-bit.
    s.flags = 8;
    s.volume = 255;
    spec.samples = {s};
    // Key 60, sample 1, first effect F (speed 2).
    spec.channelEvents = {{{.note = 37, .sample = 1, .effects = 0xF0, .param2 = 0, .param1 = 2}}};
    return buildUlt(spec);
}

Bytes ptmSong() {
    PtmSpec spec;
    PtmSample s;
    s.type = 1 | 4;   // looped
    s.data = squareWave(kWavePeriod, 16);
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    spec.samples = {s};
    // Key 48 (C-4 at the sample's middle-C rate), F02 (speed 2), volume 64.
    spec.cells = {{.row = 0, .channel = 0, .note = 49, .instrument = 1, .command = 0x0F, .param = 2, .volume = 64}};
    return buildPtm(spec);
}

namespace {

// Period 428 (key 48) with Fxx speed 2 on a looped square wave.
template <typename Fixture>
void holdSquareWave(Fixture& f) {
    f.sample(0, squareWave(kWavePeriod, 16), "wave");
    f.set(0, 0, 0, {428, 1, 0xF, 0x02});
}

}  // namespace

Bytes m15Song() {
    M15Fixture f;
    holdSquareWave(f);
    f.instruments[0].loopLengthWords = f.instruments[0].lengthWords;
    return f.build();
}

Bytes pt3Song() {
    ModFixture f;
    holdSquareWave(f);
    f.instruments[0].loopLengthWords = f.instruments[0].lengthWords;
    // A PT3 file is a set of chunks around an ordinary module, so the body is the complete MOD
    // built above.
    return buildPt3({.chunks = {pt3Version("PT3.00"), pt3Info("iff", {1, 1, 97}, {0, 0, 0}, {0, 0, 3}), pt3Body(f.build())}});
}

Bytes modSong() {
    ModFixture f;
    holdSquareWave(f);
    f.instruments[0].loopLengthWords = f.instruments[0].lengthWords;
    return f.build();
}

namespace {

// Aley Keptr stores no effects: the song plays at the speed its header
// gives, and its sample lies in a file of its own.
ModFixture almSongSource() {
    ModFixture f;
    f.title.clear();
    f.sample(0, squareWave(kWavePeriod, 16));
    f.set(0, 0, 0, {428, 1, 0, 0});
    f.instruments[0].loopLengthWords = f.instruments[0].lengthWords;
    return f;
}

}  // namespace

CompanionFiles almSongSamples(const std::string& songFile) {
    // "song.alm" gives "song". With no dot, rfind returns npos and the whole name is kept.
    const std::string stem = songFile.substr(0, songFile.rfind('.'));
    const auto files = almSampleFiles(parseMod(almSongSource().build()));
    CompanionFiles out;
    // Files are numbered by slot from 1, and empty slots are passed over without closing the gap:
    // slot 0 becomes "song.1" and slot 2 would be "song.3".
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!files[i].empty()) out.emplace_back(stem + "." + std::to_string(i + 1), files[i]);
    return out;
}

Bytes packedSong(const PackerMember& m) {
    ModFixture f;
    f.title.clear();
    // Wrapped in string_view to compare the text rather than a pointer.
    if (std::string_view(m.id) == "KSM") {
        // Kefrens Sound Machine stores no loops: the wave lasts the song.
        f.sample(0, squareWave(kWavePeriod, 700));
        f.set(0, 0, 0, {428, 1, 0xF, 0x02});
    } else if (std::string_view(m.id) == "ALM") {
        // The speed, 6, is passed to the packer because no cell can carry it.
        return packAlm(parseMod(almSongSource().build()), 6);
    } else {
        holdSquareWave(f);
        // Removes the name that holdSquareWave gave the sample.
        f.instruments[0].name.clear();
        f.instruments[0].loopLengthWords = f.instruments[0].lengthWords;
    }
    // The packer takes a parsed module, so the bytes just built are read back in first.
    return m.pack(parseMod(f.build()));
}

Bytes xmSong() {
    XmModule m;
    m.speed = 2;
    XmPattern p;
    // Notes count from 1, so 49 is key 48. The channel count is passed in because the pattern
    // needs it to find a cell's place in a row.
    p.set(0, 0, m.channels, XmCell{.note = 49, .instrument = 1});   // C-4
    m.patterns = {p};
    XmInstrument in;
    in.name = "wave";
    XmSample s;
    s.pcm = squareWave(kWavePeriod, 16);
    s.loopType = 1;
    s.loopLength = static_cast<std::uint32_t>(s.pcm.size());
    in.samples = {s};
    m.instruments = {in};
    return buildXm(m);
}

Bytes s3mSong() {
    S3mSpec spec;
    spec.speed = 2;
    S3mInstrument in;
    in.name = "wave";
    in.data = squareWave(kWavePeriod, 16);
    // Flag 1 is the loop; without it loopEnd would be ignored and the note would stop early.
    in.flags = 1;
    in.loopEnd = static_cast<std::uint32_t>(in.data.size());
    spec.instruments = {in};
    // C-4, which plays at the sample's rate.
    spec.patterns = {S3mPattern{{{.row = 0, .channel = 0, .note = 0x40, .instrument = 1}}}};
    return buildS3m(spec);
}

Bytes itSong() {
    ItSpec spec;
    spec.speed = 2;
    ItSampleSpec s;
    s.data = squareWave(kWavePeriod, 16);
    // Sample present (1) and looped (0x10). The song has no instruments, so the cell's instrument
    // number picks the sample directly.
    s.flags = 1 | 0x10;
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    spec.samples = {s};
    // C-5, which plays at the sample's rate.
    spec.patterns = {ItPatternSpec{.rows = 64, .cells = {{.row = 0, .channel = 0, .note = 60, .instrument = 1}}}};
    return buildIt(spec);
}

Bytes mmdSong() {
    MmdSpec spec;
    // The low bits hold the lines per beat minus one, so 3 means 4.
    spec.flags2 = 0x20 | 3;   // BPM mode, beats of 4 lines: tempo 125
    spec.tempo = 125;
    spec.ticksPerLine = 2;
    MmdInstrument in;
    in.data = squareWave(kWavePeriod, 16);
    // Bytes are halved into words, and the loop then spans the whole wave.
    in.loopLengthWords = static_cast<int>(in.data.size() / 2);
    spec.instruments = {in};
    spec.cells = {{.block = 0, .row = 0, .track = 0, .note = 13, .instrument = 1}};
    return buildMmd(spec);
}

}  // namespace trv::test
