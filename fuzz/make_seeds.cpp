// Writes seed inputs for the fuzz targets, built with the same fixture
// builders the tests use: make_seeds DIR writes DIR/<target>/<name> files.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/amiga_packers.h"
#include "support/demo_module.h"
#include "support/fnk_fixture.h"
#include "support/digi_writer.h"
#include "support/effect_tours.h"
#include "support/emod_writer.h"
#include "support/it_builder.h"
#include "support/listening_songs.h"
#include "support/imf_writer.h"
#include "support/it_sample_encoder.h"
#include "support/mmd_writer.h"
#include "support/mdl_writer.h"
#include "support/m15_writer.h"
#include "support/mod_fixture.h"
#include "support/okt_writer.h"
#include "support/pc_module_builders.h"
#include "support/pt3_writer.h"
#include "support/ptm_writer.h"
#include "support/s3m_builder.h"
#include "support/startrekker_fixture.h"
#include "support/stim_fixture.h"
#include "support/sfx_writer.h"
#include "support/xm_fixture.h"
#if __has_include("depack/encoders.h")
#include "depack/encoders.h"
// Set only when the encoder header can be found; it switches both packerSeeds and the call to it
// in main, so a build without that header still writes the rest of the seeds.
#define TRV_SEED_PACKERS 1
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Puts each seed at root/target/name and counts the writes. One instance is created in main and
// passed by reference through the seed functions, so the total covers the whole run. Names have to
// be unique within a target, because a second write under the same name replaces the first file
// and is still counted.
class SeedWriter {
public:
    explicit SeedWriter(fs::path root) : root_(std::move(root)) {}
    void write(const std::string& target, const std::string& name, const Bytes& bytes) {
        const fs::path dir = root_ / target;
        // Does nothing when the directory is already there, so it can run for each seed; a real
        // failure throws and ends the run.
        fs::create_directories(dir);
        // Binary mode keeps newline translation away from the bytes, and trunc drops the contents
        // left by an earlier run, so a shorter seed does not keep an old tail.
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ++count_;
    }
    // Fixture modules for the load target, numbered: fixture-0.EXT, ...
    void writeFixtures(const std::string& extension, const std::vector<Bytes>& files) {
        // Numbering starts at 0 in each call, so an extension may be used by one call only; a
        // second call with ".ult" would overwrite fixture-0.ult. That is why variants written
        // separately get names such as ".v2.ult". The extension is for the reader of the
        // directory: FuzzEnv::load receives only bytes and a size.
        for (std::size_t i = 0; i < files.size(); ++i) write("load", "fixture-" + std::to_string(i) + extension, files[i]);
    }
    int count() const { return count_; }

private:
    fs::path root_;
    int count_ = 0;
};

// Streams for the IT sample target: a wave that needs every width, in all
// four variants, one of them longer than a block.
void itSampleSeeds(SeedWriter& out) {
    // The two low bits of variant mean the same as in the first byte the target reads: bit 0 for
    // 16-bit, bit 1 for IT 2.15. Variant 3 is therefore a 16-bit IT 2.15 stream, and the number
    // can go into the seed unchanged.
    for (int variant = 0; variant < 4; ++variant) {
        trv::test::ItCodec codec;
        codec.sixteenBit = variant & 1;
        codec.it215 = variant & 2;
        // 64 samples fit in one block; blockSamples() + 100 spills 100 samples into a second one,
        // so the decoder has to start a new block as well.
        for (std::size_t count : {std::size_t{64}, codec.blockSamples() + 100}) {
            std::vector<std::uint32_t> samples(count);
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < count; ++i) {
                // Steps of growing size, then a jump, so widths rise and fall.
                const std::uint32_t step = (i % 37) * (i % 5 == 0 ? 0x1F3u : 3u);
                // Samples 0 to 63 go down by the step, 64 to 127 go up, and so on in runs of 64.
                // At i = 35 the step is 35 * 0x1F3 = 17465, at i = 36 it is 36 * 3 = 108. The
                // arithmetic is unsigned so that going below zero wraps in a defined way.
                value += (i & 64) ? step : 0u - step;
                samples[i] = value;
            }
            // The callback chooses the width for each position; returning the minimal one offered
            // makes the encoder change width as the steps grow and shrink.
            const auto blocks = trv::test::encodeItSample(
                codec, samples, [](std::size_t, int minimal, int) { return minimal; });
            const Bytes stream = trv::test::packBlocks(blocks);
            // The size is in bytes, so 16-bit samples count twice. The target's header has room
            // for 17 bits, low byte first: 64 samples of variant 1 give 128 bytes and the header
            // 01 80 00 00. A size of 0x20000 or more would lose its top bits here.
            const std::size_t outSize = count * (codec.sixteenBit ? 2 : 1);
            Bytes seed{static_cast<std::uint8_t>(variant), static_cast<std::uint8_t>(outSize & 0xFF),
                       static_cast<std::uint8_t>((outSize >> 8) & 0xFF),
                       static_cast<std::uint8_t>((outSize >> 16) & 1)};
            seed.insert(seed.end(), stream.begin(), stream.end());
            out.write("it_samples", "enc-" + std::to_string(variant) + "-" + std::to_string(count), seed);
        }
    }
}

// Modules for the load and play targets: the demo song, and a 4- and an
// 8-channel MOD whose cells run through every effect with small and large
// parameters, so the player's effect code is reached from the start.
std::vector<Bytes> moduleSeeds() {
    // The demo song has to stay first, because main passes modules[0] to packerSeeds as the module
    // to pack.
    std::vector<Bytes> modules{trv::test::composeDemoModule()};
    for (const char* signature : {"M.K.", "8CHN"}) {
        trv::test::ModFixture mod;
        mod.signature = signature;
        mod.channels = signature[0] == '8' ? 8 : 4;
        mod.songLength = 2;
        mod.orders = {0, 1};
        Bytes wave(64);
        // The bytes climb from 0 to 252 in steps of 4. Read as signed MOD sample data that is 0 to
        // 124, then a drop to -128 and a climb to -4.
        for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<std::uint8_t>(i * 4);
        mod.sample(0, wave, "saw");
        // MOD loops are measured in words: start 8 and length 16 cover bytes 16 to 47 of the
        // 64-byte wave. Both numbers have to be kept within the sample when the wave is shortened.
        mod.instruments[0].loopStartWords = 8;
        mod.instruments[0].loopLengthWords = 16;
        mod.sample(1, Bytes(40, 0x40), "square");
        for (int effect = 0; effect < 16; ++effect) {
            for (int variant = 0; variant < 4; ++variant) {
                // Sixteen effects with four parameters each take exactly 64 rows, so the highest
                // index is 15 * 4 + 3 = 63 and the cells land in pattern 0. The division only
                // matters if more effects or parameters are added; songLength and orders would
                // then need checking too.
                const int row = (effect * 4 + variant) % 64;
                const int pattern = (effect * 4 + variant) / 64;
                const int params[] = {0x00, 0x01, 0x37, 0xFF};
                int param = params[variant];
                // The four parameters become 0, 1, 1 and 1, so a position jump (B) names one of
                // the two orders and a pattern break (D) goes to row 0 or 1.
                if (effect == 0xB || effect == 0xD) param &= 0x01;   // keep the song walking forward
                // Adding variant to the channel spreads the four versions of an effect over
                // neighbouring channels. Effect 5 with variant 2 goes to row 22 with period 348,
                // instrument 1 and parameter 0x37, on channel 3 in the 4-channel song and channel
                // 7 in the other.
                mod.set(pattern, row, (effect + variant) % mod.channels,
                        {428 - variant * 40, 1 + variant % 2, effect, param});
            }
        }
        modules.push_back(mod.build());
    }
    return modules;
}

