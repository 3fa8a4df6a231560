// Damaged Scream Tracker 3 files that load: what the loader makes of them
// still plays. (The mutation sweep: the format table's tests.)
#include <gtest/gtest.h>

#include "formats/formats.h"
#include "support/loaded_player.h"
#include "support/s3m_builder.h"

namespace trv {
namespace {

TEST(S3mDamage, EveryChannelOff) {
    test::S3mSpec spec;
    spec.channelSettings.fill(0xFF);
    test::S3mInstrument in;
    in.data.assign(32, 0x20);
    spec.instruments = {in};
    spec.patterns = {test::S3mPattern{{{.row = 0, .channel = 0, .note = 0x40, .instrument = 1}}}};
    const auto played = test::loadAndPlay(loadS3m, test::buildS3m(spec));
    ASSERT_GE(played.loadResult, 0);
    EXPECT_EQ(played.playResult, 0);
}

}  // namespace
}  // namespace trv
