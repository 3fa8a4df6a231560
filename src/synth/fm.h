#pragma once
// FM synthesiser interface (placeholder until the OPL2 layer lands).
namespace trv {
class FmSynth {};
}  // namespace trv
