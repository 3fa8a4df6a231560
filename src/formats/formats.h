/*
 * Gives the loaders one signature, so that they can be registered together and tried on the same
 * file. Each works on the LoadContext it is handed, and the int it returns is a status for the
 * caller, as when loadFar answers ld::NotThisFormat to a foreign signature.
 */
#pragma once
// Every module format's loader, one source file each in the family folders
// under formats/. Only the front end includes this, to fill the registry.

#include "load/registry.h"

namespace trv {
int loadXm(LoadContext& ctx);
int loadMod(LoadContext& ctx);
int loadStartrekker(LoadContext& ctx);
int loadM15(LoadContext& ctx);
int loadIt(LoadContext& ctx);
int loadS3m(LoadContext& ctx);
int loadStm(LoadContext& ctx);
int loadStx(LoadContext& ctx);
int loadMtm(LoadContext& ctx);
int loadMtn(LoadContext& ctx);
// Can also return ld::Damaged, when an instrument record lacks its signature; the patterns are
// already in the Module by then.
int loadImf(LoadContext& ctx);
int loadPt3(LoadContext& ctx);
int loadMdl(LoadContext& ctx);
int loadUlt(LoadContext& ctx);
int loadMmd(LoadContext& ctx);
int loadPtm(LoadContext& ctx);
int loadDigi(LoadContext& ctx);
int loadEmod(LoadContext& ctx);
int loadOkt(LoadContext& ctx);
int loadSfx(LoadContext& ctx);
int loadFar(LoadContext& ctx);
int loadStim(LoadContext& ctx);
int loadFcm(LoadContext& ctx);
int loadKsm(LoadContext& ctx);
int loadWn(LoadContext& ctx);
int loadPm(LoadContext& ctx);
int loadKris(LoadContext& ctx);
int loadUnic(LoadContext& ctx);
int loadP60a(LoadContext& ctx);
int loadPru1(LoadContext& ctx);
int loadPru2(LoadContext& ctx);
int loadPm01(LoadContext& ctx);
int loadPm10(LoadContext& ctx);
int loadPm18(LoadContext& ctx);
int loadPm20(LoadContext& ctx);
int loadPm40(LoadContext& ctx);
int loadAc1d(LoadContext& ctx);
int loadPp10(LoadContext& ctx);
int loadXann(LoadContext& ctx);
int loadZen(LoadContext& ctx);
int loadNp(LoadContext& ctx);
int loadDi(LoadContext& ctx);
int loadMp(LoadContext& ctx);
// Two letters alone could match by chance, so the last order byte must also be 0xFF. The module
// header is reset even when the file is then rejected.
int load669(LoadContext& ctx);
int loadFnk(LoadContext& ctx);
int loadCrb(LoadContext& ctx);
int loadAlm(LoadContext& ctx);
}  // namespace trv
