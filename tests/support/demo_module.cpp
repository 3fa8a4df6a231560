/*
 * Composes a four-pattern tune and encodes it as a 4-channel Protracker module. The sample
 * functions compute signed 8-bit waveforms, the pattern functions fill grids of cells, and
 * composeDemoModule writes header, patterns and sample data in that order. Channel 0 carries the
 * drums, 1 the bass, 2 the lead, and 3 either hats or arpeggios. Everything comes from constants
 * and a noise source with a fixed seed, so repeated calls in one build give the same bytes.
 */
#include "support/demo_module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include "support/byte_writer.h"

namespace trv::test {
namespace {

constexpr int kRows = 64;
constexpr int kChannels = 4;
constexpr double kRate = 8287.0;   // a sample played at C-2 runs at this rate

// Protracker periods (finetune 0), octaves 1 to 3.
constexpr std::array<int, 36> kPeriods{
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// "A-2" style note names to periods.
int period(std::string_view name) {
    static constexpr std::string_view kNames[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    // The octave digit must be 1 to 3 to stay inside the table. "A-2" gives (2 - 1) x 12 + 9 = 21,
    // which is period 254.
    for (int i = 0; i < 12; ++i)
        if (name.substr(0, 2) == kNames[i]) return kPeriods[static_cast<std::size_t>((name[2] - '1') * 12 + i)];
    return 0;
}

// Numbered from 1, since 0 in a pattern event means no sample. The order must match the one in
// which composeDemoModule adds the samples.
enum Sample { Kick = 1, Snare, Hat, Bass, Lead, Pluck };

struct Cell {
    int sample = 0, period = 0, effect = 0, param = 0;
};
using PatternGrid = std::array<std::array<Cell, kChannels>, kRows>;

std::int8_t clip(double v) { return static_cast<std::int8_t>(std::clamp(std::lround(v), -127L, 127L)); }

// A small deterministic noise source.
class Noise {
public:
    double next() {
        // The unsigned state wraps at 32 bits by design. Bits 16 to 30 give 0 to 32767, which the
        // next line scales to -1 up to just below 1.
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<double>((state_ >> 16) & 0x7FFF) / 16384.0 - 1.0;
    }

private:
    std::uint32_t state_ = 20261216u;
};

std::vector<std::int8_t> kick() {
    std::vector<std::int8_t> s(3200);
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = 45.0 + 110.0 * std::exp(-t / 0.03);
        // The pitch drops from 155 Hz towards 45 Hz, so the phase is summed step by step; sin(2 pi
        // f t) with a changing f would not follow the intended pitch.
        phase += 2 * std::numbers::pi * f / kRate;
        s[i] = clip(125.0 * std::sin(phase) * std::exp(-t / 0.14));
    }
    return s;
}

std::vector<std::int8_t> snare(Noise& n) {
    std::vector<std::int8_t> s(2600);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double tone = std::sin(2 * std::numbers::pi * 185.0 * t) * std::exp(-t / 0.05);
        s[i] = clip((70.0 * n.next() * std::exp(-t / 0.09)) + 50.0 * tone);
    }
    return s;
}

std::vector<std::int8_t> hat(Noise& n) {
    std::vector<std::int8_t> s(800);
    double last = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double x = n.next();
        // The difference of neighbouring noise values removes the low frequencies. It can reach
        // almost 2 either way, hence the factor 0.5.
        s[i] = clip(90.0 * (x - last) * 0.5 * std::exp(-t / 0.02));
        last = x;
    }
    return s;
}

// One looped cycle: played at C-1 a 64-byte cycle sounds C two octaves below middle C.
std::vector<std::int8_t> bassCycle() {
    std::vector<std::int8_t> s(64);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double x = static_cast<double>(i) / 64.0;
        // Rises from -1 to 1 over the first half and falls back over the second. With the square
        // added the peak is at i = 31: 93.75 + 20 rounds to 114, so nothing is clipped.
        const double tri = x < 0.5 ? 4 * x - 1 : 3 - 4 * x;
        const double sq = x < 0.5 ? 1.0 : -1.0;
        s[i] = clip(100.0 * tri + 20.0 * sq);
    }
    return s;
}

std::vector<std::int8_t> leadCycle() {
    std::vector<std::int8_t> s(32);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double x = static_cast<double>(i) / 32.0;
        const double saw = 1.0 - 2.0 * x;
        // 10 of the 32 bytes are high and 22 low; 10 x 1 against 22 x 0.45 = 9.9 keeps the pulse
        // nearly free of a constant offset.
        const double pulse = x < 0.3 ? 1.0 : -0.45;
        s[i] = clip(60.0 * saw + 45.0 * pulse);
    }
    return s;
}

// A plucked tone: a few cycles decaying, then a quiet loop.
std::vector<std::int8_t> pluck() {
    std::vector<std::int8_t> s(32 * 48);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double x = static_cast<double>(i % 32) / 32.0;
        const double cyc = static_cast<double>(i) / 32.0;
        const double v = std::sin(2 * std::numbers::pi * x) + 0.35 * std::sin(6 * std::numbers::pi * x);
        s[i] = clip(90.0 * v * std::exp(-cyc / 18.0));
    }
    return s;
}

