#pragma once
// Pieces shared by the sequencer and the song scan, so that both walk the
// song the same way.

#include "model/module.h"

namespace trv {

// The Event that a channel plays at a row of an order's pattern; an empty
// Event wherever the file's tables do not reach.
const Event& eventAt(const Module& module, int pattern, int channel, int row);

// The pattern number at an order position when it names a playable pattern, else -1.
int orderPattern(const Module& module, int order);
// Row count of a pattern (0 for a pattern that does not exist).
int patternRows(const Module& module, int pattern);
// Song length bounded to the order list.
int songLength(const Module& module);
// Order at which the song continues after its last order.
int restartOrder(const Module& module);

// The tick length that a tempo code selects; an invalid one for a code
// the module does not have.
TickLength tempoCodeLength(const Module& module, int code);

// The length of a tick in 1/100 s: the tempo code's, when the module has
// that code, else tickBase / tempo.
double tickTimeOf(const Module& module, double tickBase, int tempo, int code);
// The whole BPM nearest to a tick length, for showing (and sliding) the tempo.
int tempoOfLength(TickLength length);

// The tempos a tempo slide moves between.
inline constexpr int kSlideTempoMin = 32, kSlideTempoMax = 255;

// One pattern loop command (E6y) on one channel.
struct LoopStep {
    bool jumpBack = false;
    bool started = false;
    bool ended = false;
};
LoopStep patternLoopStep(int& loopStart, int& loopCount, int row, int y, bool startAfterLoop);

}  // namespace trv
