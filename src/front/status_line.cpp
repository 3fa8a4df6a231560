/*
 * Keeps the latest speed, order and voice values from driver events and prints them when a row
 * event arrives. That event also feeds the voice sums from which the session works out its
 * averages.
 */
#include "front/status_line.h"

#include "mixer/event_words.h"

namespace trv {

void StatusLine::onEvent(unsigned word, int songLength, int patterns, VoiceStats& stats, std::FILE* out) {
    const EventWord event = decodeEventWord(static_cast<int>(word));
    const int high = event.high();
    const int low = event.low();
    switch (event.kind) {
    case EventKind::Speed:
        previousSpeed_ = speed_;
        previousBpm_ = bpm_;
        speed_ = high;
        bpm_ = low;
        break;
    case EventKind::Order:
        pattern_ = high;
        order_ = low;
        break;
    case EventKind::Voices:
        voices_ = low;
        if (voices_ > stats.maxVoices) stats.maxVoices = voices_;
        break;
    case EventKind::Row: {
        const int row = low;
        const int lastRow = high;
        stats.rowEvents += 1;
        stats.voiceSum += voices_;
        // Row 0, a new order or a differing speed or tempo draws the whole line; other rows
        // rewrite just the row and channel fields.
        const bool sameLine = row != 0 && order_ == lastPrintedOrder_ && speed_ == previousSpeed_ && bpm_ == previousBpm_;
        if (!sameLine) {
            // BPM and order positions in decimal, as -T and -s take them.
            std::fprintf(out, "\rTempo[%02X] BPM[%03d] Pos[%03d/%03d] Pat[%02X/%02X] Row[  /  ] Chn[  /  ]\b", speed_,
                         bpm_, order_, songLength - 1, pattern_, patterns - 1);
            lastPrintedOrder_ = order_;
        }
        // Sixteen backspaces put the cursor back on the row field.
        std::fprintf(out, "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b%02X/%02X] Chn[%02X/%02X", row, lastRow, voices_,
                     stats.maxVoices);
        std::fflush(out);
        break;
    }
    default: break;
    }
}

}  // namespace trv
