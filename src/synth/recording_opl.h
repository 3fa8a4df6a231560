#pragma once
// An OPL2 chip that sounds nothing and remembers what was written to it:
// the register traffic as (register, value) pairs, the resets and how many
// samples were rendered. Each rendered sample has one fixed value.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "synth/opl_chip.h"

namespace trv {

struct OplLog {
    std::vector<std::pair<int, int>> writes;   // register, value
    int resets = 0;
    long long rendered = 0;                    // samples
    std::int16_t sample = 0;                   // the value every rendered sample has
    int chips = 0;                             // chips made so far
};

class RecordingOpl final : public OplChip {
public:
    explicit RecordingOpl(std::shared_ptr<OplLog> log) : log_(std::move(log)) {}
    void reset() override;
    void write(int port, int value) override;
    int read(int port) override;
    void render(std::span<std::int16_t> out) override;

private:
    std::shared_ptr<OplLog> log_;
    int latched_ = 0;
};

// Makes recording chips that all write into one log.
OplChipFactory recordingOplFactory(std::shared_ptr<OplLog> log);

}  // namespace trv
