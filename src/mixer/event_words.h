#pragma once
// Event words: how the player reports its progress. The driver layer hands
// each word to the front end's event callback (a driver that queues audio
// may do so when the matching audio is heard). The low 4 bits give the
// kind, the rest (the word shifted right by 4) is the payload; most
// payloads carry two fields, a high one from bit 8 up and a low byte.

namespace trv {

enum class EventKind : int {
    Idle = 0,           // sent while paused, so that keys are still read
    End = 1,            // the module has ended
    Speed = 2,          // speed (high), tempo in BPM (low)
    Volume = 3,         // a channel's volume scaled to 0..64
    Note = 4,           // last note key (high), instrument (low)
    Order = 5,          // pattern (high), order position (low)
    Row = 6,            // last row of the pattern (high), row (low)
    Channel = 7,        // final pan (high), channel (low); starts a channel's words
    Pitch = 8,          // final pitch in 1/100 semitone, signed
    GlobalVolume = 9,
    Voices = 10,        // voices in use
};

constexpr int eventWord(EventKind kind, int payload) {
    return static_cast<int>((static_cast<unsigned>(payload) << 4) | static_cast<unsigned>(kind));
}

// A payload of two fields: high from bit 8 up, low in the low byte.
constexpr int eventWord(EventKind kind, int high, int low) { return eventWord(kind, (high << 8) | low); }

struct EventWord {
    EventKind kind;
    int payload;   // signed: the word shifted right by 4

    int high() const { return payload >> 8; }
    int low() const { return payload & 0xFF; }
};

constexpr EventWord decodeEventWord(int word) { return {static_cast<EventKind>(word & 0xF), word >> 4}; }

}  // namespace trv
