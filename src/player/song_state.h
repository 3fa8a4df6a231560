#pragma once
// The sequencer's module-wide state, shared by the sequencer and the
// effects that steer it (jumps, breaks, loops, delays, speed, tempo).

#include <vector>

namespace trv {

struct SongState {
    int order = 0;
    int row = 0;                 // -1 after a position request
    int nextRow = 0;
    int jumpOrder = -1;
    int breakFlag = 0;
    int patternDelay = 0;
    int loopChannel = 0;         // 1 + channel asking to loop back, 0 = none
    int speed = 6;
    // Ticks the current row lasts, as its Events set speed and pattern
    // delay; worked out before the row's Events are processed.
    int rowTicks = 6;
    int tempo = 125;
    int tempoCode = -1;          // the module's tempo code timing the ticks, -1: the tempo does
    double tickTime = 2.0;       // 1/100 s
    int maxVolume = 64;
    int globalSlide = 0;
    int globalSlideActive = 0;
    int tempoSlide = 0;          // BPM added on every tick but the first of this row
    double elapsed = 0.0;        // seconds, for the time limit
    int endPassCount = 0;
    std::vector<int> loopStart;  // per channel slot
    std::vector<int> loopCount;
};

}  // namespace trv
