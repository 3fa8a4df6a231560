#pragma once
// The release ramp: what a voice last added to the mix fades to 0 over the
// frames that follow, so that a note that stops or a level that drops does
// not click.

#include <cstdint>

namespace trv::mix {

// Each side's level moves toward 0 by level / frames per frame and is added
// to its value while it stays beyond that step; a negative level smaller in
// size than `frames` keeps its whole value throughout, as the step rounds to
// 0. `right` is not used with one channel.
void rampToZero(std::int32_t* buffer, int frames, int channels, int left, int right);

// How many frames a level with this step adds something to: the closed form
// of stepping until the level no longer lies beyond the step.
int rampFrames(int level, int delta, int frames);

}  // namespace trv::mix
