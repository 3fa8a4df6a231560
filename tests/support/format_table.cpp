/*
 * Builds the table that the tests shared by all formats run over. Rows for ordinary formats are
 * written out in formatTable(), while a packer's row comes from packerRow(), which gathers the
 * entries of packerMembers() that use the row's loader. Fixtures and songs are stored as
 * functions, so a file is made only when a test calls build. The ticks, tempo and frequency of a
 * held-note song are expected values that expectPlaysItsTicksAtItsPitch() compares with the
 * render, so they have to change together with the song's builder.
 */
#include "support/format_table.h"

#include <cstddef>
#include <string_view>

#include "formats/formats.h"
#include "support/demo_module.h"
#include "support/format_fixtures.h"
#include "support/packer_members.h"

namespace trv::test {

namespace {

// The largest size_t, beyond the length of any file, so as denseHeaderBytes it sets no limit short
// of the file's end.
constexpr std::size_t kWholeFile = SIZE_MAX;

// The frequency of a key for a held-note song's wave at the format's C-4 rate.
double key(double c4Rate, int key) { return keyFrequency(c4Rate, key, kHeldWavePeriod); }

// A packer's row: a fixture for each of its layouts, packed from the same
// MOD, and the MOD held-note song packed by its first layout. A packer
// plays the song as the MOD loader does: speed 2, period 428 (key 48) at
// the Protracker C-4 rate; Aley Keptr keeps no speed command.
FormatRow packerRow(std::string id, std::string description, LoaderFn loader) {
    // The id is copied because the names below are still made from it; the description is not
    // needed again and can be moved.
    FormatRow row{.id = id, .description = std::move(description), .loader = loader};
    row.damage = {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}, .minLoaded = 100};
    // Points into the list packerMembers() returns, and is captured by the song's build function,
    // which runs long after this function has returned.
    const PackerMember* first = nullptr;
    int n = 0;
    // The fixture lambdas keep a reference to the list's element, not to a copy. packerMembers()
    // must therefore return storage that lives as long as the table.
    for (const PackerMember& m : packerMembers()) {
        // Members are matched by loader function; the id plays no part in the choice.
        if (m.loader != loader) continue;
        if (!first) first = &m;
        // The number counts this loader's members alone, from 0, so the layouts of P60A become
        // P60A0, P60A1 and so on.
        row.fixtures.push_back({id + std::to_string(n++), [&m] { return packedFixture(m); }});
    }
    // With no matching member the row keeps an empty fixture list and a held-note song without a
    // build function.
    if (first) {
        // 64 rows at speed 2 last 128 ticks. Key 48 at 8287 Hz gives 8287 * 6864 / 6847 / 32,
        // about 259.6 Hz.
        row.heldNote = {id, "song.bin", [first] { return packedSong(*first); }, first->type, 64 * 2, 125, key(8287, 48)};
        if (id == "ALM") {
            // Speed 6 (no speed command) at the PC rate, its sample in a file of its own.
            row.heldNote.file = "song.alm";
            // 384 ticks at tempo 125 take 384 * 2500 / 125 = 7680 ms, which the render check
            // expects to see rounded to 8 seconds.
            row.heldNote.ticks = 64 * 6;
            // About 262.0 Hz. The 0.9% between this and the Protracker rate is three times the
            // render check's tolerance, so the wrong rate fails.
            row.heldNote.frequency = key(8363, 48);
            // The name passed here must equal heldNote.file, because the companion files are named
            // for the song they stand beside.
            row.heldNote.companions = [] { return almSongSamples("song.alm"); };
        }
    }
    // GoogleTest allows only letters, digits and underscores in the name of a parameterized test,
    // so FC-M becomes FC_M. The row's id keeps its hyphen, since it has to equal the registry's.
    for (char& c : row.heldNote.name)
        if (c == '-') c = '_';
    // Fixture names were made from the id and carry the same hyphens, so FC-M0 becomes FC_M0.
    for (auto& f : row.fixtures)
        for (char& c : f.name)
            if (c == '-') c = '_';
    return row;
}

}  // namespace