// A short saw wave, as the tracker fixtures take it.
std::vector<std::int8_t> sawWave(std::size_t length) {
    std::vector<std::int8_t> wave(length);
    // The conversion wraps: i = 15 gives 120 and i = 16 gives -128, so one period lasts 32 samples
    // and a length of 64 holds two of them.
    for (std::size_t i = 0; i < length; ++i) wave[i] = static_cast<std::int8_t>(i * 8);
    return wave;
}

// Fast Tracker II modules in both layouts: two instruments with envelopes,
// auto-vibrato and 8- and 16-bit samples, cells that use the volume column
// and every effect letter.
std::vector<Bytes> xmSeeds() {
    using namespace trv::test;
    XmModule m;
    m.orders = {0, 1};
    for (int p = 0; p < 2; ++p) {
        XmPattern pattern;
        pattern.rows = 32;
        // 36 values stand for the effect digits 0 to 9 and the letters A to Z. The pattern has
        // only 32 rows, so e = 32 to 35 return to rows 0 to 3.
        for (int e = 0; e < 36; ++e) {
            // Position jump (B) and pattern break (D) are replaced by effect 0, which keeps
            // playback running through the rows in order.
            const auto effect = static_cast<std::uint8_t>(e == 0xB || e == 0xD ? 0 : e);
            // In the second pattern the cells with e = 0, 9, 18 and 27 hold 97, the XM key-off;
            // the other notes run from 37 to 72. The volume byte steps by 7 through the column's
            // command ranges up to 254 and wraps to 5 at e = 35. The parameter also keeps its low
            // byte only: e = 14 gives 266, stored as 10.
            pattern.set(e % 32, e % m.channels, m.channels,
                        {static_cast<std::uint8_t>(p == 1 && e % 9 == 0 ? 97 : 37 + e), static_cast<std::uint8_t>(1 + e % 2),
                         static_cast<std::uint8_t>(0x10 + e * 7), effect, static_cast<std::uint8_t>(e * 0x13)});
        }
        m.patterns.push_back(pattern);
    }
    XmInstrument lead;
    lead.name = "lead";
    XmSample saw = XmSample::pcm8(sawWave(64));
    saw.loopType = 1;
    saw.loopLength = 32;
    lead.samples = {saw};
    // The first number of each point is its tick and has to rise along the list; the second is the
    // level, here ending at 0. The vibrato and fadeout fields below belong to the instrument, so
    // they act on whichever of its samples is played.
    lead.volume = {{{0, 64}, {8, 32}, {20, 48}, {40, 0}}, 7, 1, 1, 2, {}};
    lead.pan = {{{0, 0}, {10, 64}}, 1, 0, 0, 0, {}};
    lead.vibratoType = 1;
    lead.vibratoSweep = 4;
    lead.vibratoDepth = 8;
    lead.vibratoRate = 16;
    lead.fadeout = 512;
    XmInstrument bass;
    bass.name = "bass";
    std::vector<std::int16_t> words(48);
    // From i = 33 on the value passes 32767 and wraps: 32000 is followed by -32536. This gives the
    // 16-bit sample a full-range jump between neighbours.
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::int16_t>(i * 1000);
    XmSample deep = XmSample::pcm16(words);
    deep.loopType = 2;
    deep.loopLength = 32;
    bass.samples = {deep, XmSample::pcm8(sawWave(16))};
    // Keys from 48 up play entry 1 of the sample list, the 8-bit saw, while the keys below keep
    // the map's initial value. One instrument thus covers both sample widths.
    for (std::size_t k = 48; k < bass.keyMap.size(); ++k) bass.keyMap[k] = 1;
    m.instruments = {lead, bass};
    std::vector<Bytes> files{buildXm(m)};
    // Only the version changes between the two builds, so the files carry the same song in
    // different layouts. The build with the initial version comes first, and main hands that one
    // to packerSeeds.
    m.version = 0x0103;
    files.push_back(buildXm(m));
    return files;
}

// Scream Tracker 3 modules: a sample and an AdLib instrument, every command
// letter with small and large parameters.
std::vector<Bytes> s3mSeeds() {
    using namespace trv::test;
    S3mSpec spec;
    // 0xFE is the S3M marker order, which holds no pattern and is stepped over; pattern 0 is
    // played again after it.
    spec.orders = {0, 1, 0xFE, 0};
    S3mInstrument sample;
    sample.name = "saw";
    // Flipping the top bit turns signed samples into the unsigned form used here: -128 becomes 0,
    // 0 becomes 128 and 120 becomes 248.
    for (std::int8_t v : sawWave(64)) sample.data.push_back(static_cast<std::uint8_t>(v) ^ 0x80);
    sample.flags = 1;
    sample.loopStart = 16;
    sample.loopEnd = 64;
    S3mInstrument adlib;
    adlib.type = 2;
    adlib.name = "organ";
    adlib.registers = {0x21, 0x21, 0x1A, 0x00, 0xF1, 0xF1, 0x22, 0x22, 0x00, 0x00, 0x0E, 0x00};
    spec.instruments = {sample, adlib};
    spec.channelSettings[4] = 16;   // an AdLib channel
    spec.patterns.clear();
    for (int p = 0; p < 2; ++p) {
        S3mPattern pattern;
        // c is the command letter, 1 for A up to 26 for Z, so the two skipped values are the order
        // jump B and the pattern break C.
        for (int c = 1; c <= 26; ++c) {
            if (c == 2 || c == 3) continue;   // keep the song walking forward
            // The note is an octave in the high half and a semitone in the low half; c % 12 keeps
            // the semitone below 12. c * 3 % 65 keeps the volume within 0 to 64. Letter E (5) in
            // pattern 0 gives row 10, channel 1, note 0x45, volume 15 and parameter 0x01.
            pattern.cells.push_back({(c * 2 + p) % 64, c % 4, 0x40 + c % 12, 1, c * 3 % 65, c, p == 0 ? 0x01 : 0xF7});
        }
        // The loop above uses channels 0 to 3 only, so this cell is the one that brings instrument
        // 2, the AdLib one, onto channel 4, which was set up for it.
        pattern.cells.push_back({5, 4, 0x42, 2, 40, 0, -1});
        spec.patterns.push_back(pattern);
    }
    return {buildS3m(spec)};
}

