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
#include "support/it_builder.h"
#include "support/it_sample_encoder.h"
#include "support/mod_fixture.h"
#include "support/pc_module_builders.h"
#include "support/s3m_builder.h"
#include "support/xm_fixture.h"
#if __has_include("depack/encoders.h")
#include "depack/encoders.h"
#define TRV_SEED_PACKERS 1
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

class SeedWriter {
public:
    explicit SeedWriter(fs::path root) : root_(std::move(root)) {}
    void write(const std::string& target, const std::string& name, const Bytes& bytes) {
        const fs::path dir = root_ / target;
        fs::create_directories(dir);
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ++count_;
    }
    // Fixture modules for the load target, numbered: fixture-0.EXT, ...
    void writeFixtures(const std::string& extension, const std::vector<Bytes>& files) {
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
    for (int variant = 0; variant < 4; ++variant) {
        trv::test::ItCodec codec;
        codec.sixteenBit = variant & 1;
        codec.it215 = variant & 2;
        for (std::size_t count : {std::size_t{64}, codec.blockSamples() + 100}) {
            std::vector<std::uint32_t> samples(count);
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < count; ++i) {
                // Steps of growing size, then a jump, so widths rise and fall.
                const std::uint32_t step = (i % 37) * (i % 5 == 0 ? 0x1F3u : 3u);
                value += (i & 64) ? step : 0u - step;
                samples[i] = value;
            }
            const auto blocks = trv::test::encodeItSample(
                codec, samples, [](std::size_t, int minimal, int) { return minimal; });
            const Bytes stream = trv::test::packBlocks(blocks);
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
    std::vector<Bytes> modules{trv::test::composeDemoModule()};
    for (const char* signature : {"M.K.", "8CHN"}) {
        trv::test::ModFixture mod;
        mod.signature = signature;
        mod.channels = signature[0] == '8' ? 8 : 4;
        mod.songLength = 2;
        mod.orders = {0, 1};
        Bytes wave(64);
        for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<std::uint8_t>(i * 4);
        mod.sample(0, wave, "saw");
        mod.instruments[0].loopStartWords = 8;
        mod.instruments[0].loopLengthWords = 16;
        mod.sample(1, Bytes(40, 0x40), "square");
        for (int effect = 0; effect < 16; ++effect) {
            for (int variant = 0; variant < 4; ++variant) {
                const int row = (effect * 4 + variant) % 64;
                const int pattern = (effect * 4 + variant) / 64;
                const int params[] = {0x00, 0x01, 0x37, 0xFF};
                int param = params[variant];
                if (effect == 0xB || effect == 0xD) param &= 0x01;   // keep the song walking forward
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
        for (int e = 0; e < 36; ++e) {
            const auto effect = static_cast<std::uint8_t>(e == 0xB || e == 0xD ? 0 : e);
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
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::int16_t>(i * 1000);
    XmSample deep = XmSample::pcm16(words);
    deep.loopType = 2;
    deep.loopLength = 32;
    bass.samples = {deep, XmSample::pcm8(sawWave(16))};
    for (std::size_t k = 48; k < bass.keyMap.size(); ++k) bass.keyMap[k] = 1;
    m.instruments = {lead, bass};
    std::vector<Bytes> files{buildXm(m)};
    m.version = 0x0103;
    files.push_back(buildXm(m));
    return files;
}

// Scream Tracker 3 modules: a sample and an AdLib instrument, every command
// letter with small and large parameters.
std::vector<Bytes> s3mSeeds() {
    using namespace trv::test;
    S3mSpec spec;
    spec.orders = {0, 1, 0xFE, 0};
    S3mInstrument sample;
    sample.name = "saw";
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
        for (int c = 1; c <= 26; ++c) {
            if (c == 2 || c == 3) continue;   // keep the song walking forward
            pattern.cells.push_back({(c * 2 + p) % 64, c % 4, 0x40 + c % 12, 1, c * 3 % 65, c, p == 0 ? 0x01 : 0xF7});
        }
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
    packed.flags = 1 | 8 | 0x40 | 0x10;
    packed.convert = 1 | 4;
    packed.data = packBlocks(encodeItSample(codec, values, [](std::size_t, int minimal, int) { return minimal; }));
    packed.length = static_cast<std::uint32_t>(values.size());
    packed.loopEnd = 200;
    spec.samples = {plain, packed};
    spec.patterns.clear();
    for (int p = 0; p < 2; ++p) {
        ItPatternSpec pattern;
        pattern.rows = 48;
        for (int c = 1; c <= 26; ++c) {
            if (c == 2 || c == 3) continue;
            pattern.cells.push_back({(c + p * 7) % 48, c % 4, 48 + c, 1 + c % 2, c * 5 % 213, c, p == 0 ? 0x02 : 0xE3});
        }
        pattern.cells.push_back({40, 1, 254, -1, -1, -1, 0});
        pattern.cells.push_back({42, 2, 255, -1, -1, -1, 0});
        spec.patterns.push_back(pattern);
    }
    std::vector<Bytes> files{buildIt(spec)};

    spec.flags |= 0x04;   // instrument mode
    ItInstrumentSpec inst;
    inst.name = "pad";
    inst.newNoteAction = 3;
    inst.duplicateCheckType = 1;
    inst.duplicateCheckAction = 2;
    inst.fadeout = 64;
    inst.filterCutoff = 0x80 | 60;
    inst.filterResonance = 0x80 | 40;
    inst.envelopes[0] = {1 | 2 | 4, {{64, 0}, {20, 10}, {50, 30}, {0, 60}}, 1, 2, 0, 1, {}};
    inst.envelopes[1] = {1, {{-32, 0}, {32, 20}}, 0, 0, 0, 0, {}};
    inst.envelopes[2] = {1 | 0x80, {{32, 0}, {-20, 15}, {10, 40}}, 0, 0, 0, 0, {}};
    for (int n = 60; n < 120; ++n) inst.keyboard[static_cast<std::size_t>(n)] = {n, 2};
    ItInstrumentSpec old = inst;
    old.name = "old";
    old.oldFlags = 1 | 2;
    old.oldPoints = {{0, 64}, {10, 32}, {30, 0}};
    spec.instruments = {inst, old};
    files.push_back(buildIt(spec));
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
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>("tarvelo "[i % 8] + (i / 97));
    for (const auto& [name, data] : {std::pair{"text", text}, std::pair{"module", module}}) {
        out.write("powerpacker", name, ppPack(data));
        out.write("sqsh", name, sqshFile({sqshPacked(data)}, static_cast<std::uint32_t>(data.size())));
    }
    out.write("powerpacker", "literals", ppPack(text, {.matches = false}));
    const Bytes half(text.begin(), text.begin() + 1500);
    out.write("sqsh", "mixed", sqshFile({sqshStored(half), sqshPacked(half, false)}, 3000));
    MmcmpHeader header;
    header.unpacked = 3000;
    for (unsigned flags : {0u, mmcmp::Delta, mmcmp::Sixteen, mmcmp::Sixteen | mmcmp::Delta,
                           mmcmp::Sixteen | mmcmp::Absolute}) {
        const auto block = mmcmpPackedBlock(text, flags, {{0, 3000}}, flags & mmcmp::Sixteen ? 3 : 1);
        out.write("mmcmp", "packed-" + std::to_string(flags), mmcmpFile({block}, header));
    }
    out.write("mmcmp", "stored", mmcmpFile({mmcmpStoredBlock(half, 0), mmcmpStoredBlock(half, 1500)}, header));
    out.write("load", "powerpacked.mod", ppPack(module));
    out.write("load", "sqsh.mod", sqshFile({sqshPacked(module)}, static_cast<std::uint32_t>(module.size())));
    MmcmpHeader whole;
    whole.unpacked = static_cast<std::uint32_t>(tracker.size());
    out.write("load", "mmcmp.xm", mmcmpFile({mmcmpPackedBlock(tracker, 0, {{0, whole.unpacked}}, 1)}, whole));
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
        stm.cells.push_back({.pattern = c % 2, .row = c * 3, .channel = c % 4, .note = 0x20 + c, .instrument = 1 + c % 2,
                             .volume = c * 5, .command = c, .param = c * 0x11});
    }
    StxSpec stx;
    stx.patterns = 2;
    stx.orders = {0, 1};
    stx.samples = stm.samples;
    for (int c = 0; c < 13; ++c) {
        if (c == 2 || c == 3) continue;
        stx.cells.push_back({.pattern = c % 2, .row = c * 4, .channel = c % 5, .note = c == 5 ? 0xFE : 0x30 + c,
                             .instrument = 1 + c % 2, .volume = c * 5, .command = c, .param = c * 0x13});
    }
    out.writeFixtures(".stm", {buildStm(stm)});
    out.writeFixtures(".stx", {buildStx(stx)});

    MtmSpec mtm;
    mtm.orders = {0, 1};
    mtm.patterns = {{1, 2, 3, 4}, {4, 0, 2, 1}};
    mtm.samples = {{.name = "loop", .data = wave, .loopStart = 8, .loopEnd = 64}, {.name = "plain", .data = wave, .finetune = 9}};
    for (int e = 0; e < 16; ++e) {
        if (e == 0xB || e == 0xD) continue;
        mtm.cells.push_back({.track = 1 + e % 4, .row = e * 4, .b0 = (30 + e) << 2, .b1 = (1 + e % 2) << 4 | e, .b2 = e * 0x11});
    }
    out.writeFixtures(".mtm", {buildMtm(mtm)});

    Spec669 six;
    six.patterns = 2;
    six.orders = {0, 1};
    six.speeds = {3, 5};
    six.breakRows = {40, 63};
    six.samples = {{.fileName = "loop.smp", .data = wave, .loopStart = 0, .loopEnd = 64}, {.fileName = "plain", .data = wave}};
    for (int e = 0; e < 16; ++e)
        six.cells.push_back({.pattern = e % 2, .row = e * 2, .channel = e % 8, .b0 = ((30 + e) << 2) | (e % 2), .b1 = 0x07 + e,
                             .b2 = e << 4 | 3});
    out.writeFixtures(".669", {build669(six)});

    FarSpec far;
    far.patternRows = {16, 0, 8};
    far.orders = {0, 2};
    far.samples = {{.slot = 0, .name = "loop", .data = wave, .loopEnd = 64, .loop = true}, {.slot = 2, .name = "plain", .data = wave}};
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
                const int effect = (e + c) % 16 == 0xB || (e + c) % 16 == 0xD ? 3 : (e + c) % 16;
                events.push_back({.note = 30 + e, .sample = 1 + e % 2, .effects = effect << 4 | (15 - effect), .param2 = e,
                                  .param1 = e * 9, .repeat = e % 3 == 0 ? e : -1});
            }
            ult.channelEvents.push_back(events);
        }
        out.writeFixtures(version == 2 ? ".v2.ult" : ".ult", {buildUlt(ult)});
    }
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
    mod.instruments[0].loopStartWords = 8;
    mod.instruments[0].loopLengthWords = 24;
    mod.sample(1, Bytes(wave.rbegin(), wave.rend()), "down");
    static const int periods[] = {856, 640, 428, 320, 214, 160, 113};
    for (int e = 0; e < 14; ++e)
        mod.set(e % 2, e * 4, e % 4, ModCell{periods[e % 7], 1 + e % 2, e == 13 ? 0xD : (e % 2 ? 0xA : 0x3), e == 13 ? 0 : 0x20 + e});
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds DIR\n";
        return 2;
    }
    SeedWriter out(argv[1]);
    itSampleSeeds(out);
    const auto modules = moduleSeeds();
    const auto xms = xmSeeds();
    out.writeFixtures(".mod", modules);
    out.writeFixtures(".xm", xms);
    out.writeFixtures(".s3m", s3mSeeds());
    out.writeFixtures(".it", itSeeds());
    pcFormatSeeds(out);
    amigaPackerSeeds(out);
#ifdef TRV_SEED_PACKERS
    packerSeeds(out, modules[0], xms[0]);
#endif
    std::cout << out.count() << " seeds written\n";
    return 0;
}
