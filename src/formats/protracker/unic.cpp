// Unic Tracker modules: Protracker's header (with or without the title,
// with or without the 4-byte mark) and 3-byte events holding a note index.
// The file size is the real test: with the mark "UNIC" it is enough.
#include <cstdio>
#include <string>
#include <vector>

#include "formats/common/file_range.h"
#include "formats/common/packed_song.h"
#include "formats/common/protracker_commands.h"
#include "formats/common/protracker_header.h"
#include "formats/common/sample_table.h"
#include "formats/formats.h"
#include "load/toolkit.h"
#include "model/effects.h"
#include "model/flags.h"

namespace trv {
namespace {

using namespace protracker;

// Reads a module in one of two header layouts, trying the one with a title first and then the one
// that is 20 bytes shorter. Both go through loadVariant, which takes the difference off each
// header offset. It works out the file size from the pattern count and the sample lengths, and the
// match also tells whether the four mark bytes are there, which in turn fixes where the patterns
// start and which note base applies. Rejection comes before startPackedSong, so a failed first try
// has not built a song.
constexpr int kTitleBytes = 20;
constexpr int kHeaderBytes = 1084;       // with the title; 20 fewer without
constexpr int kInstrumentOffset = 20;
constexpr int kNameBytes = 20;
constexpr int kSongLengthOffset = 950;
constexpr int kOrderOffset = 952;
constexpr int kMarkOffset = 1080;
constexpr int kMarkBytes = 4;
constexpr int kUnicEventBytes = 3;
constexpr int kUnicPatternBytes = kRows * kChannels * kUnicEventBytes;   // 768
constexpr int kMaxPatterns = 127;
constexpr int kNoteBase = 36;
constexpr int kLowNoteBase = 24;          // the mark ends in '<'
constexpr int kNoNoteCode = 0x3F;

enum class Variant { WithTitle = 0, Laxity = 1 };

struct UnicRecord {
    SampleRecord sample;
    int finetune = 0;   // signed 16-bit, in 1/128 semitone
};

// The three bytes pack a 6-bit note code, a 5-bit instrument, a 4-bit command and its parameter.
// 41 2C 20 gives code 1, instrument 16 + 2 = 18 and command 0xC with 0x20.
Event decodeUnicEvent(std::span<const std::uint8_t, kUnicEventBytes> b, int noteBase) {
    Event e;
    const int code = b[0] & 0x3F;
    // Codes 0 and 0x3F mean no note, and a code that would pass the last note is dropped too. Code
    // 1 becomes note 37 with base 36, or 25 with base 24.
    if (code != 0 && code != kNoNoteCode && code + noteBase <= note::Last) e.note = static_cast<std::uint8_t>(code + noteBase);
    e.instrument = static_cast<std::uint8_t>(((b[0] & 0x40) >> 2) | (b[1] >> 4));
    // The command is set first because the test below looks at the translated effect. A break to
    // row 32, stored as 0x20, becomes 0x32.
    setProtrackerCommand(e, b[1] & 0x0F, b[2]);
    // The break row was stored in binary; the player reads it as two decimal digits.
    if (e.effect == fx::PatternBreak) e.param = static_cast<std::uint8_t>((e.param / 10) * 16 + e.param % 10);
    return e;
}

void reportSamples(LoadReport& report, const Module& m, const std::vector<UnicRecord>& recs) {
    startSampleTable(report, {.nameWidth = 20});
    for (std::size_t i = 0; i < m.samples.size(); ++i) {
        const Sample& s = m.samples[i];
        const SampleRecord& r = recs[i].sample;
        if (r.name.empty() && s.length <= 2) continue;
        sampleRow(report, static_cast<int>(i), r.name, s, (s.flags & smp::Loop) != 0, r.volume, recs[i].finetune);
    }
}

int loadVariant(LoadContext& ctx, Variant variant) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    begin(ctx);
    const int shift = variant == Variant::Laxity ? kTitleBytes : 0;
    const std::uint64_t headerBytes = kHeaderBytes - shift;
    if (!fits(file, 0, headerBytes - kMarkBytes)) return ld::NotThisFormat;