// Impulse Tracker modules: sample mode, and instrument mode with envelopes
// (one a filter envelope), new-note actions and an IT 2.15 compressed sample.
std::vector<Bytes> itSeeds() {
    using namespace trv::test;
    ItSpec spec;
    // 0xFE is a marker that is stepped over and 0xFF ends the song, so both special order values
    // are met.
    spec.orders = {0, 1, 0xFE, 0, 0xFF};
    ItSampleSpec plain;
    plain.name = "saw";
    for (std::int8_t v : sawWave(64)) plain.data.push_back(static_cast<std::uint8_t>(v));
    plain.flags = 1 | 0x10;
    plain.loopEnd = 64;
    ItCodec codec;
    codec.it215 = true;
    std::vector<std::uint32_t> values(200);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint32_t>(i * i);
    ItSampleSpec packed;
    packed.name = "packed";
    // The flag bits have to agree with the data: 1 says a sample is present, 8 that it is
    // compressed, 0x10 and 0x40 ask for a ping-pong loop. In convert, 1 means signed and 4 goes
    // with the IT 2.15 coding chosen by codec.it215. Changing the codec means changing these as
    // well.
    packed.flags = 1 | 8 | 0x40 | 0x10;
    packed.convert = 1 | 4;
    packed.data = packBlocks(encodeItSample(codec, values, [](std::size_t, int minimal, int) { return minimal; }));
    // The length counts unpacked samples. It has to be set by hand, since data holds the
    // compressed stream and its size says nothing about the 200 samples that come out.
    packed.length = static_cast<std::uint32_t>(values.size());
    packed.loopEnd = 200;
    spec.samples = {plain, packed};
    spec.patterns.clear();
    for (int p = 0; p < 2; ++p) {
        ItPatternSpec pattern;
        pattern.rows = 48;
        for (int c = 1; c <= 26; ++c) {
            if (c == 2 || c == 3) continue;
            // Volume bytes run from 5 to 130, which crosses from plain volumes (up to 64) through
            // the slide ranges to the panning range at 128. The row shift of 7 puts the same
            // letter on different rows in the two patterns.
            pattern.cells.push_back({(c + p * 7) % 48, c % 4, 48 + c, 1 + c % 2, c * 5 % 213, c, p == 0 ? 0x02 : 0xE3});
        }
        // Notes 254 and 255 are note cut and note off in IT. Rows 40 and 42 lie past the last row
        // the loop reaches, 26 + 7 = 33, so these cells do not meet the others.
        pattern.cells.push_back({40, 1, 254, -1, -1, -1, 0});
        pattern.cells.push_back({42, 2, 255, -1, -1, -1, 0});
        spec.patterns.push_back(pattern);
    }
    // Built before the instrument flag is set, so this file plays its samples directly. The same
    // spec is then changed step by step for the next two files, which makes the order of the
    // builds matter.
    std::vector<Bytes> files{buildIt(spec)};

    spec.flags |= 0x04;   // instrument mode
    ItInstrumentSpec inst;
    inst.name = "pad";
    // The new-note action is a fade, and a repeated note (check type 1) also fades the older
    // voice. Notes therefore overlap, and the player has to keep voices running behind the
    // channels.
    inst.newNoteAction = 3;
    inst.duplicateCheckType = 1;
    inst.duplicateCheckAction = 2;
    inst.fadeout = 64;
    // The top bit switches the filter setting on and the lower seven hold its value, here 60 for
    // the cutoff and 40 for the resonance. Without the bit the value would be ignored.
    inst.filterCutoff = 0x80 | 60;
    inst.filterResonance = 0x80 | 40;
    // Points are written as level, then tick: {20, 10} is level 20 at tick 10. The oldPoints
    // further down are the other way round, tick first, so points cannot be copied from one list
    // to the other unchanged.
    inst.envelopes[0] = {1 | 2 | 4, {{64, 0}, {20, 10}, {50, 30}, {0, 60}}, 1, 2, 0, 1, {}};
    inst.envelopes[1] = {1, {{-32, 0}, {32, 20}}, 0, 0, 0, 0, {}};
    // Bit 0x80 on the third envelope makes it steer the filter instead of the pitch.
    inst.envelopes[2] = {1 | 0x80, {{32, 0}, {-20, 15}, {10, 40}}, 0, 0, 0, 0, {}};
    // Notes 60 to 119 keep their own pitch and play sample 2, the compressed one; the lower half
    // of the keyboard keeps its initial mapping.
    for (int n = 60; n < 120; ++n) inst.keyboard[static_cast<std::size_t>(n)] = {n, 2};
    ItInstrumentSpec old = inst;
    old.name = "old";
    old.oldFlags = 1 | 2;
    old.oldPoints = {{0, 64}, {10, 32}, {30, 0}};
    spec.instruments = {inst, old};
    files.push_back(buildIt(spec));
    // A compatibility version below 0x200 selects the old IT instrument layout. That is where the
    // oldFlags and oldPoints fields of the second instrument are needed.
    spec.compatibleWith = 0x0100;
    files.push_back(buildIt(spec));
    return files;
}

