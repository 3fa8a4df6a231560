#include "support/packer_members.h"

#include <algorithm>

#include "formats/common/packed_song.h"
#include "formats/formats.h"

namespace trv::test {


Bytes ramp(int n, int step) {
    Bytes b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * step);
    return b;
}


void dropNames(ModFixture& f) {
    for (auto& in : f.instruments) in.name.clear();
}
// Only the finetunes 0..3 survive the 72nds of a step.
void mtnFit(ModFixture& f) {
    dropNames(f);
    for (auto& in : f.instruments) in.finetune = std::clamp(in.finetune, 0, 3);
}

void dropTitle(ModFixture& f) { f.title.clear(); }
void dropFinetunes(ModFixture& f) {
    for (auto& in : f.instruments) in.finetune = 0;
}
// Loaders that skip the effect clean-up keep a slide without parameter.
void dropCleanedEffects(ModFixture& f) {
    std::erase_if(f.cells, [](const auto& c) {
        const int e = c.second.effect;
        return c.second.param == 0 && (e == 0x1 || e == 0x2 || e == 0x5 || e == 0x6 || e == 0xA);
    });
}
void wnFit(ModFixture& f) {
    dropFinetunes(f);
    dropCleanedEffects(f);
}
void pmFit(ModFixture& f) {
    dropFinetunes(f);
    f.title.clear();
}
// 15 samples without loops, names or finetunes, a 13-character title, and
// no pattern break (its code carries the volume slide).
void ksmFit(ModFixture& f) {
    dropNames(f);
    dropFinetunes(f);
    dropCleanedEffects(f);
    f.title.resize(std::min<std::size_t>(f.title.size(), 13));
    for (std::size_t i = 0; i < f.instruments.size(); ++i) {
        auto& in = f.instruments[i];
        if (i >= 15) in = test::ModInstrument{};
        in.loopStartWords = 0;
        in.loopLengthWords = 1;
    }
    std::erase_if(f.cells, [](const auto& c) { return c.second.effect == 0xD; });
}

// The Player 6.0a: samples without gaps (and one sharing another's data),
// loops to the end of the sample, one-way volume slides, no 8xy, nothing
// after a break in the channels the player reads after it, and a run of
// events stored twice for a back reference to find.
void p60aFit(ModFixture& f) {
    f.sample(5, ramp(64, 7), "same as bass");
    dropNames(f);
    dropTitle(f);
    int last = 0;
    for (int i = 0; i < 31; ++i)
        if (f.instruments[static_cast<std::size_t>(i)].lengthWords > 0) last = i;
    for (int i = 0; i < last; ++i)
        if (f.instruments[static_cast<std::size_t>(i)].lengthWords == 0) f.sample(i, {0, 0});
    for (auto& in : f.instruments)
        if (in.loopLengthWords > 1) in.loopLengthWords = in.lengthWords - in.loopStartWords;
    for (int row = 4; row < 16; ++row)
        if (auto it = f.cells.find({0, row, 0}); it != f.cells.end()) f.set(0, row + 40, 3, it->second);
    for (auto& [at, cell] : f.cells) {
        if ((cell.effect == 5 || cell.effect == 6 || cell.effect == 0xA) && (cell.param & 0xF0)) cell.param &= 0xF0;
        if (cell.effect == 8) cell.effect = 0;
    }
    for (int p = 0; p < 2; ++p) {
        int limit = 63;
        for (int k = 0; k < 4; ++k) {
            for (int row = 0; row < 64; ++row) {
                auto it = f.cells.find({p, row, k});
                if (it == f.cells.end()) continue;
                if (row > limit) {
                    f.cells.erase(it);
                } else if (it->second.effect == 0xB || it->second.effect == 0xD) {
                    limit = row;
                }
            }
        }
    }
}

// ProRunner 2.0 has five bits for the note: the top five notes of the
// period list are lost.
void pru2Fit(ModFixture& f) {
    dropNames(f);
    dropTitle(f);
    std::erase_if(f.cells, [](const auto& c) { return test::periodIndex(c.second.period) > 31; });
}
// Promizer 0.1 stores only the patterns the song plays; the source plays
// pattern 2 before 0 and never 1, so that the numbering has work to do.
void pm01Fit(ModFixture& f) {
    dropNames(f);
    dropTitle(f);
    f.songLength = 4;
    f.orders = {2, 0, 3, 0};
    for (int row = 0; row < 64; row += 7) f.set(2, row, row % 4, ModCell{214, 2, 0xC, row});
    f.set(3, 5, 1, ModCell{113, 1, 0xF, 3});
}

// The Promizer streams end a pattern at its first position jump or break:
// nothing after it (in row order) is stored.
void promizerStreamFit(ModFixture& f) {
    dropNames(f);
    dropTitle(f);
    for (int p = 0; p < 2; ++p) {
        bool ended = false;
        for (int row = 0; row < 64; ++row)
            for (int k = 0; k < 4; ++k) {
                auto it = f.cells.find({p, row, k});
                if (ended) {
                    if (it != f.cells.end()) f.cells.erase(it);
                } else if (it != f.cells.end() && (it->second.effect == 0xB || it->second.effect == 0xD)) {
                    ended = true;
                }
            }
    }
}

