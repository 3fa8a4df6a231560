#pragma once
// The effect codes that act on the song as a whole, decoded once for both
// the sequencer and the song scan, so that the scan's estimate and order
// states follow what plays.

namespace trv {

enum class SongAction {
    NotSong,             // a channel effect: the caller handles it
    NoChange,            // a song command that does nothing with this parameter
    SetSpeed,            // value: ticks per row
    SetTempo,            // value: BPM
    SetTempoCode,        // value: index into Module::tempoCodes
    SetGlobalVolume,     // value: as given; the caller bounds it
    GlobalVolumeSlide,   // value: added per tick
    TempoSlide,          // value: BPM added per tick after the first
    PositionJump,        // value: order
    PatternBreak,        // value: row of the next pattern
};

struct SongCommand {
    SongAction action = SongAction::NotSong;
    int value = 0;
    bool operator==(const SongCommand&) const = default;
};

// The memories song commands read when given no parameter.
struct SongCommandMemory {
    int& globalSlide;   // the song's last global volume slide
    int& tempoSlide;    // the channel's last tempo slide parameter
};

// One effect column. `s3mParameters` is the player flag under which a fine
// global volume slide (Fy, xF) plays as a slide by one.
SongCommand decodeSongCommand(int code, int param, bool s3mParameters, SongCommandMemory memory);

}  // namespace trv