// The data length and loopStart must be even, because the module header stores both in 16-bit
// words.
struct SampleDef {
    std::string name;
    std::vector<std::int8_t> data;
    int volume;
    bool loop;
    int loopStart;   // bytes
};

// Replaces the whole cell, including an effect set earlier, so fx() on the same cell has to come
// after it.
void put(PatternGrid& g, int row, int ch, int sample, std::string_view note, int effect = 0, int param = 0) {
    g[static_cast<std::size_t>(row)][static_cast<std::size_t>(ch)] = Cell{sample, note.empty() ? 0 : period(note), effect, param};
}
// Changes the effect alone; a sample and note already in the cell stay.
void fx(PatternGrid& g, int row, int ch, int effect, int param) {
    Cell& c = g[static_cast<std::size_t>(row)][static_cast<std::size_t>(ch)];
    c.effect = effect;
    c.param = param;
}

// Four chords of 16 rows: A minor, F, C, G.
struct Chord {
    const char* root;
    const char* fifth;
    const char* arpRoot;
    int arpeggio;
};
// The arpeggio parameter holds two semitone offsets, one per nibble: 0x37 adds a minor third and a
// fifth, 0x47 a major third and a fifth.
constexpr std::array<Chord, 4> kChords{{{"A-1", "E-2", "A-2", 0x37},
                                        {"F-1", "C-2", "F-2", 0x47},
                                        {"C-2", "G-1", "C-2", 0x47},
                                        {"G-1", "D-2", "G-2", 0x47}}};

void drums(PatternGrid& g, bool fill) {
    for (int block = 0; block < 4; ++block) {
        const int b = block * 16;
        put(g, b + 0, 0, Kick, "C-2");
        put(g, b + 4, 0, Snare, "C-2");
        put(g, b + 8, 0, Kick, "C-2");
        put(g, b + 10, 0, Kick, "C-2", 0xC, 40);
        put(g, b + 12, 0, Snare, "C-2");
        if (fill && block == 3) {
            put(g, b + 14, 0, Snare, "C-2", 0xC, 36);
            put(g, b + 15, 0, Snare, "D-2", 0xC, 48);
        }
    }
}

void hats(PatternGrid& g) {
    for (int r = 0; r < kRows; r += 2) put(g, r, 3, Hat, "C-3", 0xC, (r % 4 == 0) ? 34 : 20);
}

void bass(PatternGrid& g) {
    for (int block = 0; block < 4; ++block) {
        const Chord& c = kChords[static_cast<std::size_t>(block)];
        const int b = block * 16;
        put(g, b + 0, 1, Bass, c.root);
        put(g, b + 6, 1, Bass, c.root, 0xC, 40);
        put(g, b + 8, 1, Bass, c.fifth);
        put(g, b + 12, 1, Bass, c.root, 0xC, 48);
        put(g, b + 14, 1, Bass, c.fifth, 0xC, 36);
    }
}

// Writes to channel 3 like hats(), so a pattern uses one or the other. An arpeggio lasts only for
// its own row; the extra effect on row 2 of each block repeats it while the first note still
// sounds.
void arpeggios(PatternGrid& g) {
    for (int block = 0; block < 4; ++block) {
        const Chord& c = kChords[static_cast<std::size_t>(block)];
        for (int r = 0; r < 16; r += 4) put(g, block * 16 + r, 3, Pluck, c.arpRoot, 0x0, c.arpeggio);
        fx(g, block * 16 + 2, 3, 0x0, c.arpeggio);
    }
}

struct Phrase {
    int row;
    const char* note;
};

void melody(PatternGrid& g, const std::vector<Phrase>& phrase) {
    for (const Phrase& p : phrase) put(g, p.row, 2, Lead, p.note);
}

