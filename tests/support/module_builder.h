#pragma once
// Builds small Modules directly in memory: patterns of empty Events, an
// order list playing them in turn, and sample instruments, so player tests
// need no file loader.

#include <vector>

#include "model/module.h"

namespace trv::test {

class ModuleBuilder {
public:
    // `patterns` patterns of `rows` rows on `channels` channels, played in order.
    explicit ModuleBuilder(int channels = 4, int patterns = 1, int rows = 64);

    // Event of a channel at a row of a pattern.
    Event& at(int pattern, int row, int channel);
    // Sets the order list (and the song length).
    ModuleBuilder& orders(const std::vector<int>& list);
    // Adds an instrument with one sub-instrument playing sample `sample`
    // (a sample of `length` bytes is added when it does not exist yet).
    SubInstrument& addInstrument(int volume = 64, int fadeout = 0, int sample = -1);
    Instrument& instrument(int index) { return module_.instruments.at(static_cast<std::size_t>(index)); }
    ModuleHeader& header() { return module_.header; }

    Module& module() { return module_; }
    Module build() const { return module_; }

private:
    Module module_;
};

// Shorthand for an Event.
Event ev(int note, int instrument = 0, int volume = 0, int effect = 0, int param = 0, int effect2 = 0, int param2 = 0);

}  // namespace trv::test