#ifdef TRV_SEED_PACKERS
// Packed files for the decompressor targets and, around a module, for the
// load target (which unpacks before probing).
void packerSeeds(SeedWriter& out, const Bytes& module, const Bytes& tracker) {
    using namespace trv::test;
    Bytes text(3000);
    // The eight-letter phrase repeats, but every letter moves up by one after each 97 bytes. The
    // packers find plenty of matches that way, yet have to break them off about 30 times over the
    // 3000 bytes.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>("tarvelo "[i % 8] + (i / 97));
    for (const auto& [name, data] : {std::pair{"text", text}, std::pair{"module", module}}) {
        out.write("powerpacker", name, ppPack(data));
        out.write("sqsh", name, sqshFile({sqshPacked(data)}, static_cast<std::uint32_t>(data.size())));
    }
    // With matches off the stream consists of literal runs, which the two PowerPacker seeds above
    // use only where no match was found.
    out.write("powerpacker", "literals", ppPack(text, {.matches = false}));
    const Bytes half(text.begin(), text.begin() + 1500);
    // One stored and one packed block of 1500 bytes each; the size in the file header has to be
    // their sum. Both blocks hold the first half of the text.
    out.write("sqsh", "mixed", sqshFile({sqshStored(half), sqshPacked(half, false)}, 3000));
    MmcmpHeader header;
    header.unpacked = 3000;
    for (unsigned flags : {0u, mmcmp::Delta, mmcmp::Sixteen, mmcmp::Sixteen | mmcmp::Delta,
                           mmcmp::Sixteen | mmcmp::Absolute}) {
        // A single piece covers bytes 0 to 3000, the size announced in the header. The flags value
        // also goes into the file name, so each combination gets its own seed.
        const auto block = mmcmpPackedBlock(text, flags, {{0, 3000}}, flags & mmcmp::Sixteen ? 3 : 1);
        out.write("mmcmp", "packed-" + std::to_string(flags), mmcmpFile({block}, header));
    }
    // The second argument is where a block goes in the output: 0 and 1500 place the two halves
    // side by side and fill the 3000 bytes without a gap.
    out.write("mmcmp", "stored", mmcmpFile({mmcmpStoredBlock(half, 0), mmcmpStoredBlock(half, 1500)}, header));
    out.write("load", "powerpacked.mod", ppPack(module));
    out.write("load", "sqsh.mod", sqshFile({sqshPacked(module)}, static_cast<std::uint32_t>(module.size())));
    // A header of its own, because the unpacked size has to match the tracker module and no longer
    // the text.
    MmcmpHeader whole;
    whole.unpacked = static_cast<std::uint32_t>(tracker.size());
    out.write("load", "mmcmp.xm", mmcmpFile({mmcmpPackedBlock(tracker, 0, {{0, whole.unpacked}}, 1)}, whole));
    // Two layers, PowerPacker around SQSH, so the module appears only after a second round of
    // unpacking.
    out.write("load", "powerpacked-sqsh.mod", ppPack(sqshFile({sqshPacked(module)}, static_cast<std::uint32_t>(module.size()))));
}
#endif

// The small PC formats (STM, STX, MTM, 669, FAR, ULT): a looped and a
// plain sample, notes, volumes and every command number of each format.
void pcFormatSeeds(SeedWriter& out) {
    using namespace trv::test;
    const Bytes wave = squareWave(16, 4);

    StmSpec stm;
    stm.patterns = 2;
    stm.orders = {0, 1, 0};
    StmSample looped{.name = "loop", .data = wave, .loopStart = 8, .loopEnd = 64};
    StmSample plain{.name = "plain", .data = Bytes(wave.begin(), wave.begin() + 20)};
    stm.samples = {looped, plain};
    for (int c = 0; c < 16; ++c) {
        if (c == 2 || c == 3 || c == 14 || c == 15) continue;   // keep the song walking forward
        // Odd commands go to pattern 1 and even ones to pattern 0. The parameter repeats the
        // command number in both halves, so command 5 has row 15, channel 1, volume 25 and
        // parameter 0x55.
        stm.cells.push_back({.pattern = c % 2, .row = c * 3, .channel = c % 4, .note = 0x20 + c, .instrument = 1 + c % 2,
                             .volume = c * 5, .command = c, .param = c * 0x11});
    }
    StxSpec stx;
    stx.patterns = 2;
    stx.orders = {0, 1};
    stx.samples = stm.samples;
    for (int c = 0; c < 13; ++c) {
        if (c == 2 || c == 3) continue;
        // Command 5 carries the special note 0xFE, so a cell with a note cut is present among the
        // ordinary notes.
        stx.cells.push_back({.pattern = c % 2, .row = c * 4, .channel = c % 5, .note = c == 5 ? 0xFE : 0x30 + c,
                             .instrument = 1 + c % 2, .volume = c * 5, .command = c, .param = c * 0x13});
    }
    out.writeFixtures(".stm", {buildStm(stm)});
    out.writeFixtures(".stx", {buildStx(stx)});

    MtmSpec mtm;
    mtm.orders = {0, 1};
    // MTM patterns are lists of track numbers, with 0 for an empty track. Tracks 1, 2 and 4 appear
    // in both lists, so a cell placed on one of them is played in both patterns.
    mtm.patterns = {{1, 2, 3, 4}, {4, 0, 2, 1}};
    mtm.samples = {{.name = "loop", .data = wave, .loopStart = 8, .loopEnd = 64}, {.name = "plain", .data = wave, .finetune = 9}};
    for (int e = 0; e < 16; ++e) {
        if (e == 0xB || e == 0xD) continue;
        // Three packed bytes: the note in the top six bits of b0, the sample in the upper half of
        // b1, the effect in its lower half, and the parameter in b2. e = 5 gives 0x8C, 0x25, 0x55.
        mtm.cells.push_back({.track = 1 + e % 4, .row = e * 4, .b0 = (30 + e) << 2, .b1 = (1 + e % 2) << 4 | e, .b2 = e * 0x11});
    }
    out.writeFixtures(".mtm", {buildMtm(mtm)});

    Spec669 six;
    six.patterns = 2;
    six.orders = {0, 1};
    six.speeds = {3, 5};
    six.breakRows = {40, 63};
    six.samples = {{.fileName = "loop.smp", .data = wave, .loopStart = 0, .loopEnd = 64}, {.fileName = "plain", .data = wave}};
    // The note sits in the upper six bits of b0. In b2 the command is the upper half with a fixed
    // 3 below it, so command 5 is 0x53.
    for (int e = 0; e < 16; ++e)
        six.cells.push_back({.pattern = e % 2, .row = e * 2, .channel = e % 8, .b0 = ((30 + e) << 2) | (e % 2), .b1 = 0x07 + e,
                             .b2 = e << 4 | 3});
    out.writeFixtures(".669", {build669(six)});

    FarSpec far;
    // Pattern 1 has no rows and the orders pass over it. The cells go to patterns 0 and 2, with
    // rows kept below 8 so that they fit the shorter one.
    far.patternRows = {16, 0, 8};
    far.orders = {0, 2};
    far.samples = {{.slot = 0, .name = "loop", .data = wave, .loopEnd = 64, .loop = true}, {.slot = 2, .name = "plain", .data = wave}};
    // Sample slots 0 and 2 are filled, so e % 3 also yields instrument 1, an empty slot. Each of
    // the 16 channels gets one cell, and the effect number sits in the upper half of the byte.
    for (int e = 0; e < 16; ++e)
        far.cells.push_back({.pattern = e % 2 == 0 ? 0 : 2, .row = e % 8, .channel = e, .note = 20 + e, .instrument = e % 3,
                             .volume = e * 0x11, .effect = e << 4 | 3});
    out.writeFixtures(".far", {buildFar(far)});

    for (int version : {2, 4}) {
        UltSpec ult;
        ult.version = version;
        ult.patterns = 2;
        ult.orders = {0, 1};
        ult.pans = {1, 14, 7, 3};
        ult.samples = {{.name = "loop", .data = wave, .loopStart = 8, .loopEnd = 60, .flags = 8},
                       {.name = "wide", .data = wave, .flags = 12, .rate = 16000}};
        for (int c = 0; c < 4; ++c) {
            std::vector<UltEventBytes> events;
            for (int e = 0; e < 16; ++e) {
                // Adding the channel number shifts the effects, so the same row has a different
                // effect on each of the four channels; 0xB and 0xD become 3 in this column.
                const int effect = (e + c) % 16 == 0xB || (e + c) % 16 == 0xD ? 3 : (e + c) % 16;
                // An event holds two effects in one byte; 5 is paired with 10 as 0x5A. Every third
                // event has a repeat count, the others pass -1 for none, so both stored forms of
                // an event occur.
                events.push_back({.note = 30 + e, .sample = 1 + e % 2, .effects = effect << 4 | (15 - effect), .param2 = e,
                                  .param1 = e * 9, .repeat = e % 3 == 0 ? e : -1});
            }
            ult.channelEvents.push_back(events);
        }
        out.writeFixtures(version == 2 ? ".v2.ult" : ".ult", {buildUlt(ult)});
    }
}

