// Every format's held-note song rendered by trv: it plays for exactly its
// ticks at its format's tempo, the song scan estimates that time, and the
// note sounds at the pitch of its key.
#include <gtest/gtest.h>

#include <vector>

#include "support/format_table.h"
#include "support/held_note_render.h"

namespace trv::test {
namespace {

std::vector<HeldNoteSong> songs() {
    std::vector<HeldNoteSong> all;
    for (const FormatRow& row : formatTable()) all.push_back(row.heldNote);
    return all;
}

class HeldNoteRender : public ::testing::TestWithParam<HeldNoteSong> {};

TEST_P(HeldNoteRender, PlaysItsTicksAtThePitchOfItsKey) { expectPlaysItsTicksAtItsPitch(GetParam(), kHeldNoteRate); }

INSTANTIATE_TEST_SUITE_P(Formats, HeldNoteRender, ::testing::ValuesIn(songs()),
                         [](const ::testing::TestParamInfo<HeldNoteSong>& info) { return info.param.name; });

}  // namespace
}  // namespace trv::test
