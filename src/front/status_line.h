#pragma once
// The one-line display of speed, tempo, position, row and voices that is
// redrawn on standard error while a module plays.

#include <cstdio>

namespace trv {

// Voice use of the module playing, for the summary after it.
struct VoiceStats {
    int maxVoices = 0;
    double rowEvents = 0;
    double voiceSum = 0;
};

class StatusLine {
public:
    // Takes one event word; prints when it is a new row. `songLength` and
    // `patterns` come from the module information.
    void onEvent(unsigned word, int songLength, int patterns, VoiceStats& stats, std::FILE* out);
    // The next row draws the whole line (something else was printed).
    void redrawWhole() { lastPrintedOrder_ = -1; }

private:
    int speed_ = 0;
    int bpm_ = 0;
    int previousSpeed_ = -1;
    int previousBpm_ = -1;
    int order_ = 0;
    int pattern_ = 0;
    int voices_ = 0;
    int lastPrintedOrder_ = -1;
};

}  // namespace trv