// Imago Orpheus and Digitrakker modules for the load target: multi-sample
// instruments with envelopes and both effect columns; MDL in both chunk
// generations, with raw and both packed sample kinds and shared tracks.
void imfMdlSeeds(SeedWriter& out) {
    using namespace trv::test;
    Bytes wave(64);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<std::uint8_t>(i * 4);

    ImfSpec imf;
    imf.orders = {0, 1, 0xFF};
    imf.channels = {ImfChannel{.pan = 20, .chorus = 5}, ImfChannel{.status = 2}, ImfChannel{.pan = 230, .reverb = 9}};
    imf.patterns.clear();
    for (int p = 0; p < 2; ++p) {
        ImfPattern pattern{.rows = 16 + 16 * p};
        for (int e = 0; e < 12; ++e) {
            // The largest value is 33 + 1 = 34, so the remainder changes nothing here. Pattern 0
            // gets commands 0, 3, 6 up to 33, pattern 1 gets 1, 4, 7 up to 34, and 0x1E is swapped
            // for 9 in the cell below.
            const int command = (e * 3 + p) % 0x24;
            pattern.cells.push_back({.row = e, .channel = e % 3, .note = 0x30 + e, .instrument = 1 + e % 2,
                                     .effect = command == 0x1D || command == 0x1E ? 0x09 : command, .param = e * 0x13,
                                     .effect2 = 0x0D, .param2 = e});
        }
        imf.patterns.push_back(pattern);
    }
    ImfInstrument lead;
    lead.name = "lead";
    lead.volume = {.points = {{0, 64}, {6, 40}, {12, 0}}, .sustain = 1, .loopStart = 0, .loopEnd = 1, .flags = 3};
    // The upper keys play the second sample of this instrument, which has its own rate and flags,
    // while the lower keys stay on the looped one.
    for (int k = 48; k < 96; ++k) lead.keyMap[static_cast<std::size_t>(k)] = 1;
    lead.samples = {ImfSample{.data = wave, .loopStart = 8, .loopEnd = 64, .flags = 1},
                    ImfSample{.data = wave, .rate = 16000, .flags = 4}};
    ImfInstrument plain;
    plain.name = "plain";
    plain.samples = {ImfSample{.data = wave}};
    imf.instruments = {lead, plain};
    out.writeFixtures(".imf", {buildImf(imf)});

    for (int version : {0x11, 0x0A}) {
        MdlSpec mdl;
        mdl.version = version;
        mdl.orders = {0, 1, 0};
        // The entries are track numbers, 0 meaning no track. Track 1 fills two channels of the
        // first pattern, and tracks 2 and 3 serve both patterns, so a change to one track is heard
        // in several places.
        mdl.patterns = {MdlPattern{.lastRow = 31, .tracks = {1, 2, 3, 1}}, MdlPattern{.lastRow = 63, .tracks = {2, 3, 0, 1}}};
        MdlTrackCode a;
        a.data({.note = 49, .instrument = 1, .volume = 0xC0, .effects = 0xA4, .param1 = 0x23, .param2 = 0x12})
            .skip(3)
            .repeat(2)
            .copy(0)
            .data({.note = 52, .instrument = 2, .effects = 0xE1, .param1 = 0x15, .param2 = 0x40});
        MdlTrackCode b;
        b.skip(8).data({.note = 37, .instrument = 2, .effects = 0x3F, .param1 = 0x04, .param2 = 0x21});
        MdlTrackCode c;
        c.data({.note = 61, .instrument = 1}).skip(64).data({.effects = 0x0D, .param1 = 0x10});
        mdl.tracks = {a, b, c};
        mdl.instruments = {MdlInstrument{.number = 1, .name = "one", .samples = {{.sampleNumber = 1, .volumeEnvelope = 0xC1, .panEnvelope = 0xC1, .fadeout = 0x100}}},
                           MdlInstrument{.number = 2, .name = "two", .samples = {{.sampleNumber = 2}, {.sampleNumber = 3}}}};
        Bytes wide;
        // Each byte is followed by itself XOR 0x55, for example 04 51. The result is 128 bytes, or
        // 64 words for the 16-bit sample whose flags have bit 0 set.
        for (std::uint8_t b : wave) wide.insert(wide.end(), {b, static_cast<std::uint8_t>(b ^ 0x55)});
        mdl.samples = {MdlSample{.number = 1, .data = wave, .loopStart = 8, .loopLength = 40, .flags = 0x04},
                       MdlSample{.number = 2, .rate = 16000, .data = wide, .flags = 0x09},
                       MdlSample{.number = 3, .data = wave, .flags = 0x02, .length = 64}};
        MdlEnvelope e{.points = {{2, 64}, {4, 32}, {4, 0}}, .sustain = 0x12, .loop = 0x20};
        mdl.volumeEnvelopes = {MdlEnvelope{}, e};
        mdl.panEnvelopes = {MdlEnvelope{}, e};
        out.writeFixtures(version == 0x11 ? ".mdl" : ".v0.mdl", {buildMdl(mdl)});
    }
}