// Effect 7 is AC1D's "no effect": tremolo is lost.
void ac1dFit(ModFixture& f) {
    dropNames(f);
    dropTitle(f);
    for (auto& [at, cell] : f.cells)
        if (cell.effect == 7) cell.effect = cell.param = 0;
}

// Pha Packer keeps no names or title; the source plays pattern 1 first
// so that the patterns are stored in another order than played.
void pp10Fit(ModFixture& f) {
    dropNames(f);
    dropTitle(f);
    f.orders = {1, 0, 1, 0};
}

// XANN has no code for 8xy, E0x (filter) or E8x, keeps no names or title.
void xannFit(ModFixture& f) {
    dropNames(f);
    dropTitle(f);
    for (auto& [at, cell] : f.cells)
        if (cell.effect == 8 || (cell.effect == 0xE && (cell.param >> 4 == 0 || cell.param >> 4 == 8))) cell.effect = cell.param = 0;
}

// Zen Packer's end-of-pattern unit is also an empty event in row 63 of
// channel 3, so nothing can stand there; the source's break moves up a
// row. Its loader does no effect clean-up, and keeps no names or title.
void zenFit(ModFixture& f) {
    dropNames(f);
    dropTitle(f);
    dropCleanedEffects(f);
    for (int p = 0; p < 2; ++p)
        if (auto it = f.cells.find({p, 63, 3}); it != f.cells.end()) {
            f.set(p, 62, 3, it->second);
            f.cells.erase({p, 63, 3});
        }
}

// NoisePacker stores slides one way only and has no tremolo (its code
// 7 is the volume slide) and no 8xy; a position jump is stored doubled, so
// only positions below 128 (the only ones a song has); no names, no title.
void npFit(ModFixture& f) {
    dropNames(f);
    dropTitle(f);
    for (auto& [at, cell] : f.cells) {
        const bool twoWay = (cell.param & 0xF0) && (cell.param & 0x0F);
        if (cell.effect == 7 || cell.effect == 8 || ((cell.effect == 5 || cell.effect == 6) && twoWay) ||
            (cell.effect == 0xB && cell.param >= 0x80))
            cell.effect = cell.param = 0;
    }
}

void diFit(ModFixture& f) {
    dropNames(f);
    dropTitle(f);
    dropFinetunes(f);
}

// Without the four zero bytes after the header the first event must not
// read as them.
void mpFit(ModFixture& f) {
    diFit(f);
    f.set(0, 0, 0, ModCell{214, 2, 0xC, 40});
}

void dropTitleAndNames(ModFixture& f) {
    dropNames(f);
    dropTitle(f);
}

// Aley Keptr keeps notes and instruments only, every sample at full volume.
void almFit(ModFixture& f) {
    dropNames(f);
    dropTitle(f);
    dropFinetunes(f);
    for (auto& in : f.instruments) in.volume = 64;
    for (auto& [at, cell] : f.cells) cell.effect = cell.param = 0;
}

