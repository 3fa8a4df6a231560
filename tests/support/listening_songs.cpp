/*
 * Composes one three-pattern, four-channel song in a ModFixture and turns it into the bytes of
 * several Amiga module formats. writeSong is the single source of the notes, samples and orders.
 * The per-format functions call it directly or through listeningMod, copy the result into their
 * own fixture or spec, and translate units and commands where the layouts differ. listeningSongs
 * then gathers the built files under their names. A change in writeSong therefore reaches all the
 * formats, and a new effect there also needs a decision in the Ultimate Soundtracker and SoundFX
 * translations.
 */
#include "support/listening_songs.h"

#include <cmath>

#include "support/amiga_packers.h"
#include "support/m15_writer.h"
#include "support/pt3_writer.h"
#include "support/sfx_writer.h"
#include "support/startrekker_fixture.h"

namespace trv::test {
namespace {

using Wave = std::vector<std::uint8_t>;

// Rounds to a signed 8-bit sample and stores its two's complement pattern, so -90 becomes 0xA6.
// Callers keep their values within -128..127.
std::uint8_t byteOf(double v) { return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(v))); }

// A looped square wave: 32 bytes a cycle.
Wave square() {
    Wave w(1024);
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = byteOf(i % 32 < 16 ? 90 : -90);
    return w;
}

// A saw of 64 bytes a cycle that dies away: a plucked one-shot note.
Wave pluck() {
    // The saw climbs from -110 by 3.5 a byte to 110.5, while the second factor falls evenly from 1
    // to 1/4096. The sample so ends close to zero and can stop without a click.
    Wave w(4096);
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = byteOf((static_cast<double>(i % 64) * 3.5 - 110) * (1 - static_cast<double>(i) / w.size()));
    return w;
}

// A triangle of 32 bytes a cycle whose loop is its second half.
Wave triangle() {
    // 512 bytes are 16 whole cycles, so the loop that writeSong starts at byte 256 begins on a
    // cycle boundary and joins without a jump.
    Wave w(512);
    for (std::size_t i = 0; i < w.size(); ++i) {
        const int phase = static_cast<int>(i % 32);
        // Rises from -100 at phase 0 to 100 at phase 16, then falls to -87.5 at phase 31, one step
        // short of the next cycle's -100.
        w[i] = byteOf(phase < 16 ? -100 + phase * 12.5 : 100 - (phase - 16) * 12.5);
    }
    return w;
}

// Decaying noise: a drum.
Wave drum() {
    Wave w(3000);
    // The fixed seed and wrapping unsigned arithmetic give the same noise in each run, which keeps
    // the files reproducible.
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < w.size(); ++i) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 of the state become a value in -128..127. The envelope below leaves about
        // 37% of it at byte 700 and under 2% at the end.
        const double v = static_cast<double>(static_cast<int>((x >> 16) & 0xFF) - 128);
        w[i] = byteOf(v * std::exp(-static_cast<double>(i) / 700.0));
    }
    return w;
}

// Instrument numbers as cells store them, counted from 1; the array index is one less. A cell with
// period 0 and instrument 0 starts no note and carries just its command.
constexpr int kSquare = 1, kPluck = 2, kTriangle = 3, kDrum = 4;
// Amiga periods, where a smaller number is a higher note and halving goes up an octave: 856, 428
// and 214 are the same note in three octaves.
constexpr int kScale[] = {856, 762, 678, 640, 570, 508, 453, 428, 381, 339, 320, 285, 254, 226, 214, 190};