const std::vector<FormatRow>& formatTable() {
    // The initializers go by position: id, description, loader, fixtures, damage, corpus suffixes,
    // held note. A field added in the middle of FormatRow shifts all that follow. The ids MOD and
    // PTM each appear twice, and the description tells such rows apart. Where the accepted list
    // leaves out ld::Damaged, as for IT and STM, a damaged fixture must either load or be turned
    // down as another format. In the songs, key 60 sounds an octave above key 48: at 8363 Hz about
    // 524 Hz against 262. SoundFX's 384 ticks at tempo 88 take 10909 ms, expected as 11 seconds.
    static const std::vector<FormatRow> rows = {
        {"XM", "Fast Tracker II", loadXm, {{"Xm", xmSong}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}, .minLoaded = 300}, {".xm", ".xm.gz"},
         HeldNoteSong{"Xm", "song.xm", xmSong, "Extended Module 1.04", 128, 125, key(8363, 48)}},
        {"MOD", "Noise/Fast/Protracker", loadMod, {{"Mod", [] { return packerSourceModule().build(); }}, {"DemoModule", composeDemoModule},
          {"Mod8chn", [] { return modFixture("8CHN", 8); }},
          {"ModCd81", [] { return modFixture("CD81", 8); }}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}}, {".mod"},
         HeldNoteSong{"Mod", "song.mod", modSong, "M.K. (4 channel MOD)", 128, 125, key(8287, 48)}},
        {"MOD", "Startrekker/Audio Sculpture", loadStartrekker, {{"StartrekkerFlt4", [] { return startrekkerFixture("FLT4"); }},
          {"StartrekkerFlt8", [] { return startrekkerFixture("FLT8"); }},
          {"StartrekkerExo4", [] { return startrekkerFixture("EXO4"); }},
          {"StartrekkerExo8", [] { return startrekkerFixture("EXO8"); }}}, {.accepted = {ld::Loaded, ld::NotThisFormat}}, {},
         HeldNoteSong{"Startrekker", "song.mod", fourChannelStartrekker, "FLT4 (4 channel MOD)", 128, 125, key(8287, 48)}},
        {"M15", "Soundtracker", loadM15, {{"M15", m15Song}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}, .minLoaded = 300}, {},
         HeldNoteSong{"M15", "song.mod", m15Song, "15 instrument module", 128, 125, key(8287, 48)}},
        {"IT", "Impulse Tracker", loadIt, {{"ItOldInstruments", [] { return itFixture(0x100); }}, {"It215Samples", [] { return itFixture(0x215); }}}, {.accepted = {ld::Loaded, ld::NotThisFormat}, .denseHeaderBytes = kWholeFile, .minLoaded = 1000}, {".it"},
         HeldNoteSong{"It", "song.it", itSong, "IMPM 2.14 (IT)", 128, 125, key(8363, 48)}},
        {"S3M", "Scream Tracker 3", loadS3m, {{"S3m", s3mFixture}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}, .denseHeaderBytes = kWholeFile, .minLoaded = 1000}, {".s3m"},
         HeldNoteSong{"S3m", "song.s3m", s3mSong, "SCRM (S3M)", 128, 125, key(8363, 48)}},
        {"STM", "Scream Tracker 2", loadStm, {{"Stm", stmFixture}}, {.accepted = {ld::Loaded, ld::NotThisFormat}}, {},
         HeldNoteSong{"Stm", "song.stm", stmSong, "!Scream! (STM)", 128, 125, key(8363, 60)}},
        {"STX", "STMIK 0.2", loadStx, {{"Stx", stxFixture}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}}, {},
         HeldNoteSong{"Stx", "song.stx", stxSong, "STMIK 0.2 (STX)", 128, 125, key(8363, 60)}},
        {"MTM", "Multitracker", loadMtm, {{"Mtm", mtmFixture}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}}, {},
         HeldNoteSong{"Mtm", "song.mtm", mtmSong, "MTM", 128, 125, key(8363, 60)}},
        packerRow("MTN", "Soundtracker 2.6/Ice Tracker", loadMtn),
        {"IMF", "Imago Orpheus", loadImf, {{"Imf", imfSong}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}, .minLoaded = 300}, {},
         HeldNoteSong{"Imf", "song.imf", imfSong, "IM10 (Imago Orpheus)", 128, 125, key(8363, 60)}},
        {"PTM", "Protracker 3.6 IFF", loadPt3, {{"Pt3", pt3Song}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}, .minLoaded = 300}, {},
         HeldNoteSong{"Pt3", "song.iff", pt3Song, "PT3.00 (Protracker IFFMODL)", 128, 125, key(8287, 48)}},
        {"MDL", "Digitrakker", loadMdl, {{"Mdl", mdlSong}}, {.accepted = {ld::Loaded, ld::NotThisFormat}, .minLoaded = 300}, {},
         HeldNoteSong{"Mdl", "song.mdl", mdlSong, "DMDL 1.1", 128, 125, key(8363, 60)}},
        {"ULT", "Ultra Tracker", loadUlt, {{"Ult", ultFixture}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}}, {},
         HeldNoteSong{"Ult", "song.ult", ultSong, "Ultra Tracker V0004", 128, 125, key(8363, 60)}},
        {"MMD", "OctaMED", loadMmd, {{"Mmd", mmdSong}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}, .minLoaded = 300}, {},
         HeldNoteSong{"Mmd", "song.med", mmdSong, "MMD0 (MED)", 128, 125, key(8287, 48)}},
        {"PTM", "Poly Tracker", loadPtm, {{"Ptm", ptmSong}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}, .minLoaded = 300}, {},
         HeldNoteSong{"Ptm", "song.ptm", ptmSong, "PTMF 2.03 (PTM)", 128, 125, key(8363, 48)}},
        {"DIGI", "DIGI Booster", loadDigi, {{"DigiPlain", [] { return digiFixture(false); }}, {"DigiPacked", [] { return digiFixture(true); }}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}, .denseHeaderBytes = 1600, .minLoaded = 300}, {},
         HeldNoteSong{"Digi", "song.digi", digiSong, "DIGI Booster V1.6", 128, 125, key(8287, 48)}},
        {"EMOD", "Quadra Composer", loadEmod, {{"Emod", emodFixture}}, {.accepted = {ld::Loaded, ld::NotThisFormat}, .denseHeaderBytes = 1600, .minLoaded = 300}, {},
         HeldNoteSong{"Emod", "song.emod", emodSong, "EMOD v1 (Quadra Composer)", 96, 150, key(8287, 48)}},
        {"OKT", "Oktalyzer", loadOkt, {{"Okt", oktFixture}}, {.accepted = {ld::Loaded, ld::NotThisFormat}, .denseHeaderBytes = 1600, .minLoaded = 300}, {},
         HeldNoteSong{"Okt", "song.okt", oktSong, "Oktalyzer", 96, 125, key(8287, 48)}},
        {"SFX", "SoundFX 1.3", loadSfx, {{"Sfx15", [] { return sfxFixture(15); }}, {"Sfx31", [] { return sfxFixture(31); }}}, {.accepted = {ld::Loaded, ld::NotThisFormat}, .denseHeaderBytes = 1600, .minLoaded = 300}, {},
         HeldNoteSong{"Sfx", "song.sfx", sfxSong, "SoundFX 1.3", 384, 88, key(8287, 48)}},
        {"FAR", "Farandole Composer", loadFar, {{"Far", farFixture}}, {.accepted = {ld::Loaded, ld::NotThisFormat}}, {},
         HeldNoteSong{"Far", "song.far", farSong, "Farandole Composer 1.0", 96, 120, key(8363, 60)}},
        {"STIM", "Slamtilt", loadStim, {{"Stim", stimFixture}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}}, {},
         HeldNoteSong{"Stim", "song.stim", slamtiltSong, "Slamtilt", 128, 125, key(8287, 48)}},
        packerRow("FC-M", "FC-M Packer", loadFcm),
        packerRow("KSM", "Kefrens Sound Machine", loadKsm),
        packerRow("WN", "Wanton Packer", loadWn),
        packerRow("PM", "Power Music", loadPm),
        packerRow("KRIS", "ChipTracker", loadKris),
        packerRow("UNIC", "Unic Tracker", loadUnic),
        packerRow("P60A", "The Player 6.0a", loadP60a),
        packerRow("PRU1", "ProRunner 1.0", loadPru1),
        packerRow("PRU2", "ProRunner 2.0", loadPru2),
        packerRow("PM01", "Promizer 0.1", loadPm01),
        packerRow("PM10", "Promizer 1.0c", loadPm10),
        packerRow("PM18", "Promizer 1.8a", loadPm18),
        packerRow("PM20", "Promizer 2.0", loadPm20),
        packerRow("PM40", "Promizer 4.0", loadPm40),
        packerRow("AC1D", "AC1D Packer", loadAc1d),
        packerRow("PP10", "Pha Packer", loadPp10),
        packerRow("XANN", "XANN Packer", loadXann),
        packerRow("ZEN", "Zen Packer", loadZen),
        packerRow("NP", "NoisePacker", loadNp),
        packerRow("DI", "Digital Illusions", loadDi),
        packerRow("MP", "Module Protector", loadMp),
        {"669", "Composer 669", load669, {{"Composer669", fixture669}}, {.accepted = {ld::Loaded, ld::NotThisFormat}}, {},
         HeldNoteSong{"Composer669", "song.669", song669, "669", 64, 78, key(8363, 60)}},
        {"FNK", "Funktracker", loadFnk, {{"Fnk", fnkFixture}}, {.accepted = {ld::Loaded, ld::NotThisFormat, ld::Damaged}}, {},
         HeldNoteSong{"Fnk", "song.fnk", funktrackerSong, "Funktracker", 96, 133, key(8287, 48)}},
        packerRow("CRB", "Heatseeker", loadCrb),
        packerRow("ALM", "Aley Keptr", loadAlm),
    };
    // The vector is never changed after it is built, so tests may keep references to its rows.
    return rows;
}

}  // namespace trv::test