    file.seek(kInstrumentOffset - shift);
    std::vector<UnicRecord> recs(kSamples);
    for (auto& r : recs) {
        r.sample.name = cleanedName(file.text(kNameBytes));
        // This word takes the last two bytes of Protracker's 22-byte name, so the record is still
        // 30 bytes long. The byte skipped below is where Protracker keeps its own finetune.
        r.finetune = file.s16be();
        r.sample.lengthWords = file.u16be();
        file.skip(1);
        r.sample.volume = file.u8();
        r.sample.loopStartWords = file.u16be();
        r.sample.loopLengthWords = file.u16be();
    }
    const int songLength = file.at(kSongLengthOffset - shift);
    // From here on the song length is at most 127.
    if (songLength & 0x80) return ld::NotThisFormat;
    const auto orders = file.span(kOrderOffset - shift, kMaxOrders);
    const int patterns = patternCountFromOrders(orders, songLength);
    // In a file without the mark these are the first bytes of pattern data, so they are used only
    // where markPresent is true.
    const auto mark = file.span(kMarkOffset - shift, kMarkBytes);
    const bool unicMark = variant == Variant::WithTitle && file.bytesAtIs(kMarkOffset, "UNIC");

    std::vector<SampleRecord> samples;
    for (const auto& r : recs) samples.push_back(r.sample);
    bool markPresent = true;
    if (!unicMark) {
        const std::uint64_t expected =
            static_cast<std::uint64_t>(patterns) * kUnicPatternBytes + totalSampleBytes(samples) + headerBytes;
        // With 2 patterns, 1000 sample bytes and the title, 1536 + 1000 + 1084 = 3620 bytes means
        // the mark is there and 3616 means it is not. Any other size is refused.
        if (file.size() == expected - kMarkBytes)
            markPresent = false;
        else if (file.size() != expected)
            return ld::NotThisFormat;
    }
    if (patterns > kMaxPatterns || songLength == 0 || songLength > kMaxPatterns) return ld::NotThisFormat;
    // The patterns start at 1084 or 1080 with the title, and at 1064 or 1060 without it.
    const std::uint64_t patternOffset = headerBytes - (markPresent ? 0 : kMarkBytes);
    if (!fits(file, patternOffset, static_cast<std::uint64_t>(patterns) * kUnicPatternBytes)) return ld::NotThisFormat;

    std::string type;
    std::string title;
    if (variant == Variant::Laxity) {
        type = "UNIC Tracker 2 (Laxity)";
    } else {
        file.seek(0);
        title = file.text(kTitleBytes);
        if (!markPresent) {
            type = "UNIC Tracker (no magic)";
        } else {
            char text[48];
            std::snprintf(text, sizeof text, "UNIC Tracker [%02X %02X %02X %02X]", mark[0], mark[1], mark[2], mark[3]);
            type = text;
        }
    }
    // The flag matters only for the Laxity layout; files with a title use a scale of 2 either way.
    const int laxityLoopScale = (ctx.options.flags & flags::HalveLoopStart) ? 2 : 4;
    startPackedSong(ctx, {.type = type, .title = title, .orders = orders, .songLength = songLength, .patterns = patterns,
                          .samples = samples,
                          .rules = {.loopStartScale = variant == Variant::Laxity ? laxityLoopScale : 2,
                                    .fadeout = kPackerRules.fadeout}});
    // The 16-bit finetune is kept outside SampleRecord, so it is written over the instruments
    // after startPackedSong has built them. at(0) throws if an instrument has no sub-instrument.
    for (std::size_t i = 0; i < m.samples.size(); ++i) m.instruments[i].subInstruments.at(0).finetune = recs[i].finetune;
    reportSamples(ctx.report, m, recs);

    const int noteBase = markPresent && mark[3] == '<' ? kLowNoteBase : kNoteBase;
    file.seek(patternOffset);
    readGridPatterns<kUnicEventBytes>(
        ctx, [noteBase](std::span<const std::uint8_t, kUnicEventBytes> b) { return decodeUnicEvent(b, noteBase); });
    finishPackedSong(ctx);
    return ld::Loaded;
}

}  // namespace

int loadUnic(LoadContext& ctx) {
    if (loadVariant(ctx, Variant::WithTitle) == ld::Loaded) return ld::Loaded;
    ctx.options.moduleName.clear();
    ctx.options.moduleType.clear();
    return loadVariant(ctx, Variant::Laxity);
}

}  // namespace trv