// Cells of the song, as (pattern, row, channel, cell); `full` adds the
// commands Soundtracker did not know, `tempo` a tempo command (F8C), which
// only Protracker's own files take as a tempo.
void writeSong(ModFixture& f, bool full, bool tempo) {
    f.songLength = 3;
    f.orders = {0, 1, 2};
    f.sample(kSquare - 1, square(), "square");
    // Loop fields count words of two bytes: 512 words cover the whole 1024-byte square.
    f.instruments[kSquare - 1].loopLengthWords = 512;
    f.sample(kPluck - 1, pluck(), "pluck");
    f.instruments[kPluck - 1].volume = 48;
    f.sample(kTriangle - 1, triangle(), "triangle");
    // Start and length of 128 words each loop bytes 256 to 511, the second half of the triangle.
    f.instruments[kTriangle - 1].loopStartWords = 128;
    f.instruments[kTriangle - 1].loopLengthWords = 128;
    f.sample(kDrum - 1, drum(), "drum");

    // Pattern 0: a scale, a bass with volumes, drums and an arpeggio.
    for (int i = 0; i < 16; ++i) f.set(0, 4 * i, 0, {kScale[i], kSquare, 0, 0});
    f.set(0, 0, 1, {856, kTriangle, 0, 0});
    f.set(0, 16, 1, {640, kTriangle, 0xC, 0x20});
    f.set(0, 32, 1, {570, kTriangle, 0xC, 0x30});
    f.set(0, 48, 1, {428, kTriangle, 0, 0});
    // Rows divisible by 16 get the low drum at full volume 0x40; the rows halfway between get a
    // higher one at 0x20.
    for (int r = 0; r < 64; r += 8) f.set(0, r, 2, {r % 16 ? 320 : 428, kDrum, 0xC, r % 16 ? 0x20 : 0x40});
    f.set(0, 0, 3, {428, kPluck, 0x0, 0x47});
    // These rows hold no note, so the pluck of row 0 rings on while the arpeggio changes from 0,
    // 4, 7 semitones to 0, 3, 7.
    for (int r = 1; r < 16; ++r) f.set(0, r, 3, {0, 0, 0x0, 0x37});
    f.set(0, 32, 3, {320, kPluck, 0, 0});

    // Pattern 1: slides and volume slides.
    f.set(1, 0, 0, {428, kSquare, 0x1, 0x02});
    // The slide works per tick after a row's first, so at speed 6 a row moves the period by 10 and
    // the eight rows take it from 428 to 348.
    for (int r = 1; r < 8; ++r) f.set(1, r, 0, {0, 0, 0x1, 0x02});
    f.set(1, 8, 0, {428, kSquare, 0x2, 0x03});
    for (int r = 9; r < 16; ++r) f.set(1, r, 0, {0, 0, 0x2, 0x03});
    f.set(1, 16, 0, {640, kSquare, 0xA, 0x02});
    // Eight rows of five ticks lower the volume by up to 80, more than its range of 64, so it
    // reaches 0 before row 24 raises it again.
    for (int r = 17; r < 24; ++r) f.set(1, r, 0, {0, 0, 0xA, 0x02});
    f.set(1, 24, 0, {0, 0, 0xA, 0x30});
    f.set(1, 32, 0, {214, kSquare, 0, 0});
    f.set(1, 0, 1, {856, kTriangle, 0, 0});
    f.set(1, 32, 1, {678, kTriangle, 0xC, 0x10});
    for (int r = 0; r < 64; r += 16) f.set(1, r, 2, {428, kDrum, 0, 0});
    f.set(1, 0, 3, {254, kPluck, 0, 0});
    f.set(1, 16, 3, {226, kPluck, 0, 0});
    f.set(1, 48, 3, {190, kPluck, 0xF, 0x03});  // speed 3
    if (full) {
        // Tone portamento, vibrato, tremolo, offset and the E commands.
        f.set(1, 40, 0, {320, kSquare, 0x3, 0x06});
        // Parameter 0 repeats the last speed. At 6 a tick, 30 a row, the period goes from the 214
        // of row 32 to the target 320 and arrives in the fourth row.
        for (int r = 41; r < 48; ++r) f.set(1, r, 0, {0, 0, 0x3, 0x00});
        f.set(1, 48, 0, {0, 0, 0x4, 0x48});
        for (int r = 49; r < 56; ++r) f.set(1, r, 0, {0, 0, 0x4, 0x00});
        f.set(1, 56, 0, {0, 0, 0x6, 0x04});
        // Offset 1 skips 256 bytes, which lands on the start of the triangle's loop.
        f.set(1, 8, 1, {570, kTriangle, 0x9, 0x01});
        f.set(1, 16, 1, {0, 0, 0xE, 0x13});
        f.set(1, 20, 1, {0, 0, 0xE, 0x23});
        f.set(1, 40, 1, {508, kTriangle, 0xE, 0xC3});
        f.set(1, 44, 1, {453, kTriangle, 0xE, 0xD2});
        f.set(1, 8, 2, {320, kDrum, 0xE, 0x93});
        f.set(1, 32, 3, {320, kPluck, 0x5, 0x02});
        f.set(1, 36, 3, {0, 0, 0x7, 0x46});
    }

    // Pattern 2: chords at a new speed (and tempo), ending in a break.
    static const int chords[4][3] = {{428, 339, 285}, {381, 320, 254}, {453, 339, 285}, {428, 339, 214}};
    // Each chord lasts 16 rows on channels 0 to 2, with its highest note on the pluck and the
    // others on the square.
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k) f.set(2, 16 * c, k, {chords[c][k], k == 2 ? kPluck : kSquare, 0, 0});
    f.set(2, 0, 3, {856, kTriangle, 0xF, 0x05});
    // It stands on row 1 because the channel's cell on row 0 already holds the speed command, and
    // a cell has room for one command.
    if (tempo) f.set(2, 1, 3, {0, 0, 0xF, 0x8C});  // tempo 140
    // The drum shares channel 3 with the bass, so its first hit, on row 8, ends the bass note.
    for (int r = 8; r < 64; r += 16) f.set(2, r, 3, {428, kDrum, 0, 0});
    // Row 63 is the pattern's last, so the break drops no rows.
    f.set(2, 63, 0, {0, 0, 0xD, 0x00});
}

}  // namespace

