/*
 * Plays small synthetic samples through the driver layer and checks tick lengths, levels, loops,
 * fades and voice release, then compares the mixing loops with a plain reference value by value.
 * Tests that play notes store patches, upload them, open voices and start notes, in that order.
 * mixAndWrite carries a tick through to the bytes captured by the driver, while renderTick leaves
 * its sums readable in mixBuffer until takeOutput completes the tick. The length of the next tick
 * is settled at that completion, so where a tempo call stands relative to it matters. The
 * converters and the loop table are also called directly, without the layer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "mixer/convert.h"
#include "mixer/mix_loops.h"
#include "mix_reference.h"
#include "model/flags.h"
#include "output_fixture.h"

namespace trv {
namespace {

using test::makePatch;

// Sample i holds i * scale, so a mixed value tells which sample was played. In an 8-bit patch the
// values have to stay within -128..127, as 40 or 64 samples at scale 1 do; 100 samples at scale 10
// reach 990 and need Bits16.
std::vector<int> indexRamp(int n, int scale) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i * scale;
    return v;
}

// One voice on channel 0 at full volume playing a 16-bit sample that holds
// one value throughout (a sample of `length` samples).
void startSteadyVoice(test::OutputFixture& f, int value, int length = 20000) {
    f.layer.storePatch(makePatch(0, std::vector<int>(static_cast<std::size_t>(length), value), patchmode::Bits16));
    f.layer.uploadPatches();
    f.layer.openVoices(1);
    f.layer.startNote({.channel = 0, .instrument = 1, .sample = 0, .note = 48});
    // At volume 0 both amplitudes are 0 and nothing is mixed. A change away from 0 takes no sound
    // away, so it leaves no fade and the very first frame has the full level.
    f.layer.setChannelVolume(0, 64);
}

// Without tick scaling a tick has rate x 2.5 / tempo frames, the fraction dropped: 44100 x 2.5 /
// 125 = 882, and at tempo 32 it is 3445 of 3445.3. Bytes are frames x channels x bytes per value,
// where 16-bit takes two bytes and both 8-bit and mu-law (resolution 0) take one.
TEST(TickLength, BytesPerTickFollowRateTempoAndFormat) {
    const struct {
        const char* label;
        int frequency, tempo, outputFormat, resolution, flags, bytes;
    } cases[] = {
        {"16-bit stereo", 44100, 125, 0, 16, 0, 882 * 2 * 2},
        {"16-bit mono", 44100, 125, outfmt::Mono, 16, 0, 882 * 2},
        {"8-bit stereo", 44100, 125, outfmt::Unsigned, 8, 0, 882 * 2},
        {"mu-law mono", 44100, 125, outfmt::Mono, 0, 0, 882},
        {"22050 Hz", 22050, 125, 0, 16, 0, 441 * 4},
        {"tempo 32", 44100, 32, 0, 16, 0, 3445 * 4},
        {"tick scaling", 44100, 125, 0, 16, flags::TickScaling, 232 * 4},
        {"longer than the mix buffer", 96000, 32, 0, 16, 0, 7500 * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Options o;
        test::OutputFixture f(c.outputFormat, c.resolution, c.flags);
        f.options.frequency = c.frequency;
        f.layer.setTempo(c.tempo);
        f.layer.openVoices(4);
        EXPECT_EQ(f.mixer().renderTick(), c.bytes);
        // The tick was already rendered above, yet the driver must end up with one tick's bytes in
        // all and get them in a single write, the 7500-frame case included.
        f.layer.mixAndWrite();
        EXPECT_EQ(f.driver->writes.back(), c.bytes);
        EXPECT_EQ(f.driver->written.size(), static_cast<std::size_t>(c.bytes));
    }
}

TEST(TickLength, ATempoChangeActsFromTheNextTick) {
    test::OutputFixture f;
    f.layer.openVoices(1);
    // Completing this tick settles the length of the next one before the tempo changes. One more
    // tick of 882 frames therefore follows, and 44100 x 2.5 / 250 = 441 comes after it.
    f.layer.mixAndWrite();
    f.layer.setTempo(250);
    EXPECT_EQ(f.mixer().renderTick(), 882 * 4);   // the tick under way keeps its length
    f.mixer().takeOutput();
    EXPECT_EQ(f.mixer().renderTick(), 441 * 4);
}

// A length given as such (Scream Tracker 2's 530 frames of 23863 Hz) is
// cut to whole frames at the output rate, tick scaling aside; a tempo
// afterwards times the ticks again.
TEST(TickLength, AGivenLengthHoldsUntilTheNextTempo) {
    test::OutputFixture f(0, 16, flags::TickScaling);
    f.layer.openVoices(1);
    // 44100 x 530 / 23863 = 979.46 frames, cut to 979. The tick written just below still has the
    // length settled earlier, so the check is on the one after it.
    f.layer.setTickLength({530, 23863});
    f.layer.mixAndWrite();
    EXPECT_EQ(f.mixer().renderTick(), 979 * 4);
    f.mixer().takeOutput();
    f.layer.setTickLength({});   // no length: the one before stays
    // The length of this tick was settled before the empty length arrived; the tick after it is
    // the one that shows whether the empty length was ignored.
    f.mixer().renderTick();
    f.mixer().takeOutput();
    EXPECT_EQ(f.mixer().renderTick(), 979 * 4);
    // Called between renderTick and takeOutput, so the very next tick follows the new tempo; in
    // the test above the tick was already complete. With tick scaling on, 44100 x 2.5 / 33 =
    // 3340.9 frames come out as 882, a factor of 33 / 125.
    f.layer.setTempo(33);
    f.mixer().takeOutput();
    EXPECT_EQ(f.mixer().renderTick(), 882 * 4);
}

TEST(TickLength, TruncatedAndTheSameForEveryTick) {
    // 44100 x 2.5 / 149 = 739.93 frames: every tick has 739, the fraction
    // is dropped rather than carried (a carry would make most ticks 740).
    const struct {
        const char* label;
        int tempo, flags, frames;
    } cases[] = {
        {"tempo 149", 149, 0, 739},
        {"tempo 100", 100, 0, 1102},
        {"tempo 125 divides evenly", 125, 0, 882},
        {"tempo 255", 255, 0, 432},
        {"tempo 32", 32, 0, 3445},
        {"tick scaling at tempo 33", 33, flags::TickScaling, 882},
        {"tick scaling at tempo 125", 125, flags::TickScaling, 232},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::OutputFixture f(outfmt::Mono, 16, c.flags);
        f.layer.setTempo(c.tempo);
        f.layer.openVoices(1);
        std::vector<int> lengths;
        for (int t = 0; t < 40; ++t) {
            // Mono 16-bit has two bytes per frame, hence the halving. At tempo 149 a carried
            // fraction of .93 would show as early as the second tick.
            lengths.push_back(f.mixer().renderTick() / 2);
            f.mixer().takeOutput();
        }
        EXPECT_EQ(lengths, std::vector<int>(40, c.frames));
    }
}

// The 16-bit rows expect the input shifted down by 12 bits and clamped, the 8-bit rows by 20 bits
// and held to -127..127. The shift rounds down, so 4095 gives 0 but -1 gives -1, the bytes FF FF.
// Unsigned output flips the top bit: 0x81 becomes 0x01. In mu-law a negative input gives the byte
// of its positive twin with the top bit cleared, 0xFE for 2 and 0x7E for -2.
TEST(Converters, OutputValuesPerFormat) {
    const struct {
        const char* label;
        int resolution, outputFormat;
        std::int32_t in;
        std::vector<std::uint8_t> out;
    } cases[] = {
        {"16-bit zero", 16, 0, 0, {0x00, 0x00}},
        {"16-bit one step", 16, 0, 4096, {0x01, 0x00}},
        {"16-bit just below a step", 16, 0, 4095, {0x00, 0x00}},
        {"16-bit negative", 16, 0, -1, {0xFF, 0xFF}},
        {"16-bit clamp high", 16, 0, INT_MAX, {0xFF, 0x7F}},
        {"16-bit clamp low", 16, 0, INT_MIN, {0x00, 0x80}},
        {"16-bit unsigned zero", 16, outfmt::Unsigned, 0, {0x00, 0x80}},
        {"16-bit unsigned low", 16, outfmt::Unsigned, INT_MIN, {0x00, 0x00}},
        {"16-bit value 250", 16, 0, 1024000, {0xFA, 0x00}},
        {"8-bit zero", 8, 0, 0, {0x00}},
        {"8-bit one step", 8, 0, 1 << 20, {0x01}},
        {"8-bit clamp high", 8, 0, INT_MAX, {0x7F}},
        {"8-bit never -128", 8, 0, INT_MIN, {0x81}},
        {"8-bit -127", 8, 0, -127 << 20, {0x81}},
        {"8-bit unsigned zero", 8, outfmt::Unsigned, 0, {0x80}},
        {"8-bit unsigned never 0", 8, outfmt::Unsigned, INT_MIN, {0x01}},
        {"8-bit unsigned high", 8, outfmt::Unsigned, INT_MAX, {0xFF}},
        {"4-bit uses the 8-bit converter", 4, 0, 3 << 20, {0x03}},
        {"mu-law silence", 0, 0, 0, {0xFF}},
        {"mu-law silence, unsigned bit ignored", 0, outfmt::Unsigned, 0, {0xFF}},
        {"mu-law 2", 0, 0, 2 << 16, {0xFE}},
        {"mu-law -2", 0, 0, -2 << 16, {0x7E}},
        {"mu-law 32", 0, 0, 32 << 16, {0xEF}},
        {"mu-law 100", 0, 0, 100 << 16, {0xDF}},
        {"mu-law 2016", 0, 0, 2016 << 16, {0x9F}},
        {"mu-law clamp high", 0, 0, INT_MAX, {0x8F}},
        {"mu-law clamp low", 0, 0, INT_MIN, {0x0F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // No row expects 0xAA, so a byte that the converter leaves unwritten fails the comparison.
        std::vector<std::uint8_t> out(c.out.size(), 0xAA);
        converterFor(c.resolution)(&c.in, out.data(), 1, c.outputFormat);
        EXPECT_EQ(out, c.out);
    }
    // Every mix value maps into the 8-bit range without -128.
    for (std::int64_t v = INT_MIN; v <= INT_MAX; v += 12345677) {
        // The loop counter is 64-bit because its last step goes past INT_MAX, which would overflow
        // an int; inside the loop the value still fits. A signed -128 is the byte 0x80, and with
        // the top bit flipped it is 0x00, hence the two values ruled out below.
        const auto in = static_cast<std::int32_t>(v);
        std::uint8_t s = 0, u = 0;
        convert8(&in, &s, 1, 0);
        convert8(&in, &u, 1, outfmt::Unsigned);
        EXPECT_NE(s, 0x80);
        EXPECT_NE(u, 0x00);
    }
}

TEST(MixerLevels, MonoSixteenBitVoiceAtFullVolume) {
    test::OutputFixture f(outfmt::Mono, 16, 0);
    startSteadyVoice(f, 1000);
    f.layer.mixAndWrite();
    const auto& out = f.driver->written;
    ASSERT_EQ(out.size(), 1764u);
    for (std::size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out[i], 250) << i;   // 1000 x 64 x 8 x 2 = 1024000, >> 12
        ASSERT_EQ(out[i + 1], 0) << i;
    }
}

// The left side is the sample times ((128 - pan) x volume) >> 4, the right side the sample times
// ((pan + 128) x volume) >> 4. At volume 64 and pan 127 these factors are 4 and 1020, so the far
// right leaves a trace on the left, while -128 silences the right side entirely.
TEST(MixerLevels, PanSplitsAStereoVoice) {
    const struct {
        int pan;
        std::int32_t left, right;
    } cases[] = {
        {-128, 100 * 1024, 0},
        {0, 100 * 512, 100 * 512},
        {127, 100 * 4, 100 * 1020},
    };
    for (const auto& c : cases) {
        test::OutputFixture f(0, 16, 0);
        startSteadyVoice(f, 100);
        f.layer.setChannelPan(0, c.pan);
        f.mixer().renderTick();
        // Values are interleaved, so 10 and 11 are the left and right of frame 5. The pan was set
        // before the tick and must be in full effect by then.
        EXPECT_EQ(f.mixer().mixBuffer()[10], c.left) << c.pan;
        EXPECT_EQ(f.mixer().mixBuffer()[11], c.right) << c.pan;
    }
}

// One voice stepping exactly one sample per frame through data whose
// sample i is i; returns the sample index played at each frame.
std::vector<int> playedIndices(int mode, int loopStart, int loopEnd, int ticks) {
    test::OutputFixture f(outfmt::Mono, 16, 0);
    f.options.frequency = 8000;
    f.layer.setTempo(250);   // 80 frames a tick
    f.layer.storePatch(makePatch(0, indexRamp(40, 1), mode, loopStart, loopEnd));
    f.layer.uploadPatches();
    f.layer.openVoices(1);
    f.layer.startNote({.channel = 0, .instrument = 1, .sample = 0, .note = 48});
    f.layer.setChannelVolume(0, 64);
    Voice& v = f.voice(0);
    // The step in 16.16 is frequencyNumerator x 65536 / period, so equal values give 65536, one
    // whole sample.
    v.frequencyNumerator = static_cast<std::uint32_t>(v.period);   // step 1.0
    std::vector<int> played;
    for (int t = 0; t < ticks; ++t) {
        f.mixer().renderTick();
        const int tick = f.mixer().tickLength();
        // At full volume in mono an 8-bit sample s adds s x 512 x 512. Dividing by 512 << 9 gives
        // s back, which here is also its index.
        for (int i = 0; i < tick; ++i) played.push_back(f.mixer().mixBuffer()[static_cast<std::size_t>(i)] / (512 << 9));
        f.mixer().takeOutput();
    }
    return played;
}

TEST(MixerLoops, BidirectionalLoopTurnsWithoutRepeatingTheTurningSample) {
    const auto played = playedIndices(patchmode::Loop | patchmode::Bidi, 10, 20, 2);
    // When the position reaches 21 the step turns to -1 and the position moves by two steps to 19,
    // so 20 sounds once. At the lower end 9 becomes 11 in the same way.
    const std::vector<int> start = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                    19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 11, 12};
    EXPECT_EQ(std::vector<int>(played.begin(), played.begin() + static_cast<long>(start.size())), start);
    // From then on it swings between 10 and 20 with a period of 20 frames,
    // across the tick boundary too.
    for (std::size_t i = 31; i + 20 < played.size(); ++i) ASSERT_EQ(played[i], played[i + 20]) << i;
}

TEST(MixerLoops, ForwardLoopRepeatsItsSamples) {
    const auto played = playedIndices(patchmode::Loop, 10, 20, 2);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(played[static_cast<std::size_t>(i)], i);
    // The end of a forward loop is exclusive, unlike that of a bidirectional one: position 20
    // drops by the loop length of 10, so samples 10 to 19 repeat and 20 is not heard.
    for (std::size_t i = 20; i < played.size(); ++i) ASSERT_EQ(played[i], 10 + static_cast<int>(i - 20) % 10) << i;
}

TEST(MixerLoops, SampleEndInMidTickRampsOutAndFreesTheVoice) {
    test::OutputFixture f(outfmt::Mono, 16, 0);
    startSteadyVoice(f, 100, 300);
    Voice& v = f.voice(0);
    v.frequencyNumerator = static_cast<std::uint32_t>(v.period);   // step 1.0
    f.mixer().renderTick();
    const auto mix = f.mixer().mixBuffer();
    const std::int32_t level = 100 * 1024;
    // Samples 0..299 and the guard sample at 300 play; the last level then
    // falls to 0 within the fade (3 ms: 132 frames at 44100 Hz), not held
    // as an offset through the rest of the tick.
    const int fade = f.mixer().fadeFrames();
    ASSERT_EQ(fade, 132);
    EXPECT_EQ(mix[300], level);
    std::int64_t l = level;
    // The integer division leaves a remainder: 102400 / 132 = 775, and 132 steps of 775 take away
    // 102300. The last fade frame therefore holds 100, and the frame after it is 0 because the
    // fade has run its length.
    const std::int64_t d = l / fade;
    for (int i = 301; i < 301 + fade; ++i) {
        l = l > d ? l - d : 0;
        ASSERT_EQ(mix[static_cast<std::size_t>(i)], l) << i;
    }
    for (int i = 301 + fade; i < 882; ++i) ASSERT_EQ(mix[static_cast<std::size_t>(i)], 0) << i;
    EXPECT_EQ(f.layer.voiceState(0), -1);
    EXPECT_EQ(f.options.voicesInUse, 0);
    f.mixer().takeOutput();
    // The ramp must not go on into the next tick. The view taken after the first tick is read
    // again here, so this relies on the mix buffer staying in place between ticks.
    f.mixer().renderTick();
    for (int i = 0; i < 882; ++i) ASSERT_EQ(mix[static_cast<std::size_t>(i)], 0) << i;
}

TEST(MixerLoops, VolumeChangeFadesTheVoiceOverTheFirstMilliseconds) {
    struct Case {
        const char* name;
        int from, to;
    };
    const Case cases[] = {{"down", 64, 16}, {"up", 16, 64}, {"cut", 64, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::OutputFixture f(0, 16, 0);
        startSteadyVoice(f, 100);
        f.layer.setChannelVolume(0, c.from);
        // In the "up" case the change from 64 to 16 leaves a fade of its own. This tick uses it
        // up, so the count of 1 below stands for the second change alone.
        f.mixer().renderTick();
        f.mixer().takeOutput();
        f.layer.setChannelVolume(0, c.to);
        EXPECT_EQ(f.mixer().pendingFades(), 1);
        f.mixer().renderTick();
        EXPECT_EQ(f.mixer().pendingFades(), 0);
        const auto mix = f.mixer().mixBuffer();
        // The steady sample at each volume: 100 x 8 x volume per side.
        const std::int32_t before = 100 * 8 * c.from;
        const std::int32_t after = 100 * 8 * c.to;
        const int fade = f.mixer().fadeFrames();
        // The level moves from the old towards the new in steps of four
        // frames, never past either, and is the new one after the fade.
        EXPECT_EQ(mix[0], before);
        EXPECT_EQ(mix[1], before);
        std::int32_t last = before;
        for (int i = 0; i < fade; ++i) {
            const std::int32_t x = mix[static_cast<std::size_t>(2 * i)];
            ASSERT_EQ(x, mix[static_cast<std::size_t>(2 * i + 1)]) << i;
            if (i % Mixer::kFadeStep != 0) ASSERT_EQ(x, last) << i;
            // What the change took away is added back at a shrinking share. From 64 to 16 the
            // amplitude difference is 384; the first step adds all of it, the second 384 x 128 /
            // 132 = 372, and the last 384 x 4 / 132 = 11. The last share is not 0, so the new
            // level must not be reached within the fade, which is why the second comparison is
            // strict.
            ASSERT_TRUE(c.to < c.from ? (x <= last && x > after) : (x >= last && x < after)) << i << ": " << x;
            last = x;
        }
        for (int i = fade; i < 882; ++i) ASSERT_EQ(mix[static_cast<std::size_t>(2 * i)], after) << i;
    }
}

TEST(MixerVoices, AVoiceWithoutPeriodIsReleasedAndOneWithoutRateHoldsStill) {
    test::OutputFixture f(outfmt::Mono, 16, 0);
    f.layer.storePatch(makePatch(0, indexRamp(100, 10), patchmode::Bits16));
    f.layer.uploadPatches();
    f.layer.openVoices(2);
    f.layer.startNote({.channel = 0, .instrument = 1, .sample = 0, .note = 48});
    f.layer.startNote({.channel = 1, .instrument = 1, .sample = 0, .note = 48});
    f.layer.setChannelVolume(0, 64);
    f.layer.setChannelVolume(1, 64);
    // The period is the divisor of the step, so a voice with 0 here must be released before its
    // step is worked out. A numerator of 0 is a valid step of 0: the voice keeps sounding sample
    // 7, whose value is 70, for the whole tick.
    f.voice(0).period = 0;
    f.voice(1).frequencyNumerator = 0;
    f.layer.setChannelPosition(1, 7);
    f.mixer().renderTick();
    EXPECT_EQ(f.layer.voiceState(0), -1);
    EXPECT_EQ(f.mixer().mixBuffer()[0], 70 * 1024);
    EXPECT_EQ(f.mixer().mixBuffer()[881], 70 * 1024);
    EXPECT_EQ(f.voice(1).position, 7);
}

TEST(MixerVoices, AStepLongerThanTheLoopStillEndsEveryTick) {
    test::OutputFixture f(0, 16, flags::Interpolate);
    f.layer.storePatch(makePatch(0, indexRamp(64, 1), patchmode::Loop | patchmode::Bidi, 60, 62));
    f.layer.storePatch(makePatch(1, indexRamp(64, 1), patchmode::Loop, 61, 63));
    f.layer.uploadPatches();
    f.layer.openVoices(2);
    for (int ch = 0; ch < 2; ++ch) {
        f.layer.startNote({.channel = ch, .instrument = 1, .sample = ch, .note = 48});
        f.layer.setChannelVolume(ch, 64);
        // Both loops are two samples long, so one step can cross them many times over and the
        // position may still be outside after a turn. The mixer has to bring it back by itself and
        // go on; a loop that made no progress would hang the test. Looping voices do not end,
        // hence the two still in use afterwards.
        f.voice(ch).frequencyNumerator = 0xFFFFFFFF;   // far more than the loop per frame
    }
    for (int t = 0; t < 5; ++t) {
        f.mixer().renderTick();
        f.mixer().takeOutput();
    }
    EXPECT_EQ(f.options.voicesInUse, 2);
}

// Every mixing loop of the table against the plain formula.
TEST(MixingLoops, EachTableEntryMatchesThePlainFormula) {
    std::mt19937 rng(1234);
    // Both bounds are inclusive. Each call advances the generator, so an added or moved call
    // changes all the random values after it.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int index = 0; index < 16; ++index) {
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(testing::Message() << "loop " << index << " round " << round);
            const bool wide = index & 2, stereo = index & 4;
            // Enough for the furthest read: position 50 plus 149 steps of 3 samples is 497, and
            // interpolation also reads the sample after it.
            const int samples = 600;
            std::vector<int> data(samples);
            for (int& s : data) s = wide ? pick(-32768, 32767) : pick(-128, 127);
            auto patch = makePatch(0, data, wide ? patchmode::Bits16 : 0);
            Voice v;
            // The low four bits of the flags are the table index: bit 2 goes with 16-bit data and
            // bit 4 with stereo, matching the patch and the buffer built here.
            v.flags = mixflag::Sampled | (index & 0xF);
            v.cutoff = pick(0, 1) ? 100 : 255;
            v.c0 = pick(0, 2048);
            v.c1 = pick(-1024, 1024);
            v.c2 = pick(-1024, 1024);
            v.filterY1 = pick(-100, 100);
            v.filterY2 = pick(-100, 100);
            v.volume = pick(0, 64);
            v.pan = stereo ? pick(-128, 127) : 0;
            v.position = pick(0, 50);
            v.fraction = pick(0, 0xFFFF);
            const int step = pick(1, 3 * 65536);
            const int n = pick(1, 150);
            const int a = ((v.pan + 128) * v.volume) >> 4, b = ((128 - v.pan) * v.volume) >> 4;
            const int channels = stereo ? 2 : 1;
            std::vector<std::int32_t> out(static_cast<std::size_t>(n * channels));
            // The buffer starts with noise because the loops add to what is there; one that
            // overwrote it would fail. The sums fit in 32 bits even with the filter, whose output
            // is bounded to 2^20 and multiplied by at most 1024.
            for (auto& x : out) x = pick(-1000000, 1000000);
            std::vector<std::int64_t> expect(out.begin(), out.end());
            Voice ref = v;
            if (v.cutoff >= kFilterOff) ref.flags &= ~mixflag::Filter;
            // The reference runs on its own copy, whose filter history moves from frame to frame.
            // The position is worked out anew from k, so no rounding builds up.
            for (int k = 0; k < n; ++k)
                test::refFrame(ref, *patch, std::int64_t{v.position} * 65536 + v.fraction + std::int64_t{k} * step,
                               expect.data() + k * channels, stereo, a, b);
            mix::loopFor(v)(v, patch->data.data(), out.data(), n, a, b, step);
            for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expect[i]) << i;
            EXPECT_EQ(v.position, ref.position);   // the loops never move the voice
            // These indices have both bit 1 and bit 8 set, the combination in which the filter
            // runs. Its history must carry over exactly, or the next tick would start from a
            // different state.
            if (index == 9 || index == 11 || index == 13 || index == 15) {
                EXPECT_EQ(v.filterY1, ref.filterY1);
                EXPECT_EQ(v.filterY2, ref.filterY2);
            }
        }
    }
}

// Random voices over many ticks: renderTick against the plain reference.
TEST(MixingLoops, RandomVoicesRenderLikeThePlainReference) {
    int ended = 0, backwards = 0, survived = 0;   // the paths the seeds went through
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        // The settings repeat every 12 seeds, so 24 seeds run each combination of stereo,
        // interpolation and filter at least twice.
        const bool stereo = seed % 2;
        const int flags = (seed % 3 ? flags::Interpolate : 0) | (seed % 4 < 2 ? flags::ResonantFilter : 0);
        test::OutputFixture f(stereo ? 0 : outfmt::Mono, 16, flags);
        f.options.frequency = pick(0, 1) ? 44100 : 22050;
        const int patches = 6;
        for (int p = 0; p < patches; ++p) {
            const int mode = (pick(0, 1) ? patchmode::Bits16 : 0) |
                             std::array<int, 3>{0, patchmode::Loop, patchmode::Loop | patchmode::Bidi}[pick(0, 2)];
            const int length = pick(40, 3000);
            std::vector<int> data(static_cast<std::size_t>(length));
            for (int& s : data) s = (mode & patchmode::Bits16) ? pick(-32768, 32767) : pick(-128, 127);
            // The bounds keep a loop at least 16 samples long and inside the sample: the start is
            // at most length - 20, which leaves room for the end. The start positions chosen
            // further down, up to 30, fit even the shortest sample of 40.
            const int loopStart = pick(0, length - 20);
            const int loopEnd = pick(loopStart + 16, length);
            f.layer.storePatch(makePatch(p, data, mode, loopStart, loopEnd, pick(4000, 40000)));
        }
        f.layer.uploadPatches();
        const int channels = 8;
        f.layer.openVoices(channels);
        for (int ch = 0; ch < channels; ++ch) {
            f.layer.startNote({.channel = ch, .instrument = 1, .sample = pick(0, patches - 1), .note = pick(30, 80)});
            f.layer.setChannelVolume(ch, pick(0, 64));
            if (stereo) f.layer.setChannelPan(ch, pick(-128, 127));
            f.layer.setChannelPitch(ch, pick(-400, 400));
            f.layer.setChannelPosition(ch, pick(0, 30));
            f.layer.setChannelEffect(ch, VoiceEffect::FilterCutoff, pick(0, 1) ? pick(0, 253) : kFilterOpen);
            f.layer.setChannelEffect(ch, VoiceEffect::FilterC0, pick(0, 2048));
            f.layer.setChannelEffect(ch, VoiceEffect::FilterC1, pick(-1024, 1024));
            f.layer.setChannelEffect(ch, VoiceEffect::FilterC2, pick(-1024, 1024));
        }
        auto live = f.layer.voices()->voices();
        // A copy taken once all the setup is done, so both sides start from the same state. From
        // here on the reference advances by itself, while live keeps showing the mixer's own
        // voices.
        std::vector<Voice> ref(live.begin(), live.end());
        // Counts the voices in use at the start; those still in use at the end are subtracted
        // below, which leaves the number that ended. No note is started in between.
        for (const Voice& v : live) ended += !v.isFree();
        std::vector<test::RefFade> fades;
        std::vector<const Patch*> patchTable;
        for (int p = 0; p < patches; ++p) patchTable.push_back(f.layer.patch(p));
        const int fade = f.mixer().fadeFrames();
        const int outChannels = stereo ? 2 : 1;
        for (int tick = 0; tick < 40; ++tick) {
            SCOPED_TRACE(testing::Message() << "tick " << tick);
            if (tick % 5 == 4) {
                for (int ch = 0; ch < channels; ++ch) {
                    const int v = f.layer.voices()->voiceOf(ch);
                    // A channel whose voice has ended has no voice number to index the reference
                    // with. The others get the same volume on both sides, and the reference notes
                    // down the fade before it changes its volume.
                    if (v < 0) continue;
                    const int volume = pick(0, 64);
                    f.layer.setChannelVolume(ch, volume);
                    test::refVolumeChange(ref[static_cast<std::size_t>(v)], volume, fades);
                }
            }
            // Read before takeOutput, which settles the length of the following tick.
            const int length = f.mixer().tickLength();
            std::vector<std::int64_t> expect(static_cast<std::size_t>(length * outChannels), 0);
            test::refFades(fades, patchTable, expect.data(), length, outChannels, fade, Mixer::kFadeStep);
            for (std::size_t v = 0; v < ref.size(); ++v)
                if (!ref[v].isFree())
                    test::refTick(ref[v], *f.layer.patch(ref[v].sample), expect.data(), length, outChannels, fade);
            f.mixer().renderTick();
            const auto mix = f.mixer().mixBuffer();
            for (std::size_t i = 0; i < expect.size(); ++i) ASSERT_EQ(mix[i], expect[i]) << i;
            // Positions are compared as well as sound, so a drift shows in the tick where it
            // starts. The reference resets an ended voice to a fresh Voice, and the mixer's must
            // match that too.
            for (std::size_t v = 0; v < ref.size(); ++v) {
                // Adds up voices per tick, so one voice running backwards through several ticks
                // counts several times.
                backwards += (live[v].flags & mixflag::Backwards) != 0;
                ASSERT_EQ(live[v].isFree(), ref[v].isFree()) << v;
                ASSERT_EQ(live[v].position, ref[v].position) << v;
                ASSERT_EQ(live[v].fraction, ref[v].fraction) << v;
            }
            f.mixer().takeOutput();
        }
        for (const Voice& v : live) {
            survived += !v.isFree();
            ended -= !v.isFree();
        }
    }
    // Guards against a run that passes without reaching these paths. The bounds are low because
    // uniform_int_distribution may give different values with another standard library.
    EXPECT_GT(ended, 10);
    EXPECT_GT(backwards, 10);
    EXPECT_GT(survived, 10);
}

}  // namespace
}  // namespace trv
