// The module formats in probe order. Two formats share an id ("MOD" and
// "PTM"); ids are labels only.
#include "front/register_formats.h"

#include "formats/formats.h"

namespace trv {

// Fills the registry with one entry per loader, each made of a short id, a descriptive name and
// the function that loads the format. The sequence of calls is the probe order, so moving a line
// changes which loader gets to look at a file first. Nothing is returned or checked here, and
// calling it twice on one registry would submit every entry a second time.
void registerFormats(FormatRegistry& registry) {
    registry.addFormat("XM", "Fast Tracker II", loadXm);
    registry.addFormat("MOD", "Noise/Fast/Protracker", loadMod);
    // Uses the id of the entry above with a different loader, so only the descriptive name tells
    // the two apart.
    registry.addFormat("MOD", "Startrekker/Audio Sculpture", loadStartrekker);
    registry.addFormat("M15", "Soundtracker", loadM15);
    registry.addFormat("IT", "Impulse Tracker", loadIt);
    registry.addFormat("S3M", "Scream Tracker 3", loadS3m);
    registry.addFormat("STM", "Scream Tracker 2", loadStm);
    registry.addFormat("STX", "STMIK 0.2", loadStx);
    registry.addFormat("MTM", "Multitracker", loadMtm);
    registry.addFormat("MTN", "Soundtracker 2.6/Ice Tracker", loadMtn);
    registry.addFormat("IMF", "Imago Orpheus", loadImf);
    // This id comes back further down for Poly Tracker with loadPtm. Code that looks a format up
    // by id alone could not tell which of the two was meant.
    registry.addFormat("PTM", "Protracker 3.6 IFF", loadPt3);
    registry.addFormat("MDL", "Digitrakker", loadMdl);
    registry.addFormat("ULT", "Ultra Tracker", loadUlt);
    registry.addFormat("MMD", "OctaMED", loadMmd);
    registry.addFormat("PTM", "Poly Tracker", loadPtm);
    registry.addFormat("DIGI", "DIGI Booster", loadDigi);
    registry.addFormat("EMOD", "Quadra Composer", loadEmod);
    registry.addFormat("OKT", "Oktalyzer", loadOkt);
    registry.addFormat("SFX", "SoundFX 1.3", loadSfx);
    registry.addFormat("FAR", "Farandole Composer", loadFar);
    registry.addFormat("STIM", "Slamtilt", loadStim);
    registry.addFormat("FC-M", "FC-M Packer", loadFcm);
    registry.addFormat("KSM", "Kefrens Sound Machine", loadKsm);
    registry.addFormat("WN", "Wanton Packer", loadWn);
    registry.addFormat("PM", "Power Music", loadPm);
    registry.addFormat("KRIS", "ChipTracker", loadKris);
    registry.addFormat("UNIC", "Unic Tracker", loadUnic);
    registry.addFormat("P60A", "The Player 6.0a", loadP60a);
    registry.addFormat("PRU1", "ProRunner 1.0", loadPru1);
    registry.addFormat("PRU2", "ProRunner 2.0", loadPru2);
    registry.addFormat("PM01", "Promizer 0.1", loadPm01);
    registry.addFormat("PM10", "Promizer 1.0c", loadPm10);
    registry.addFormat("PM18", "Promizer 1.8a", loadPm18);
    registry.addFormat("PM20", "Promizer 2.0", loadPm20);
    registry.addFormat("PM40", "Promizer 4.0", loadPm40);
    registry.addFormat("AC1D", "AC1D Packer", loadAc1d);
    registry.addFormat("PP10", "Pha Packer", loadPp10);
    registry.addFormat("XANN", "XANN Packer", loadXann);
    registry.addFormat("ZEN", "Zen Packer", loadZen);
    registry.addFormat("NP", "NoisePacker", loadNp);
    registry.addFormat("DI", "Digital Illusions", loadDi);
    registry.addFormat("MP", "Module Protector", loadMp);
    registry.addFormat("669", "Composer 669", load669);
    registry.addFormat("FNK", "Funktracker", loadFnk);
    registry.addFormat("CRB", "Heatseeker", loadCrb);
    // A format added after this one comes last in the probe order, behind every loader above.
    registry.addFormat("ALM", "Aley Keptr", loadAlm);
}

}  // namespace trv