ModFixture listeningMod(bool tempo) {
    ModFixture f;
    f.title = "listening";
    writeSong(f, true, tempo);
    return f;
}

namespace {

// The song in Soundtracker's layout: 15 instruments, loop starts in bytes.
ListeningBytes soundtrackerFile(const ModFixture& song, const std::string& title, int tempoByte) {
    M15Fixture f;
    f.title = title;
    f.songLength = song.songLength;
    f.orders = song.orders;
    f.restartByte = tempoByte;
    // Instruments past the fifteenth have no place in this layout; the song uses the first four.
    for (int i = 0; i < 15; ++i) {
        const ModInstrument& in = song.instruments[static_cast<std::size_t>(i)];
        M15Instrument& out = f.instruments[static_cast<std::size_t>(i)];
        out.name = in.name;
        out.lengthWords = in.lengthWords;
        out.volume = in.volume;
        // The start changes from words to bytes while the length stays in words: the triangle's
        // 128 becomes 256 here, and its length remains 128.
        out.loopStartBytes = 2 * in.loopStartWords;
        out.loopLengthWords = in.loopLengthWords;
        out.data = in.data;
    }
    f.cells = song.cells;
    return f.build();
}

}  // namespace

ListeningBytes listeningSoundtracker(int tempoByte) {
    ModFixture song;
    writeSong(song, false, false);
    return soundtrackerFile(song, "listening", tempoByte);
}

ListeningBytes listeningUltimateSoundtracker() {
    ModFixture song;
    writeSong(song, false, false);
    // Nothing but 1xy (arpeggio) and 2xy (bend: 2x0 down, 20y up).
    for (auto& [at, cell] : song.cells) {
        // The tests must stay one else-if chain: an arpeggio just renumbered to 1 would otherwise
        // be taken for a slide by the next test. The last branch keeps the note and clears volume,
        // speed and other commands.
        if (cell.effect == 0x0 && cell.param != 0) cell.effect = 0x1;
        else if (cell.effect == 0x1) cell = {cell.period, cell.instrument, 0x2, 0x02};
        else if (cell.effect == 0x2) cell = {cell.period, cell.instrument, 0x2, 0x30};
        else cell = {cell.period, cell.instrument, 0, 0};
    }
    return soundtrackerFile(song, "ultimate", 0x78);
}

