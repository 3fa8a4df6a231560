// The instrument builder turns the family's sample records into the
// Module's instruments by the rules of the tracker that wrote them.
#include <gtest/gtest.h>

#include <vector>

#include "formats/common/instrument_builder.h"

namespace trv {
namespace {

using protracker::SampleRecord;
using protracker::SampleRules;

// Each test gives a Module only its header counts, hands buildInstruments a few SampleRecords with
// a rule set, and compares the instruments and samples that come out. The counts have to be set
// before the call, because the builder sizes both lists from the header and not from the records.
// Record i fills instrument i and sample i. Lengths and loops arrive in words and leave in bytes,
// while volume, fadeout, finetune and transpose depend on the rules.
Module withCounts(int instruments, int samples) {
    Module m;
    m.header.instrumentCount = instruments;
    m.header.sampleCount = samples;
    return m;
}

// A looped sample: 100 words, finetune -3, volume 70, loop from word 10 for 20 words.
SampleRecord looped() {
    return {.name = "bass", .lengthWords = 100, .finetune = -3, .volume = 70, .loopStartWords = 10, .loopLengthWords = 20};
}

TEST(InstrumentBuilder, RulesOfTheTrackers) {
    struct Case {
        const char* tracker;
        SampleRules rules;
        int loopStart, volume, fadeout, finetune;
    };
    // The columns after the rules are loop start, volume, fadeout and finetune. Start word 10
    // becomes byte 20 at the default scale but stays 10 when loopStartScale is 1; finetune -3
    // becomes -48 in sixteenths and -24 at scale 8. Only the Protracker row cuts volume 70 to 64.
    for (const Case c : {Case{"Protracker", protracker::kProtrackerRules, 20, 64, 0, -48},
                         Case{"packer", protracker::kPackerRules, 20, 70, 4095, -48},
                         Case{"loop start in bytes", {.loopStartScale = 1}, 10, 70, 0, -48},
                         Case{"half-step finetune", {.finetuneScale = 8}, 20, 70, 0, -24}}) {
        Module m = withCounts(31, 31);
        const std::vector<SampleRecord> records = {looped()};
        protracker::buildInstruments(m, records, c.rules);
        ASSERT_EQ(m.instruments.size(), 31u) << c.tracker;
        const Sample& s = m.samples[0];
        EXPECT_EQ(s.length, 200) << c.tracker;
        EXPECT_EQ(s.loopStart, c.loopStart) << c.tracker;
        // The loop length is doubled whatever the start's scale: 20 words give 40 bytes, so the
        // third case runs from 10 to 50.
        EXPECT_EQ(s.loopEnd, c.loopStart + 40) << c.tracker;
        EXPECT_EQ(s.flags & smp::Loop, smp::Loop) << c.tracker;
        const Instrument& ins = m.instruments[0];
        EXPECT_EQ(ins.name, "bass");
        EXPECT_EQ(ins.fadeout, c.fadeout) << c.tracker;
        EXPECT_EQ(ins.subInstrumentCount, 1);
        ASSERT_EQ(ins.subInstruments.size(), 1u);
        EXPECT_EQ(ins.subInstruments[0].volume, c.volume) << c.tracker;
        EXPECT_EQ(ins.subInstruments[0].finetune, c.finetune) << c.tracker;
        EXPECT_EQ(ins.subInstruments[0].pan, 128);
        EXPECT_EQ(ins.subInstruments[0].sampleIndex, 0);
        EXPECT_EQ(ins.subInstruments[0].transpose, 0);
    }
}

TEST(InstrumentBuilder, WhenASampleLoops) {
    struct Case {
        int loopStartWords, loopLengthWords, minLoopEnd;
        bool loops;
    };
    // A loop needs more than one word and must end, in bytes, no earlier than minLoopEnd. With a
    // minimum of 9, 0+4 words end at 8 and fail, while 0+5 and 2+3 both end at 10 and pass.
    for (const Case c : {Case{0, 1, 0, false},    // one word: Protracker's "no loop"
                         Case{0, 2, 0, true},
                         Case{0, 4, 9, false},    // ends at byte 8, before Protracker's shortest
                         Case{0, 5, 9, true},
                         Case{2, 3, 9, true}}) {
        Module m = withCounts(1, 1);
        const std::vector<SampleRecord> records = {
            {.lengthWords = 50, .loopStartWords = c.loopStartWords, .loopLengthWords = c.loopLengthWords}};
        protracker::buildInstruments(m, records, {.minLoopEnd = c.minLoopEnd});
        EXPECT_EQ((m.samples[0].flags & smp::Loop) != 0, c.loops)
            << c.loopStartWords << "+" << c.loopLengthWords << " min " << c.minLoopEnd;
    }
}

// FC-M and the early Promizers: beyond three quarters of a semitone the
// note moves the other way.
TEST(InstrumentBuilder, FarFinetuneMovesTheNote) {
    Module m = withCounts(5, 5);
    const std::vector<SampleRecord> records = {{.finetune = 3}, {.finetune = 4}, {.finetune = -3}, {.finetune = -4},
                                               {.finetune = 7}};
    protracker::buildInstruments(m, records, protracker::kPackerRulesFarFinetune);
    // These records have no length, yet the lambda indexes subInstruments[0], so it relies on the
    // builder adding an entry for them. A finetune of 4 scales to 64, which is beyond 48, and
    // gives -1; -4 gives +1.
    const auto transpose = [&](int i) { return m.instruments[static_cast<std::size_t>(i)].subInstruments[0].transpose; };
    EXPECT_EQ(transpose(0), 0);    // 48/128: not beyond
    EXPECT_EQ(transpose(1), -1);
    EXPECT_EQ(transpose(2), 0);
    EXPECT_EQ(transpose(3), 1);
    EXPECT_EQ(transpose(4), -1);
}

// An empty record is an instrument without a sample; records beyond the
// header's counts are not written anywhere.
TEST(InstrumentBuilder, CountsComeFromTheHeader) {
    Module m = withCounts(2, 2);
    const std::vector<SampleRecord> records = {{}, looped(), looped()};
    protracker::buildInstruments(m, records, protracker::kPackerRules);
    ASSERT_EQ(m.instruments.size(), 2u);
    ASSERT_EQ(m.samples.size(), 2u);
    EXPECT_EQ(m.instruments[0].subInstrumentCount, 0);
    EXPECT_EQ(m.instruments[1].subInstrumentCount, 1);

    Module fewer = withCounts(31, 31);
    protracker::buildInstruments(fewer, records, protracker::kPackerRules);
    // Index 3 is the first slot without a record: it exists because the header says 31, but its
    // list stays empty.
    EXPECT_EQ(fewer.instruments[3].subInstrumentCount, 0);
    EXPECT_TRUE(fewer.instruments[3].subInstruments.empty());
}

}  // namespace
}  // namespace trv