// Poly Tracker, 15-instrument Soundtracker and Protracker 3 IFF modules:
// looped, ping-pong and 16-bit samples, every command number, an unstored
// pattern, and the IFF chunks around a module body.
void ptmM15Pt3Seeds(SeedWriter& out) {
    using namespace trv::test;
    const Bytes wave = squareWave(16, 4);

    PtmSpec ptm;
    ptm.channels = 5;
    ptm.patterns = 3;
    ptm.orders = {0, 2, 1, 0};
    // Pattern 1 is left out of the file but still stands in the orders, so the loader has to
    // supply something for it. The cells below are placed in patterns 0 and 2 for the same reason.
    ptm.unstoredPatterns = {1};
    ptm.pans = {2, 13, 7, 0, 15};
    PtmSample looped{.type = 1 | 4, .name = "loop", .data = wave, .loopStart = 8, .loopEnd = 64};
    PtmSample pingPong{.type = 1 | 8 | 16, .name = "wide", .data = wave, .rate = 16000, .loopEnd = 64};
    PtmSample plain{.type = 1, .name = "plain", .data = Bytes(wave.begin(), wave.begin() + 20), .rate = 8000};
    ptm.samples = {looped, pingPong, plain};
    for (int c = 0; c < 0x14; ++c) {
        if (c == 0x0B || c == 0x0D) continue;   // keep the song walking forward
        ptm.cells.push_back({.pattern = c % 2 == 0 ? 0 : 2, .row = c * 3, .channel = c % 5, .note = c == 7 ? 0xFE : 30 + c,
                             .instrument = 1 + c % 3, .command = c, .param = c * 0x11, .volume = c * 3});
    }
    out.writeFixtures(".ptm", {buildPtm(ptm)});

    // One-channel songs that walk through the common effects, the same rows
    // in each format.
    out.write("load", "tour.far", farTour());
    out.write("load", "tour.ult", ultTour());
    out.write("load", "tour.ptm", ptmTour());
    out.write("load", "tour.imf", imfTour());
    out.write("load", "tour.mdl", mdlTour());

    M15Fixture m15;
    m15.songLength = 3;
    m15.orders = {0, 1, 0};
    m15.sample(0, wave, "st-01:loop");
    // This format gives the loop start in bytes and the length in words, unlike the 31-instrument
    // fixture. The loop runs from byte 16 over 32 bytes and ends at 48, within the 64-byte wave.
    m15.instruments[0].loopStartBytes = 16;
    m15.instruments[0].loopLengthWords = 16;
    m15.sample(1, Bytes(wave.rbegin(), wave.rend()), "plain");
    static const int periods[] = {856, 640, 428, 320, 214, 160, 113};
    for (int e = 0; e < 16; ++e) {
        if (e == 0xB || e == 0xD) continue;
        m15.set(e % 2, e * 4, e % 4, ModCell{periods[e % 7], 1 + e % 2, e, e * 0x11});
    }
    out.writeFixtures(".m15.mod", {m15.build()});

    ModFixture body;
    body.songLength = 2;
    body.orders = {0, 1};
    body.sample(0, wave, "lead");
    body.instruments[0].loopLengthWords = 16;
    for (int e = 0; e < 16; ++e)
        if (e != 0xB && e != 0xD) body.set(e % 2, e * 4, e % 4, ModCell{periods[e % 7], 1, e, e * 0x13});
    // The module body is a complete MOD built by its own fixture and wrapped as one chunk after
    // the version, info and comment chunks.
    const Pt3Spec pt3{.chunks = {pt3Version("PT3.00"), pt3Info("seed", {1, 2, 99}, {3, 4, 5}, {0, 1, 2}),
                                 pt3Comment("a comment"), pt3Body(body.build())}};
    out.writeFixtures(".pt3.iff", {buildPt3(pt3)});
}

// One file per Amiga packer layout for the load target, each packed from the
// same small module: two patterns, a looped sample, notes, slides and a break.
void amigaPackerSeeds(SeedWriter& out) {
    using namespace trv::test;
    ModFixture mod;
    mod.songLength = 3;
    mod.orders = {0, 1, 0};
    Bytes wave(64);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<std::uint8_t>(i * 4);
    mod.sample(0, wave, "saw");
    // Start 8 plus length 24 is 32 words, so the loop ends exactly with the 64-byte sample.
    mod.instruments[0].loopStartWords = 8;
    mod.instruments[0].loopLengthWords = 24;
    mod.sample(1, Bytes(wave.rbegin(), wave.rend()), "down");
    static const int periods[] = {856, 640, 428, 320, 214, 160, 113};
    // Odd cells slide the volume (0xA), even ones slide towards a note (3), and the last one, e =
    // 13, is a break to row 0. That break sits in pattern 1 at row 52; e = 5 gives pattern 1, row
    // 20, period 160, instrument 2 and parameter 0x25.
    for (int e = 0; e < 14; ++e)
        mod.set(e % 2, e * 4, e % 4, ModCell{periods[e % 7], 1 + e % 2, e == 13 ? 0xD : (e % 2 ? 0xA : 0x3), e == 13 ? 0 : 0x20 + e});
    // Parsed once and shared by the packers below, so the seeds differ in layout and not in music.
    const ParsedMod parsed = parseMod(mod.build());
    out.write("load", "amiga-mtn.mod", packMtn(parsed));
    out.write("load", "amiga-ice.mod", packMtn(parsed, true));
    out.write("load", "amiga-fcm.mod", packFcm(parsed));
    out.write("load", "amiga-ksm.mod", packKsm(parsed));
    out.write("load", "amiga-wn.mod", packWn(parsed));
    out.write("load", "amiga-pm.mod", packPm(parsed));
    out.write("load", "amiga-kris.mod", packKris(parsed));
    out.write("load", "amiga-unic.mod", packUnic(parsed, false, "UNIC"));
    out.write("load", "amiga-unic-laxity.mod", packUnic(parsed, true, ""));
    out.write("load", "amiga-p60a.mod", packP60a(parsed));
    out.write("load", "amiga-pru1.mod", packPru1(parsed));
    out.write("load", "amiga-pru2.mod", packPru2(parsed));
    out.write("load", "amiga-pm01.mod", packPm01(parsed));
    out.write("load", "amiga-pm10.mod", packPromizerStream(parsed, false));
    out.write("load", "amiga-pm18.mod", packPromizerStream(parsed, true));
    out.write("load", "amiga-pm20.mod", packPromizer20(parsed));
    out.write("load", "amiga-pm40.mod", packPromizerDictionary(parsed, true));
    out.write("load", "amiga-ac1d.mod", packAc1d(parsed));
    out.write("load", "amiga-pp10.mod", packPp10(parsed));
    out.write("load", "amiga-xann.mod", packXann(parsed));
    out.write("load", "amiga-zen.mod", packZen(parsed));
    out.write("load", "amiga-np3.mod", packNp(parsed, 3));
    out.write("load", "amiga-np2.mod", packNp(parsed, 2));
    out.write("load", "amiga-di.mod", packDi(parsed));
    out.write("load", "amiga-mp.mod", packMp(parsed, true));
    out.write("load", "amiga-crb.mod", packCrb(parsed));
}