std::vector<PatternGrid> patterns() {
    std::vector<PatternGrid> out(4);
    // 0: intro, drums, bass and hats.
    drums(out[0], false);
    bass(out[0]);
    hats(out[0]);
    // 1: the tune.
    drums(out[1], false);
    bass(out[1]);
    hats(out[1]);
    melody(out[1], {{0, "E-2"}, {4, "A-2"}, {6, "B-2"}, {8, "C-3"}, {12, "B-2"}, {14, "A-2"},
                    {16, "A-2"}, {20, "C-3"}, {24, "F-2"}, {28, "A-2"},
                    {32, "G-2"}, {36, "E-2"}, {40, "G-2"}, {42, "C-3"}, {44, "E-3"},
                    {48, "D-3"}, {52, "B-2"}, {56, "G-2"}, {60, "B-2"}});
    // Vibrato two rows into the longer notes; rows 10, 26, 46 and 58 hold no note of their own.
    for (int r : {8, 24, 44, 56}) fx(out[1], r + 2, 2, 0x4, 0x46);
    // 2: higher answer over chord arpeggios.
    drums(out[2], true);
    bass(out[2]);
    arpeggios(out[2]);
    melody(out[2], {{0, "C-3"}, {4, "E-3"}, {8, "D-3"}, {10, "C-3"}, {12, "B-2"},
                    {16, "A-2"}, {20, "C-3"}, {22, "F-3"}, {24, "E-3"},
                    {32, "E-3"}, {36, "G-3"}, {40, "E-3"}, {44, "C-3"},
                    {48, "D-3"}, {52, "B-2"}, {56, "G-2"}});
    // With effect 3 the note is a target and does not restart the sample. From G-2 to A-2 the
    // period falls from 285 to 254, 31 units, which 8 per tick covers in 4 ticks.
    put(out[2], 58, 2, 0, "A-2", 0x3, 0x08);   // glide up to close the phrase
    for (int r : {4, 24, 40}) fx(out[2], r + 2, 2, 0x4, 0x56);
    // 3: the tune again, fading out to the end.
    drums(out[3], false);
    bass(out[3]);
    hats(out[3]);
    melody(out[3], {{0, "E-2"}, {4, "A-2"}, {6, "B-2"}, {8, "C-3"}, {12, "B-2"}, {14, "A-2"},
                    {16, "A-2"}, {20, "C-3"}, {24, "F-2"}, {28, "A-2"},
                    {32, "G-2"}, {36, "E-2"}, {40, "G-2"}, {42, "C-3"}, {44, "E-3"},
                    {48, "A-2"}});
    fx(out[3], 50, 2, 0x4, 0x34);
    for (int r = 52; r < kRows; ++r) fx(out[3], r, 1, 0xA, 0x02);
    // Replaces the G-1 that bass() put here, so the song ends on A under the lead's A-2.
    put(out[3], 48, 1, Bass, "A-1");
    for (int r = 48; r < kRows; ++r) {
        Cell& d = out[3][static_cast<std::size_t>(r)][0];
        d = Cell{};
    }
    // Has to follow the loop above, which empties the drum channel from row 48 on.
    put(out[3], 48, 0, Kick, "C-2");
    // The lead sample loops and would keep sounding, so the last row cuts it at tick 3.
    fx(out[3], 63, 2, 0xE, 0xC3);
    return out;
}

}  // namespace

std::vector<std::uint8_t> composeDemoModule() {
    Noise noise;
    std::vector<SampleDef> samples;
    samples.push_back({"kick", kick(), 64, false, 0});
    // The snare and the hat draw from the same noise source, so swapping these two lines would
    // change both samples.
    samples.push_back({"snare", snare(noise), 52, false, 0});
    samples.push_back({"hihat", hat(noise), 40, false, 0});
    samples.push_back({"bass", bassCycle(), 56, true, 0});
    samples.push_back({"lead", leadCycle(), 40, true, 0});
    // The loop covers the last 4 of 48 cycles. Starting on a cycle boundary keeps the waveform in
    // step when it wraps, and by then the decay has brought the level below 8.
    samples.push_back({"pluck", pluck(), 44, true, 32 * 44});

    ByteWriter w;
    w.text("tarvelo demo", 20);
    for (std::size_t i = 0; i < 31; ++i) {
        if (i < samples.size()) {
            const SampleDef& s = samples[i];
            const unsigned words = static_cast<unsigned>(s.data.size() / 2);
            w.text(s.name, 22).u16be(words).u8(0).u8(static_cast<unsigned>(s.volume));
            // Loop values are in words: the pluck has 768 in all, a start of 704 and a length of
            // 64. A length of 1 marks a sample without a loop.
            if (s.loop) w.u16be(static_cast<unsigned>(s.loopStart / 2)).u16be(words - static_cast<unsigned>(s.loopStart / 2));
            else w.u16be(0).u16be(1);
        } else {
            w.text("", 22).u16be(0).u8(0).u8(0).u16be(0).u16be(1);
        }
    }
    const std::vector<int> order{0, 1, 2, 3};
    w.u8(static_cast<unsigned>(order.size())).u8(127);
    // The table always takes 128 bytes, whatever the song length. Readers usually take the pattern
    // count from its highest entry, so the orders must reach the last pattern that patterns()
    // returns.
    for (std::size_t i = 0; i < 128; ++i) w.u8(i < order.size() ? static_cast<unsigned>(order[i]) : 0);
    w.raw("M.K.");
    for (const PatternGrid& g : patterns()) {
        for (const auto& row : g) {
            for (const Cell& c : row) {
                // The sample number is split over bytes 0 and 2, and the period's upper 4 bits
                // share byte 0. Sample 4 with period 508 (0x1FC), effect 0xC and parameter 40
                // becomes 01 FC 4C 28.
                w.u8(static_cast<unsigned>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
                w.u8(static_cast<unsigned>(c.period & 0xFF));
                w.u8(static_cast<unsigned>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
                w.u8(static_cast<unsigned>(c.param));
            }
        }
    }
    // Sample data has no offsets in the header; a reader finds it by adding up the lengths, so it
    // must follow in header order without gaps.
    for (const SampleDef& s : samples)
        for (std::int8_t v : s.data) w.u8(static_cast<std::uint8_t>(v));
    return w.take();
}

}  // namespace trv::test
