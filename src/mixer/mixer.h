#pragma once
// The software mixer (placeholder until the mixing loops land).
namespace trv {
class Mixer {};
}  // namespace trv
