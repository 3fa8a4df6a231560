/*
 * Turns the chip interface into a log: a write to an even port only latches the register number,
 * and each data write after it appends a register and value pair to the shared log.
 */
#include "synth/recording_opl.h"

#include <algorithm>

namespace trv {

void RecordingOpl::reset() { ++log_->resets; }

void RecordingOpl::write(int port, int value) {
    if ((port & 1) == 0) latched_ = value & 0xFF;
    else log_->writes.emplace_back(latched_, value & 0xFF);
}

int RecordingOpl::read(int) { return 0; }

void RecordingOpl::render(std::span<std::int16_t> out) {
    std::fill(out.begin(), out.end(), log_->sample);
    log_->rendered += static_cast<long long>(out.size());
}

OplChipFactory recordingOplFactory(std::shared_ptr<OplLog> log) {
    return [log](int) -> std::unique_ptr<OplChip> {
        ++log->chips;
        return std::make_unique<RecordingOpl>(log);
    };
}

}  // namespace trv
