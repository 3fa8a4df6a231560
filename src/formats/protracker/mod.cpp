// Noise/Fast/Protracker modules and their multichannel relatives, with a
// guess at the tracker that wrote them.
#include "formats/protracker/mod.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "formats/common/instrument_builder.h"
#include "formats/common/pattern_reader.h"
#include "formats/common/protracker_commands.h"
#include "formats/common/protracker_header.h"
#include "formats/common/sample_loop.h"
#include "formats/common/sample_table.h"
#include "formats/formats.h"
#include "formats/protracker/commands.h"
#include "load/file_io.h"
#include "load/ingest.h"
#include "load/toolkit.h"
#include "model/effects.h"
#include "model/flags.h"

namespace trv {

namespace {

using protracker::kRows;
using protracker::SampleRecord;
using InstrumentRecords = std::array<SampleRecord, protracker::kSamples>;
// The limit covers only the two-digit form: "32CH" is accepted, "33CH" is not this format.
constexpr int kMaxChannelsTwoDigit = 32;

struct Signature {
    const char* id;
    const char* type;
    const char* tracker;
    int channels;
    bool sure;   // the tracker is known; no guessing
};

// Only rows with false in the last column go on to guessTracker, which may replace the type, the
// tracker and even the channel count given here.
constexpr Signature kSignatures[] = {
    {"M.K.", "4 channel MOD", "Protracker", 4, false},
    {"M!K!", "4 channel MOD", "Protracker", 4, true},
    {"M&K!", "4 channel MOD", "Noisetracker", 4, true},
    {"N.T.", "4 channel MOD", "Noisetracker", 4, true},
    {"6CHN", "6 channel MOD", "Fast Tracker", 6, false},
    {"8CHN", "8 channel MOD", "Fast Tracker", 8, false},
    {"CD81", "8 channel MOD", "Octalyser", 8, true},
};

struct Detection {
    std::string type;
    std::string tracker;
    int channels = 0;
    bool sure = false;
    // Set only for the digit forms. It makes loadModBody clear AmigaRange even for "04CH", whose
    // four channels have just set it.
    bool multichannel = false;
};

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The signature table first, then the digit forms "xxCH" and "xCHN".
std::optional<Detection> detect(const std::array<char, 4>& sig) {
    // The mark has four bytes and no terminator, so it is compared by size and not as a string.
    for (const auto& s : kSignatures)
        if (std::memcmp(sig.data(), s.id, sig.size()) == 0) return Detection{s.type, s.tracker, s.channels, s.sure, false};
    int channels = 0;
    if (sig[2] == 'C' && sig[3] == 'H' && isDigit(sig[0]) && isDigit(sig[1])) {
        // "12CH" gives 1 * 10 + 2 = 12 channels.
        channels = (sig[0] - '0') * 10 + (sig[1] - '0');
        if (channels > kMaxChannelsTwoDigit) return std::nullopt;
    } else if (sig[1] == 'C' && sig[2] == 'H' && sig[3] == 'N' && sig[0] >= '1' && sig[0] <= '9') {
        // "6CHN" and "8CHN" were already taken by the table, so this serves the other digits:
        // "5CHN" gives 5 channels and counts as sure.
        channels = sig[0] - '0';
    } else {
        return std::nullopt;
    }
    // "00CH" would leave a module without channels.
    if (channels == 0) return std::nullopt;
    return Detection{"Multichannel MOD", "TakeTracker/FastTracker II", channels, true, true};
}

// "st-01:" style names of Soundtracker sample disks.
bool isDiskLabel(const std::string& n) {
    // The length test comes first because it keeps the indexes 0 to 5 inside the string.
    return n.size() >= 6 && (n[0] == 's' || n[0] == 'S') && (n[1] == 't' || n[1] == 'T') && n[2] == '-' &&
           isDigit(static_cast<std::uint8_t>(n[3])) && isDigit(static_cast<std::uint8_t>(n[4])) && n[5] == ':';
}

// Reject makes loadModBody give the file up, SeparateSamples makes it take the sample data from
// other files, and Done lets loading go on as usual.
enum class Guess { Done, Reject, SeparateSamples };

struct GuessInput {
    bool mk = false;            // signature "M.K."
    std::uint64_t fileSize = 0;
    std::uint64_t sampleBytes = 0;
    int patterns = 0;
    int restartByte = 0;
};

// Tells trackers apart by the fingerprints they leave: the file size, the
// restart byte and the habits of their instrument records.
Guess guessTracker(const GuessInput& in, const InstrumentRecords& inst, Detection& d,
                   ModuleHeader& header) {
    const std::uint64_t body = protracker::kModHeaderBytes;
    const std::uint64_t p = static_cast<std::uint64_t>(in.patterns);
    // 2048 bytes are 64 rows of 8 channels at 4 bytes, twice a four-channel pattern. The mark is
    // the same in both cases, so only the size shows it: 10 patterns take 20480 bytes, not 10240.
    // Read as four channels, the second half of the patterns would be taken for sample data.
    if (in.mk && in.fileSize == body + p * 2048 + in.sampleBytes) {
        d.channels = 8;
        d.type = "WOW M.K. 8 channel MOD";
        d.tracker = "Mod's Grave";
        return Guess::Done;
    }
    // 768 bytes are 64 rows of 4 channels at 3 bytes, while the event decoder here takes 4 bytes
    // per event.
    if (in.fileSize == body + p * 768 + in.sampleBytes) return Guess::Reject;
    // 1024 bytes are 64 rows of 4 channels at 4 bytes, and the file ends right after the patterns
    // although its records may declare sample data.
    if (in.mk && in.fileSize == body + p * 1024) {
        d.type = "4 channel song";
        d.tracker = "Protracker";
        return Guess::SeparateSamples;
    }

    const int n = d.channels;
    const int r = in.restartByte;
    const auto any = [&](auto pred) { return std::any_of(inst.begin(), inst.end(), pred); };
    const bool someLoopLengthZero = any([](const SampleRecord& i) { return i.loopLengthWords == 0; });
    const bool someDiskLabel = any([](const SampleRecord& i) { return isDiskLabel(i.name); });

    // Tested before the general range below, so that a byte equal to the pattern count, such as 20
    // with 20 patterns, is not taken as a restart position.
    if (n == 4 && r == in.patterns) {
        d.tracker = "Soundtracker";
    } else if (n == 4 && r == 0x78) {
        d.tracker = "Noisetracker";
    } else if (r <= 0x7E) {
        d.tracker = n == 4 ? "Noisetracker" : "(unknown)";
        // Besides naming the tracker, this branch changes playback: here the byte is a real
        // position in the order list.
        header.restartPosition = r;
    }
    if (n != 4 && r == 0x7F) d.tracker = "(unknown)";
    if (n == 4 && r == 0x7F && someLoopLengthZero) d.tracker = "Protracker clone";
    // The instrument records are consulted only for restart bytes up to 0x7E other than 0x78. A
    // four-channel file with 0x7F and no zero loop length therefore keeps the "Protracker" of the
    // signature table.
    if (r == 0x78 || r > 0x7E) return Guess::Done;

    if (!someLoopLengthZero) {
        if (any([](const SampleRecord& i) { return i.lengthWords == 1 && i.volume == 0; }))
            d.tracker = "Probably converted";
        else if (someDiskLabel)
            ;   // keeps the tracker found from the restart byte
        else if (any([](const SampleRecord& i) { return i.lengthWords == 0 && i.loopLengthWords == 1; }))
            d.tracker = n == 4 ? "old Noisetracker" : (n == 6 || n == 8) ? "Octalyser" : "Unknown. Email brennet!";
        else
            d.tracker = "Maybe Protracker";
        return Guess::Done;
    }
    // Records 16 to 31 (indexes 15 to 30) must be unnamed and empty, as they are when a
    // 15-instrument song is stored in a 31-instrument header.
    const bool upperEmpty = std::all_of(inst.begin() + 15, inst.end(), [](const SampleRecord& i) {
        return i.name.empty() && i.lengthWords == 0;
    });
    if (upperEmpty && isDiskLabel(inst[14].name)) {
        d.tracker = "converted 15 instrument";
    } else if (someDiskLabel) {
        d.tracker = "Unknown (converted?)";
    } else if (n == 4 || n == 6 || n == 8) {
        d.tracker = "Fast Tracker";
        // The guess affects more than the report: it takes back the period limits that loadModBody
        // set for four channels.
        header.flags &= ~hdr::AmigaRange;
    } else {
        d.tracker = "No idea";
    }
    return Guess::Done;
}

}  // namespace

// Protracker's commands, with E8x as a pan in sixteen steps.
Command modCommand(unsigned stored, std::uint8_t param) {
    return withExtended(protrackerCommand(stored, param), kExtendedWithPan);
}

namespace mod {

// Note and instrument come from the common decoder; the effect is then replaced by modCommand's.
// The low half of the third byte is the command and the fourth byte its parameter, so 0x1E 0x8F is
// command E with parameter 0x8F.
Event decodeModEvent(std::span<const std::uint8_t, 4> bytes) {
    Event e = decodeProtrackerEvent(bytes);
    const Command c = modCommand(bytes[2] & 0x0F, bytes[3]);
    e.effect = c.effect;
    e.param = c.param;
    return e;
}

// Names, volumes and finetunes are taken from the stored records, lengths from the built samples,
// so buildInstruments must have run.
void reportInstruments(LoadReport& report, const Module& m, std::span<const SampleRecord> records, bool listEveryAtFour,
                       LoopMark mark) {
    protracker::startSampleTable(report, {.heading = "     Instrument name        Len  LBeg LEnd L Vol Fin\n"});
    for (std::size_t i = 0; i < records.size() && i < m.samples.size(); ++i) {
        const auto& rec = records[i];
        const auto& s = m.samples[i];
        const bool trivial = rec.name.empty() && s.length <= 2;
        if (trivial && !listEveryAtFour) continue;
        // Stored loop lengths count words, and a length of 1 stands for no loop; 2 is the shortest
        // that is marked.
        const bool looped = mark == LoopMark::SampleFlag ? (s.flags & smp::Loop) != 0 : rec.loopLengthWords > 1;
        protracker::sampleRow(report, static_cast<int>(i), rec.name, s, looped, rec.volume, rec.finetune,
                              trivial ? ReportGate{4} : ReportGate{2});
    }
}

namespace {

// A sample file next to the module, named after the instrument. Only a
// plain file name is accepted: names from the file must not reach another
// directory.
bool safeSampleName(const std::string& name) {
    // "." and ".." contain no slash, so they need tests of their own.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A song without sample data: the samples are the files beside it named
// after its instruments.
void readSamplesBeside(LoadContext& ctx) {
    const Module& m = ctx.module;
    const Options& o = ctx.options;
    const auto slash = o.moduleFile.rfind('/');
    // The slash is kept so the name can be appended directly: "songs/a.mod" gives "songs/", and a
    // bare "a.mod" gives an empty prefix.
    const std::string directory = slash == std::string::npos ? std::string() : o.moduleFile.substr(0, slash + 1);
    protracker::forEachSample(ctx, 0, [&](int i, const Sample& s) {
        const std::string& name = m.instruments[static_cast<std::size_t>(i)].name;
        if (!safeSampleName(name)) return false;
        std::vector<std::uint8_t> bytes;
        // At most the length declared in the header is requested, and a file that cannot be read
        // leaves its instrument without data from here.
        if (readFileHead(directory + name, bytes, static_cast<std::uint64_t>(s.length)) != FileRead::Ok) return false;
        Reader sampleFile(bytes);
        ingestFromFile(ctx, sampleFile, i, s);
        return true;
    });
}

}  // namespace

}  // namespace mod

int loadModBody(LoadContext& ctx, bool fromIff) {
    Reader& file = ctx.file;
    Module& m = ctx.module;
    Options& o = ctx.options;
    if (!fromIff) {
        file.seek(0);
        resetHeader(m.header);
    }
    m.header.instrumentCount = protracker::kSamples;
    m.header.sampleCount = protracker::kSamples;
    m.header.channelCount = fromIff ? 4 : 0;
    if (m.header.channelCount == 4) m.header.flags |= hdr::AmigaRange;

    const protracker::ModHeader header = protracker::readModHeader(file);
    const auto& sig = header.mark;
    auto detected = detect(sig);
    if (!detected) return ld::NotThisFormat;
    Detection d = *detected;
    // Protracker's period limits apply to the 4-channel Amiga formats; the
    // PC multichannel trackers and Fast Tracker play beyond them.
    if (d.channels == 4) m.header.flags |= hdr::AmigaRange;
    // Has to follow the line above, which would otherwise set the flag again for "04CH".
    if (d.multichannel) m.header.flags &= ~hdr::AmigaRange;
    m.header.channelCount = d.channels;

    if (!fromIff) o.moduleName = header.title;
    m.header.songLength = header.songLength;
    if (m.header.restartPosition >= m.header.songLength) m.header.restartPosition = 0;
    std::copy(header.orders.begin(), header.orders.end(), m.orders.begin());
    int highest = 0;
    for (const int entry : header.orders) {
        // The scan is not bounded by the song length: a pattern named only beyond the song's end
        // still counts, since it takes room in the file before the samples. Orders 0, 2, 1 give a
        // highest entry of 2 and so 3 patterns.
        if (entry & 0x80) break;
        highest = std::max(highest, entry);
    }
    m.header.patternCount = highest + 1;

    const InstrumentRecords& inst = header.samples;
    const std::uint64_t sampleBytes = protracker::totalSampleBytes(inst);
    protracker::SampleRules rules = protracker::kProtrackerRules;
    // With scale 1 the stored loop start counts bytes instead of words.
    if (o.flags & flags::HalveLoopStart) rules.loopStartScale = 1;
    protracker::buildInstruments(m, inst, rules);

    bool separateFiles = false;
    // A sure signature skips the size checks and the restart byte altogether.
    if (!d.sure) {
        GuessInput in;
        in.mk = std::memcmp(sig.data(), "M.K.", sig.size()) == 0;
        in.fileSize = file.size();
        in.sampleBytes = sampleBytes;
        in.patterns = m.header.patternCount;
        in.restartByte = header.restartByte;
        switch (guessTracker(in, inst, d, m.header)) {
        case Guess::Reject: return ld::NotThisFormat;
        case Guess::SeparateSamples: separateFiles = true; break;
        case Guess::Done: break;
        }
        // The guess may have turned 4 channels into 8, and the track count and pattern layout
        // below depend on the final number.
        m.header.channelCount = d.channels;
    }

    m.header.trackCount = m.header.channelCount * m.header.patternCount;
    if (!fromIff) {
        char type[64];
        // The precision in %4.4s stops after four characters, which the unterminated mark needs.
        std::snprintf(type, sizeof type, "%4.4s (%s)", sig.data(), d.type.c_str());
        o.moduleType = type;
        ctx.report.header(o, m.header.songLength, d.tracker, "");
    }
    mod::reportInstruments(ctx.report, m, inst, true);
    // The tracks must exist before events are written to them, and the patterns are read before
    // the samples because they come first in the file.
    layOutPatterns(m, kRows);
    protracker::readGridPatterns<protracker::kEventBytes>(ctx, mod::decodeModEvent);
    if (separateFiles)
        mod::readSamplesBeside(ctx);
    else
        protracker::readSamples(ctx);

    // The choice goes by the final channel count alone, so "2CHN" gets the Protracker behaviour
    // and an eight-channel "M.K." file does not.
    if (m.header.channelCount > 4) o.flags |= flags::KeepChannelWithoutInstrument | flags::InstrumentOnlyPending;
    else o.flags |= flags::ProtrackerNoteDelay | flags::SampleSwap;
    return ld::Loaded;
}

int loadMod(LoadContext& ctx) { return loadModBody(ctx, false); }

}  // namespace trv
