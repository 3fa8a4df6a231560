/*
 * Turns one shared table of rows into a module file for each of five formats. tourRows() holds the
 * table in ascending row order, with gaps where nothing happens. The FAR, PTM and IMF builders
 * walk it as it is, since their cells carry a row number, while the ULT and MDL builders walk
 * rowByRow(), because their rows are known only by position. Each builder turns a semitone into
 * the format's note number and an effect into its command, then hands a spec to the format's
 * writer.
 */
#include "support/effect_tours.h"

#include "support/imf_writer.h"
#include "support/mdl_writer.h"
#include "support/pc_module_builders.h"
#include "support/ptm_writer.h"

namespace trv::test {
namespace {

using enum TourEffect;

// A looped square wave, 16 cycles long.
Bytes tourWave() { return squareWave(kTourWavePeriod, 16); }

// The effect of each row, for formats that store one per row.
std::vector<TourRow> rowByRow() {
    // The first pass numbers all 64 entries and leaves them without note or effect; the second
    // overwrites those the table names. Table rows must stay below kTourRows, as they index the
    // vector unchecked.
    std::vector<TourRow> rows(kTourRows);
    for (int r = 0; r < kTourRows; ++r) rows[static_cast<std::size_t>(r)].row = r;
    for (const TourRow& t : tourRows()) rows[static_cast<std::size_t>(t.row)] = t;
    return rows;
}

}  // namespace

const std::vector<TourRow>& tourRows() {
    // Built once, on the first call, so the reference handed out stays valid until the program
    // ends.
    static const std::vector<TourRow> rows = [] {
        std::vector<TourRow> r;
        for (int i = 0; i < 4; ++i) r.push_back({i * 4, kTourScale[i]});
        // Effects go on for four rows from their note.
        const auto run = [&r](int from, int semitone, TourEffect e) {
            // Only the first of the four rows carries the note. run(32, 4, Vibrato) gives row 32
            // semitone 4, and rows 33 to 35 the effect alone, so the note is not struck again.
            for (int k = 0; k < 4; ++k) r.push_back({from + k, k == 0 ? semitone : -1, e});
        };
        run(16, 0, PortaUp);
        run(20, 0, PortaDown);
        // A plain note back at semitone 0 gives the slide on row 26 a known pitch to start from.
        r.push_back({24, 0});
        run(26, 7, TonePorta);
        run(32, 4, Vibrato);
        run(36, 0, Arpeggio);
        run(40, 7, VolumeDown);
        r.push_back({44, 0, HalfVolume});
        r.push_back({48, 0, Faster});
        // Step 0 of the scale was already struck on row 48 with the tempo change, so the loop
        // starts at 1 and fills rows 50, 52 and 54.
        for (int i = 1; i < 4; ++i) r.push_back({48 + 2 * i, kTourScale[i]});
        return r;
    }();
    return rows;
}

Bytes farTour() {
    FarSpec spec;
    spec.title = "far tour";
    spec.defaultTempo = 4;   // tempo 120
    spec.patternRows = {kTourRows};
    FarSample s{.slot = 0, .name = "square", .data = tourWave(), .loop = true};
    // The loop runs over the whole wave. It has to be set before the sample is copied into the
    // spec below.
    s.loopEnd = static_cast<int>(s.data.size());
    spec.samples = {s};
    // Farandole has no arpeggio: those rows hold their note. Its vibrato
    // takes the depth a command on an earlier row set.
    spec.cells.push_back({.row = 31, .effect = 0x56});
    // The table has nothing on row 31, so the depth cell added above meets no second cell there.
    // It does stand ahead of cells with lower rows.
    for (const TourRow& t : tourRows()) {
        FarCell c{.row = t.row};
        // Farandole stores a volume with every note: 1..16 for the 16 steps
        // of its volume column.
        if (t.semitone >= 0) {
            c.note = 25 + t.semitone;
            c.volume = 0x10;
        }
        // Comes after the note's block because HalfVolume replaces the full volume 0x10 set there
        // with 0x08. Arpeggio falls to the default and leaves the cell without an effect.
        switch (t.effect) {
        case PortaUp: c.effect = 0x12; break;
        case PortaDown: c.effect = 0x22; break;
        case TonePorta: c.effect = 0x33; break;
        case Vibrato: c.effect = 0x64; break;
        case VolumeDown: c.effect = 0x82; break;
        case HalfVolume: c.volume = 0x08; break;
        case Faster: c.effect = 0xF3; break;   // tempo 160
        default: break;
        }
        spec.cells.push_back(c);
    }
    return buildFar(spec);
}

Bytes ultTour() {
    UltSpec spec;
    spec.title = "ult tour";
    spec.channels = 1;
    spec.pans = {7};
    UltSample s{.name = "square", .data = tourWave(), .flags = 8};
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    spec.samples = {s};
    std::vector<UltEventBytes> events;
    for (const TourRow& t : rowByRow()) {
        UltEventBytes e;
        // Assigns the whole event, so it must run before first() fills in the effect fields.
        if (t.semitone >= 0) e = {.note = 37 + t.semitone, .sample = 1};
        const auto first = [&e](int effect, int param) {
            // The effect goes in the high nibble: vibrato, 0x4, is stored as 0x40 with 0x46 beside
            // it.
            e.effects = effect << 4;
            e.param1 = param;
        };
        switch (t.effect) {
        case PortaUp: first(0x1, 4); break;
        case PortaDown: first(0x2, 4); break;
        case TonePorta: first(0x3, 8); break;
        case Vibrato: first(0x4, 0x46); break;
        // The parameter holds both intervals, +4 in the high nibble and +7 in the low one.
        case Arpeggio: first(0x0, 0x47); break;
        case VolumeDown: first(0xA, 0x04); break;
        // Half on a scale of 256, where the PTM and IMF tours write 32 of 64.
        case HalfVolume: first(0xC, 0x80); break;
        case Faster: first(0xF, 3); break;
        default: break;
        }
        events.push_back(e);
    }
    spec.channelEvents = {events};
    return buildUlt(spec);
}

Bytes ptmTour() {
    PtmSpec spec;
    spec.title = "ptm tour";
    spec.channels = 1;
    spec.pans[0] = 7;
    PtmSample s;
    s.type = 1 | 4;
    s.name = "square";
    s.data = tourWave();
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    spec.samples = {s};
    for (const TourRow& t : tourRows()) {
        PtmCell c{.row = t.row};
        if (t.semitone >= 0) {
            c.note = 49 + t.semitone;
            c.instrument = 1;
        }
        const auto command = [&c](int number, int param) {
            c.command = number;
            c.param = param;
        };
        switch (t.effect) {
        case PortaUp: command(0x1, 4); break;
        case PortaDown: command(0x2, 4); break;
        case TonePorta: command(0x3, 8); break;
        case Vibrato: command(0x4, 0x46); break;
        case Arpeggio: command(0x0, 0x47); break;
        case VolumeDown: command(0xA, 0x04); break;
        // Set through the cell's volume instead of a command, so command and param keep their
        // defaults.
        case HalfVolume: c.volume = 32; break;
        case Faster: command(0xF, 3); break;
        default: break;
        }
        spec.cells.push_back(c);
    }
    return buildPtm(spec);
}

Bytes imfTour() {
    ImfSpec spec;
    spec.title = "imf tour";
    spec.channels = {ImfChannel{.pan = 128}};
    ImfPattern p{.rows = kTourRows};
    for (const TourRow& t : tourRows()) {
        ImfCell c{.row = t.row};
        if (t.semitone >= 0) {
            // Octave in the high nibble, semitone in the low one, from C-5.
            const int key = 5 * 12 + t.semitone;
            // Semitone 7 makes key 67, stored as 0x57; semitone 12 makes key 72 and moves on to
            // 0x60.
            c.note = (key / 12) << 4 | key % 12;
            c.instrument = 1;
        }
        const auto command = [&c](int number, int param) {
            c.effect = number;
            c.param = param;
        };
        switch (t.effect) {
        case PortaUp: command(0x12, 4); break;
        case PortaDown: command(0x13, 4); break;
        case TonePorta: command(0x03, 8); break;
        case Vibrato: command(0x05, 0x46); break;
        case Arpeggio: command(0x09, 0x47); break;
        case VolumeDown: command(0x0D, 0x04); break;
        case HalfVolume: command(0x0C, 32); break;
        case Faster: command(0x01, 3); break;
        default: break;
        }
        p.cells.push_back(c);
    }
    spec.patterns = {p};
    ImfSample s{.fileName = "square.smp", .data = tourWave(), .flags = 1};
    // The sample is copied into the instrument and that into the spec, so each must be complete
    // before the next step.
    s.loopEnd = static_cast<std::uint32_t>(s.data.size());
    ImfInstrument ins;
    ins.name = "square";
    ins.samples = {s};
    spec.instruments = {ins};
    return buildImf(spec);
}

Bytes mdlTour() {
    MdlSpec spec;
    spec.title = "mdl tour";
    spec.channelSettings = {0x40};
    // The format wants the number of the last row, 63, and not the count. The one channel plays
    // track 1, the track built below.
    spec.patterns = {MdlPattern{.lastRow = kTourRows - 1, .tracks = {1}}};
    MdlTrackCode track;
    for (const TourRow& t : rowByRow()) {
        MdlTrackCode::Data d;
        if (t.semitone >= 0) {
            d.note = 61 + t.semitone;
            d.instrument = 1;
        }
        // The first column (low nibble) holds the pitch effects; the second
        // one (high nibble) starts with volume slide up and down.
        const auto first = [&d](int effect, int param) {
            d.effects = effect;
            d.param1 = param;
        };
        switch (t.effect) {
        case PortaUp: first(0x1, 4); break;
        case PortaDown: first(0x2, 4); break;
        case TonePorta: first(0x3, 8); break;
        case Vibrato: first(0x4, 0x46); break;
        case Arpeggio: first(0x5, 0x47); break;
        case VolumeDown:
            // Effect 2 in the second column, whose parameter is param2. 0x10 of 256 a tick equals
            // the 4 of 64 the other formats use.
            d.effects = 0x20;
            d.param2 = 0x10;
            break;
        case HalfVolume: d.volume = 128; break;
        case Faster: first(0xF, 3); break;
        default: break;
        }
        // Empty rows must still be skipped one by one, or later rows would move up. The test
        // relies on unset fields being negative.
        if (d.note < 0 && d.effects < 0 && d.volume < 0)
            track.skip(1);
        else
            track.data(d);
    }
    spec.tracks = {track};
    spec.instruments = {MdlInstrument{.number = 1, .name = "square", .samples = {{.sampleNumber = 1, .volume = 255}}}};
    MdlSample s{.number = 1, .name = "square", .rate = 8363, .data = tourWave()};
    s.loopLength = static_cast<std::uint32_t>(s.data.size());
    spec.samples = {s};
    return buildMdl(spec);
}

}  // namespace trv::test