const std::vector<PackerMember>& packerMembers() {
    static const std::vector<PackerMember> table = {
        {"MTN", loadMtn, [](const test::ParsedMod& m) { return test::packMtn(m); }, mtnFit, "MnemoTroN Soundtracker 2.6"},
        {"MTN", loadMtn, [](const test::ParsedMod& m) { return test::packMtn(m, true); }, mtnFit, "MnemoTroN Soundtracker 2.6"},
        {"FC-M", loadFcm, [](const test::ParsedMod& m) { return test::packFcm(m); }, dropNames, "FC-M 1.0"},
        {"KSM", loadKsm, [](const test::ParsedMod& m) { return test::packKsm(m); }, ksmFit, "Kefrens Sound Machine"},
        {"WN", loadWn, [](const test::ParsedMod& m) { return test::packWn(m); }, wnFit, "Wanton Packer"},
        {"PM", loadPm, [](const test::ParsedMod& m) { return test::packPm(m); }, pmFit, "Power Music"},
        {"KRIS", loadKris, [](const test::ParsedMod& m) { return test::packKris(m); }, nullptr, "ChipTracker"},
        {"UNIC", loadUnic, [](const test::ParsedMod& m) { return test::packUnic(m, false, "UNIC"); }, nullptr,
         "UNIC Tracker [55 4E 49 43]"},
        {"UNIC", loadUnic, [](const test::ParsedMod& m) { return test::packUnic(m, false, "M.K."); }, nullptr,
         "UNIC Tracker [4D 2E 4B 2E]"},
        {"UNIC", loadUnic, [](const test::ParsedMod& m) { return test::packUnic(m, false, ""); }, nullptr,
         "UNIC Tracker (no magic)"},
        {"UNIC", loadUnic, [](const test::ParsedMod& m) { return test::packUnic(m, true, ""); }, dropTitle,
         "UNIC Tracker 2 (Laxity)"},
        {"P60A", loadP60a, [](const test::ParsedMod& m) { return test::packP60a(m); }, p60aFit, "The Player 6.0A"},
        {"PRU1", loadPru1, [](const test::ParsedMod& m) { return test::packPru1(m); }, nullptr, "ProRunner v1"},
        {"PRU2", loadPru2, [](const test::ParsedMod& m) { return test::packPru2(m); }, pru2Fit, "ProRunner v2"},
        {"PM01", loadPm01, [](const test::ParsedMod& m) { return test::packPm01(m); }, pm01Fit, "Promizer 0.1"},
        {"PM10", loadPm10, [](const test::ParsedMod& m) { return test::packPromizerStream(m, false); }, promizerStreamFit,
         "Promizer 1.0c"},
        {"PM18", loadPm18, [](const test::ParsedMod& m) { return test::packPromizerStream(m, true); }, promizerStreamFit,
         "Promizer 1.8a"},
        {"PP10", loadPp10, [](const test::ParsedMod& m) { return test::packPp10(m); }, pp10Fit, "Pha Packer"},
        {"XANN", loadXann, [](const test::ParsedMod& m) { return test::packXann(m); }, xannFit, "XANN Packer"},
        {"ZEN", loadZen, [](const test::ParsedMod& m) { return test::packZen(m); }, zenFit, "Zen Packer"},
        {"NP", loadNp, [](const test::ParsedMod& m) { return test::packNp(m, 3); }, npFit, "NoisePacker v3"},
        {"NP", loadNp, [](const test::ParsedMod& m) { return test::packNp(m, 2); }, npFit, "NoisePacker v2"},
        {"DI", loadDi, [](const test::ParsedMod& m) { return test::packDi(m); }, diFit, "Digital Illusions"},
        {"MP", loadMp, [](const test::ParsedMod& m) { return test::packMp(m, true); }, diFit, "Module Protector"},
        {"MP", loadMp, [](const test::ParsedMod& m) { return test::packMp(m, false); }, mpFit, "Module Protector"},
        {"CRB", loadCrb, [](const test::ParsedMod& m) { return test::packCrb(m); }, dropTitleAndNames, "Heatseeker"},
        {"ALM", loadAlm, [](const test::ParsedMod& m) { return test::packAlm(m, 6); }, almFit, "Aley's Module"},
        {"AC1D", loadAc1d, [](const test::ParsedMod& m) { return test::packAc1d(m); }, ac1dFit, "AC1D Packer"},
        {"PM20", loadPm20, [](const test::ParsedMod& m) { return test::packPromizer20(m); }, promizerStreamFit, "Promizer 2.0"},
        {"PM40", loadPm40, [](const test::ParsedMod& m) { return test::packPromizerDictionary(m, true); }, promizerStreamFit,
         "Promizer 4.0"},
    };
    return table;
}


// Two patterns played as 0 1 0 1 (so a packer that stores tracks once has
// something to share), notes over the whole period list, effects that the
// clean-up rewrites, a looped and a plain sample, a 2-byte sample.
ModFixture packerEventModule() {
    ModFixture f;
    f.title.clear();
    f.sample(0, ramp(16, 9));
    return f;
}

ModFixture packerSourceModule() {
    ModFixture f;
    f.title = "round trip";
    f.songLength = 4;
    f.orders = {0, 1, 0, 1};
    f.sample(0, ramp(200, 3), "lead");
    f.instruments[0].loopStartWords = 20;
    f.instruments[0].loopLengthWords = 60;
    f.instruments[0].volume = 48;
    f.instruments[0].finetune = 3;
    f.sample(1, ramp(64, 7), "bass");
    f.instruments[1].finetune = 0;
    f.sample(4, {1, 2}, "tick");   // too short to be read by some packers
    f.instruments[4].volume = 0;
    f.sample(6, ramp(32, 5), "after the tick");
    for (int i = 1; i <= 36; ++i)
        f.set(i % 2, i, i % 4, ModCell{protracker::kProtrackerPeriods[static_cast<std::size_t>(i)], 1 + i % 2, i % 16, i * 5});
    f.set(0, 40, 0, ModCell{0, 0, 0x1, 0});      // porta up without parameter: none
    f.set(0, 41, 1, ModCell{0, 0, 0x5, 0});      // becomes tone portamento
    f.set(1, 42, 2, ModCell{428, 5, 0xE, 0x93}); // extended command, retrigger
    f.set(1, 63, 3, ModCell{0, 0, 0xD, 0x10});   // pattern break
    return f;
}

// The member's fixture: the source module, less what the layout cannot
// carry, packed.
Bytes packedFixture(const PackerMember& m) {
    ModFixture source = packerSourceModule();
    if (m.fit) m.fit(source);
    return m.pack(test::parseMod(source.build()));
}

}  // namespace trv::test