ListeningBytes listeningSoundFx(int slots, int timerDelay) {
    ModFixture song;
    writeSong(song, false, false);
    SfxSpec spec;
    spec.sampleSlots = slots;
    spec.timerDelay = timerDelay;
    spec.orders = song.orders;
    for (int i = 0; i < 4; ++i) {
        const ModInstrument& in = song.instruments[static_cast<std::size_t>(i)];
        spec.samples.push_back({.name = in.name,
                                .data = in.data,
                                .volume = in.volume,
                                .loopStart = 2 * in.loopStartWords,
                                .loopLengthWords = in.loopLengthWords});
    }
    // Commands without a case below leave the effect at SfxCell's default, so speed changes and
    // the pattern break do not carry over.
    for (const auto& [at, cell] : song.cells) {
        const auto [pattern, row, channel] = at;
        SfxCell c{
            .pattern = pattern, .row = row, .channel = channel, .period = cell.period, .instrument = cell.instrument};
        switch (cell.effect) {
        case 0x0: c.effect = cell.param ? 1 : 0, c.param = cell.param; break;  // arpeggio
        case 0x1: c.effect = 2, c.param = 0x02; break;                         // bend up
        case 0x2: c.effect = 2, c.param = 0x30; break;                         // bend down
        // Turns an absolute volume into its distance from 64: 0x10 becomes 48 and 0x40 becomes 0.
        // The song's volumes must not exceed 64, or the parameter would be negative.
        case 0xC: c.effect = 6, c.param = 64 - cell.param; break;              // volume, as attenuation
        case 0xA: c.effect = 5, c.param = 0x02; break;                         // volume down
        default: break;
        }
        spec.cells.push_back(c);
    }
    // SoundFX's stop: the word 0xFFFE ends the drum of row 24 two rows on.
    spec.cells.push_back({.pattern = 0, .row = 26, .channel = 2, .period = 0xFFE, .instrument = 0xF0});
    return buildSfx(spec);
}

ListeningBytes listeningStartrekker(const std::string& mark) {
    const ModFixture song = listeningMod(false);
    StartrekkerFixture f;
    f.mark = mark;
    f.base = song;
    f.orders = song.orders;
    f.cells = song.cells;
    // The mark has to be set before this question is asked. The index below wraps at 8 to stay in
    // the lowest octave: pattern 1, k 2, row 32 gives 9 % 8 = 1, period 762.
    if (f.eightChannels()) {
        // A lower part held on the triangle, two notes a pattern in each channel.
        for (int p = 0; p < 3; ++p)
            for (int r = 0; r < 64; r += 32)
                for (int k = 0; k < 4; ++k)
                    f.set(p, r, 4 + k, {kScale[(p * 3 + k * 2 + r / 16) % 8], kTriangle, 0xC, 0x28});
    }
    return f.build();
}

std::vector<std::pair<std::string, ListeningBytes>> listeningSongs() {
    const ModFixture mod = listeningMod(true);
    // packMtn works on a parsed module, so the song without the tempo command is built and read
    // back first.
    const ParsedMod parsed = parseMod(listeningMod(false).build());
    return {
        {"listen.mod", mod.build()},
        {"listen.pt3.iff",
         buildPt3({.chunks = {pt3Version("PT3.61"), pt3Info("listening", {4, 1, 27}, {20, 0, 0}, {0, 0, 40}),
                              pt3Body(mod.build())}})},
        {"listen-FLT4.mod", listeningStartrekker("FLT4")},
        {"listen-FLT8.mod", listeningStartrekker("FLT8")},
        {"listen-EXO8.mod", listeningStartrekker("EXO8")},
        {"listen-mtn.mod", packMtn(parsed)},
        {"listen-ice.mod", packMtn(parsed, true)},
        {"listen-st.mod", listeningSoundtracker(0x78)},
        {"listen-st-timer.mod", listeningSoundtracker(0x90)},
        {"listen-ust.mod", listeningUltimateSoundtracker()},
        {"listen.sfx", listeningSoundFx(15, 14212)},
        {"listen-slow.sfx", listeningSoundFx(15, 18000)},
        {"listen-31.sfx", listeningSoundFx(31, 14212)},
    };
}

}  // namespace trv::test
