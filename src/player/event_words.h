#pragma once
// Event words: the low 4 bits give the kind, the rest the payload.

namespace trv {

inline int eventWord(int payload, int kind) {
    return static_cast<int>((static_cast<unsigned>(payload) << 4) | static_cast<unsigned>(kind));
}

}  // namespace trv
