#pragma once
// Small files of every format for the tests that all formats share (see
// format_table.h): damage fixtures that use each part of their format, and
// held-note songs whose one note sounds from the first tick to the last.

#include <string>

#include "support/mutations.h"
#include "support/packer_members.h"
#include "support/pcm_probe.h"

namespace trv::test {

// Bytes a cycle of the held-note songs' square wave.
inline constexpr int kHeldWavePeriod = 32;

Bytes oktFixture();
Bytes digiFixture(bool packed);
Bytes emodFixture();
Bytes sfxFixture(int slots);
// Startrekker / Audio Sculpture by its mark (FLT4, FLT8, EXO4, EXO8).
Bytes startrekkerFixture(const std::string& mark);
// A small MOD of the given mark and width ("M.K.", "8CHN", "CD81").
Bytes modFixture(const std::string& mark, int channels);
Bytes fnkFixture();
Bytes stimFixture();
Bytes stmFixture();
Bytes stxFixture();
Bytes mtmFixture();
Bytes fixture669();
Bytes farFixture();
Bytes ultFixture();
Bytes s3mFixture();
Bytes itFixture(int compatibleWith);   // old instruments up to 0x200, IT 2.15 samples at 0x215

Bytes modSong();
Bytes fourChannelStartrekker();
Bytes m15Song();
Bytes xmSong();
Bytes itSong();
Bytes s3mSong();
Bytes stmSong();
Bytes stxSong();
Bytes mtmSong();
Bytes imfSong();
Bytes pt3Song();
Bytes mdlSong();
Bytes ultSong();
Bytes mmdSong();
Bytes ptmSong();
Bytes digiSong();
Bytes emodSong();
Bytes oktSong();
Bytes sfxSong();
Bytes farSong();
Bytes slamtiltSong();
Bytes song669();
Bytes funktrackerSong();
// The MOD held-note song packed as the member packs it (with what the
// layout cannot carry left out: loops for KSM, effects for ALM).
Bytes packedSong(const PackerMember& m);
// The sample files that stand beside the Aley Keptr song when it is
// saved as songFile.
CompanionFiles almSongSamples(const std::string& songFile);

}  // namespace trv::test