// Startrekker (four and eight channels), Funktracker and Slamtilt: two
// patterns, a looped and a plain sample, notes and every command number.
void startrekkerFnkStimSeeds(SeedWriter& out) {
    using namespace trv::test;
    const Bytes wave = squareWave(16, 4);
    for (const char* mark : {"FLT4", "EXO8"}) {
        StartrekkerFixture flt;
        flt.mark = mark;
        flt.base.songLength = 3;
        flt.orders = {0, 1, 0};
        flt.base.sample(0, wave, "loop");
        flt.base.instruments[0].loopStartWords = 4;
        flt.base.instruments[0].loopLengthWords = 24;
        flt.base.sample(1, Bytes(wave.begin(), wave.begin() + 20), "plain");
        static const int periods[] = {856, 640, 428, 320, 214, 160, 113};
        // The channel count follows the mark, so the cells spread over eight channels for one song
        // and four for the other. The mark is also part of the file name, which keeps the two
        // apart.
        const int channels = flt.eightChannels() ? 8 : 4;
        for (int e = 0; e < 16; ++e) {
            if (e == 0xB || e == 0xD) continue;   // keep the song walking forward
            flt.set(e % 2, e * 4, e % channels, ModCell{periods[e % 7], 1 + e % 2, e, 0x10 + e});
        }
        out.write("load", std::string("amiga-") + mark + ".mod", flt.build());
    }

    FnkSpec fnk;
    fnk.channelDigits = "06";
    fnk.tempoByte = 0x84;
    fnk.orders = {0, 1, 0};
    fnk.breakRows[1] = 31;
    fnk.instruments = {{.name = "loop", .data = wave, .loopStart = 8, .volume = 200, .pan = 0x30},
                       {.name = "plain", .data = Bytes(wave.begin(), wave.begin() + 20), .volume = 90}};
    // Instruments count from 0 here, so e % 2 reaches both of them; most neighbouring formats in
    // this function's style add 1 instead.
    for (int e = 0; e < 16; ++e)
        fnk.cells.push_back({.pattern = e % 2, .row = e * 3, .channel = e % 6, .note = 20 + e, .instrument = e % 2,
                             .effect = e, .param = e * 0x11});
    out.writeFixtures(".fnk", {buildFnk(fnk)});

    StimSpec stim;
    stim.patterns = 2;
    stim.orders = {0, 1, 0};
    // The second sample is deliberately empty, and 1 + e % 3 selects it for e = 1, 4, 7 and so on,
    // so notes on a sample without data are played too.
    stim.samples = {{.data = wave, .volume = 50, .loopStartWords = 4, .loopLengthWords = 24},
                    {.data = {}}, {.data = Bytes(wave.begin(), wave.begin() + 20), .finetune = -3}};
    for (int e = 0; e < 16; ++e) {
        if (e == 0xB || e == 0xD) continue;
        stim.cells.push_back({.pattern = e % 2, .row = e * 4, .channel = e % 4, .note = 10 + e, .instrument = 1 + e % 3,
                              .command = e, .param = 0x10 + e});
    }
    out.writeFixtures(".stim", {buildStim(stim)});
}

// OctaMED modules of every version, each with a sampled, a synthetic and a
// hybrid instrument whose sequences use every command.
void mmdSeeds(SeedWriter& out) {
    using trv::test::MmdInstrument;
    MmdInstrument sampled;
    sampled.data.assign(64, 0x30);
    sampled.loopLengthWords = 16;
    MmdInstrument synthetic;
    synthetic.type = -1;
    synthetic.waveforms = {Bytes(32, 0x40), Bytes(16, 0xC0)};
    // Bytes from 0xF0 up are commands mixed with plain values such as the opening level 0x40, and
    // 0xFF ends the list. An operand follows its command directly, so adding or removing a byte
    // moves whatever comes after it.
    synthetic.volumeSequence = {0x40, 0xF0, 0x02, 0xF1, 0x01, 0xF2, 0x03, 0xF3, 0x01, 0xF4, 0x00, 0xFA, 0x02, 0xFE, 0x00, 0xFF};
    synthetic.waveformSequence = {0x01, 0xF4, 0x20, 0xF5, 0x04, 0xF7, 0x01, 0xF6, 0xFC, 0x00, 0xFD, 0xFA, 0x01, 0xFE, 0x00, 0xFF};
    // A copy of the sampled instrument, so the hybrid keeps its 64 bytes and loop and gains the
    // two sequences on top.
    MmdInstrument hybrid = sampled;
    hybrid.type = -2;
    hybrid.volumeSequence = {0x20, 0xF2, 0x01, 0xFB};
    hybrid.waveformSequence = {0x00, 0xFF};
    for (int version = 0; version <= 3; ++version) {
        trv::test::MmdSpec spec;
        spec.version = version;
        spec.flags2 = version % 2 ? 0x23 : 0;
        spec.blocks = {{.tracks = 4, .lines = 16}, {.tracks = 2, .lines = 8}};
        spec.orders = {0, 1, 0};
        spec.instruments = {sampled, synthetic, hybrid};
        spec.cells = {{.row = 0, .track = 0, .note = 13, .instrument = 1},
                      {.row = 0, .track = 1, .note = 20, .instrument = 2, .command = 4, .param = 0},
                      {.row = 4, .track = 2, .note = 25, .instrument = 3, .command = 0xF, .param = 0x10},
                      {.block = 1, .row = 7, .track = 1, .command = 0xD, .param = 0x02}};
        out.write("load", "mmd" + std::to_string(version) + ".med", trv::test::buildMmd(spec));
    }
    // Sections naming two play sequences, an entry that is no block, a jump
    // forward and a stop.
    trv::test::MmdSpec sections;
    sections.version = 2;
    sections.blocks = {{.tracks = 2, .lines = 8}, {.tracks = 2, .lines = 8}};
    sections.instruments = {sampled};
    sections.cells = {{.row = 0, .track = 0, .note = 13, .instrument = 1}, {.block = 1, .row = 2, .track = 1, .note = 25, .instrument = 1}};
    // In the first sequence the command at entry 3 jumps to entry 4, the last one; in the second,
    // the command at entry 2 stops the song. The sections then play the sequences in order.
    sections.playSequences = {{{0, 1, 0x8000, 1, 0}, {{.entry = 3, .command = 2, .target = 4}}}, {{1, 0, 1}, {{.entry = 2, .command = 1}}}};
    sections.sections = {0, 1};
    out.write("load", "mmd2-sections.med", trv::test::buildMmd(sections));
}

