/*
 * Turns one effect column into an action and a value, leaving it to the caller to apply them. The
 * only state it touches is the two slide memories, which the caller owns and passes by reference.
 * Codes it does not know come back as NotSong.
 */
#include "player/song_commands.h"

#include "model/effects.h"

namespace trv {
namespace {

constexpr int hi(int p) { return (p >> 4) & 0xF; }
constexpr int lo(int p) { return p & 0xF; }

}  // namespace

SongCommand decodeSongCommand(int code, int p, bool s3mParameters, SongCommandMemory memory) {
    switch (code) {
    case fx::PositionJump: return {SongAction::PositionJump, p};
    // The hex digits are read as decimal ones: 0x12 means row 12, not 18.
    case fx::PatternBreak: return {SongAction::PatternBreak, 10 * hi(p) + lo(p)};
    // One code for both: speeds up to 32, tempos above.
    case fx::SpeedTempo:
        if (p == 0) return {SongAction::NoChange, 0};
        return {p <= 32 ? SongAction::SetSpeed : SongAction::SetTempo, p};
    case fx::SetSpeedS3m:
        if (p == 0) return {SongAction::NoChange, 0};
        return {SongAction::SetSpeed, p};
    case fx::TempoCode: return {SongAction::SetTempoCode, p};
    case fx::SetGlobalVolume: return {SongAction::SetGlobalVolume, p};
    case fx::GlobalVolumeSlide: {
        int q = p;
        if (s3mParameters) {
            // 0xF3 becomes 0x01, a slide of -1; 0x3F becomes 0x10, +1.
            if (hi(p) == 0xF && lo(p) != 0) q = 0x01;
            else if (lo(p) == 0xF && hi(p) != 0) q = 0x10;
        }
        if (q != 0) memory.globalSlide = hi(q) - lo(q);
        return {SongAction::GlobalVolumeSlide, memory.globalSlide};
    }
    case fx::TempoSlide: {
        // T00 slides by the channel's last amount again.
        const int q = lo(p) != 0 ? p : memory.tempoSlide;
        memory.tempoSlide = q;
        if (lo(q) == 0) return {SongAction::NoChange, 0};
        // 0x03 slides by -3, 0x13 by +3.
        return {SongAction::TempoSlide, hi(q) == 0 ? -lo(q) : lo(q)};
    }
    default: return {};
    }
}

}  // namespace trv