// Oktalyzer (paired channels), DIGI Booster (plain and packed), Quadra
// Composer and SoundFX (both layouts): a looped and a plain sample, notes
// and every effect number of each format.
void oktDigiEmodSfxSeeds(SeedWriter& out) {
    using namespace trv::test;
    const Bytes wave = squareWave(16, 4, 60);

    OktSpec okt;
    // A 1 splits a hardware channel into a pair, so the four entries make 2 + 1 + 1 + 2 = 6
    // channels, the 6 used for the cells below.
    okt.channelLayout = {1, 0, 0, 1};
    okt.patternRows = {32, 16};
    okt.orders = {0, 1, 0};
    okt.samples = {{.name = "loop", .data = wave, .loopStart = 8, .loopLength = 32, .mode = 0}, {.name = "gap"},
                   {.name = "plain", .data = wave, .mode = 1}};
    for (int e = 0; e < 32; ++e) {
        if (e == 25) continue;   // keep the song walking forward
        // Rows stay below 16 to fit the shorter pattern. Effect 28 sets the speed and gets 3,
        // where the general rule would give 28 * 5 = 140 and slow the song to a crawl.
        okt.cells.push_back({.pattern = e % 2, .row = e % 16, .channel = e % 6, .note = 1 + e, .sample = e % 3, .effect = e,
                             .param = e == 28 ? 3 : e * 5});
    }
    out.writeFixtures(".okt", {buildOkt(okt)});

    std::vector<Bytes> digis;
    // The same song in both forms, so the packed and the plain pattern reader get equal content.
    for (const bool packed : {false, true}) {
        DigiSpec digi;
        digi.packed = packed;
        digi.channels = 8;
        digi.patterns = 2;
        digi.orders = {0, 1};
        digi.samples = {{.name = "loop", .data = wave, .loopStart = 8, .loopLength = 32}, {.name = "plain", .data = wave, .finetune = 5}};
        for (int e = 0; e < 16; ++e) {
            if (e == 0xB || e == 0xD) continue;
            digi.cells.push_back({.pattern = e % 2, .row = e * 3, .channel = e % 8, .period = 856 - e * 20, .instrument = 1 + e % 2,
                                  .effect = e, .param = e == 0xE ? 0x40 + e : e * 0x11});
        }
        digis.push_back(buildDigi(digi));
    }
    out.writeFixtures(".digi", digis);

    EmodSpec emod;
    // Entry 0 refers to number 1 and entry 1 to number 0, so a loader that mixes up the position
    // in the directory with the number stored there reads the wrong data. Cell rows reach 30 and
    // so fit the 32 rows of the first entry.
    emod.directory = {{1, 32}, {0, 48}};
    emod.orders = {0, 1, 0};
    emod.samples = {{.name = "loop", .data = wave, .looped = true, .loopStartWords = 4, .loopLengthWords = 16},
                    {.name = "plain", .data = wave, .finetune = 0xE0}};
    for (int e = 0; e < 16; ++e) {
        if (e == 0xB || e == 0xD) continue;
        emod.cells.push_back({.entry = e % 2, .row = e * 2, .channel = e % 4, .instrument = 1 + e % 2, .note = e * 3, .effect = e,
                              .param = e * 0x11});
    }
    out.writeFixtures(".emod", {buildEmod(emod)});

    std::vector<Bytes> sfxs;
    // The two layouts differ in the number of sample slots; the two samples and the cells are the
    // same in both.
    for (const int slots : {15, 31}) {
        SfxSpec sfx;
        sfx.sampleSlots = slots;
        sfx.orders = {0, 1};
        sfx.samples = {{.name = "loop", .data = wave, .loopStart = 8, .loopLengthWords = 16}, {.name = "plain", .data = wave, .finetune = 9}};
        for (int e = 0; e < 16; ++e)
            sfx.cells.push_back({.pattern = e % 2, .row = e * 4, .channel = e % 4, .period = 856 - e * 30, .instrument = 1 + e % 2,
                                 .effect = e, .param = e * 0x11});
        sfxs.push_back(buildSfx(sfx));
    }
    out.writeFixtures(".sfx", sfxs);
}

// The songs that compare the Amiga formats with another player by ear:
// one piece of music in each layout.
void listeningSeeds(SeedWriter& out) {
    // The names come with the songs and share the load directory with the other seeds, so they
    // have to differ from the names used above.
    for (const auto& [name, bytes] : trv::test::listeningSongs()) out.write("load", name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds DIR\n";
        return 2;
    }
    SeedWriter out(argv[1]);
    itSampleSeeds(out);
    // Kept in variables, unlike the later lists, because their first entries are needed again for
    // the packed seeds.
    const auto modules = moduleSeeds();
    const auto xms = xmSeeds();
    out.writeFixtures(".mod", modules);
    out.writeFixtures(".xm", xms);
    out.writeFixtures(".s3m", s3mSeeds());
    out.writeFixtures(".it", itSeeds());
    pcFormatSeeds(out);
    imfMdlSeeds(out);
    ptmM15Pt3Seeds(out);
    amigaPackerSeeds(out);
    startrekkerFnkStimSeeds(out);
    oktDigiEmodSfxSeeds(out);
    mmdSeeds(out);
    listeningSeeds(out);
#ifdef TRV_SEED_PACKERS
    packerSeeds(out, modules[0], xms[0]);
#endif
    std::cout << out.count() << " seeds written\n";
    return 0;
}
