/*
 * Checks how notes get mixer voices and how later requests find them. Slots for the module
 * channels come first; with new note actions on, 64 virtual slots follow and take over notes
 * displaced from a channel. startNote returns the slot the old note moved to, the channel itself
 * when nothing moved, or -1 when no note started. The action given with a note decides what
 * becomes of it when the next note arrives on its channel. Requests name a slot and act on the
 * voice it holds at that moment, so the fixture uploads patches and opens voices before any note.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "model/flags.h"
#include "output_fixture.h"
#include "base/pitch.h"

namespace trv {
namespace {

using test::makePatch;

constexpr int kCut = 0, kContinue = 1, kRelease = 2, kFade = 3;

// Four module channels, two patches (a short one-shot and a long loop).
struct VoiceFixture : test::OutputFixture {
    // The voice limit is set before openVoices, and the patches are uploaded before the first
    // note, because a note whose patch is absent is refused. Tests that need a tight or a very
    // wide share pass their own perChannel.
    explicit VoiceFixture(int tracks = 4, bool newNoteActions = true, int perChannel = 16)
        : OutputFixture(0, 16, newNoteActions ? flags::NewNoteActions : 0) {
        options.voicesPerChannel = perChannel;
        layer.storePatch(makePatch(0, std::vector<int>(1000, 20)));
        layer.storePatch(makePatch(1, std::vector<int>(4000, 30), patchmode::Loop, 100, 4000));
        layer.uploadPatches();
        layer.openVoices(tracks);
    }
    // The defaults start patch 0 with an action that lets it play on, so calling this twice on one
    // channel pushes the first note into a virtual slot. The duplicate check is off by default,
    // and first marks the attempt that may fail for want of a voice.
    int note(int channel, int action = kContinue, int sample = 0, int noteNumber = 48, int instrument = 1,
             int dupCheck = 0, int dupAction = 0, bool first = true) {
        return layer.startNote({.channel = channel,
                                .instrument = instrument,
                                .sample = sample,
                                .note = noteNumber,
                                .action = action,
                                .duplicateCheck = dupCheck,
                                .duplicateAction = dupAction,
                                .firstAttempt = first});
    }
    int voiceOf(int channel) { return layer.voices()->voiceOf(channel); }
};

TEST(Voices, WithoutNewNoteActionsEachChannelKeepsOneVoice) {
    VoiceFixture f(8, false);
    EXPECT_EQ(f.layer.voices()->voices().size(), 8u);
    EXPECT_EQ(f.options.channelSlots, 8);
    std::set<int> used;
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(f.note(ch, kContinue), ch);
        used.insert(f.voiceOf(ch));
    }
    // Eight distinct voices prove that no two channels share one; the return values alone would
    // not show it.
    EXPECT_EQ(used.size(), 8u);
    EXPECT_EQ(f.options.voicesInUse, 8);
    for (int ch = 0; ch < 8; ++ch) {
        const int before = f.voiceOf(ch);
        EXPECT_EQ(f.note(ch, kContinue), ch);   // continue is ignored with one voice per slot
        EXPECT_EQ(f.voiceOf(ch), before);
    }
    EXPECT_EQ(f.options.voicesInUse, 8);
    EXPECT_EQ(f.note(8), -1);   // beyond the slots
}

TEST(Voices, ContinuedNoteMovesToTheFirstFreeVirtualSlot) {
    VoiceFixture f;
    EXPECT_EQ(f.options.channelSlots, 4 + 64);
    EXPECT_EQ(f.note(0, kContinue), 0);
    const int first = f.voiceOf(0);
    // The kFade given here belongs to the new note. The old note was started with kContinue, so it
    // moves to slot 4 and keeps that state; the fade shows one note later, in slot 5.
    EXPECT_EQ(f.note(0, kFade), 4);   // the old note went to slot 4
    EXPECT_EQ(f.voiceOf(4), first);
    EXPECT_NE(f.voiceOf(0), first);
    EXPECT_EQ(f.layer.voiceState(0), kModuleChannelState);
    EXPECT_EQ(f.layer.voiceState(4), kContinue);
    EXPECT_EQ(f.note(0, kCut), 5);    // the fading note went to slot 5
    EXPECT_EQ(f.layer.voiceState(5), kFade);
    const int current = f.voiceOf(0);
    EXPECT_EQ(f.note(0, kCut), 0);    // a cut note is replaced on its own voice
    EXPECT_EQ(f.voiceOf(0), current);
    // The three are the current note in slot 0 and the displaced ones in slots 4 and 5; the last
    // note added none because it took over the voice of a cut note.
    EXPECT_EQ(f.options.voicesInUse, 3);
    // The channel's requests reach its new note only.
    f.layer.setChannelVolume(0, 40);
    EXPECT_EQ(f.voice(0).volume, 40);
    EXPECT_EQ(f.voice(4).volume, 0);
}

TEST(Voices, DuplicateChecks) {
    const struct {
        const char* label;
        // Check 1 compares the note, 2 the sample and 3 the instrument. The action is applied to
        // the old note only on a match, and it overrides the kContinue that note was started with;
        // otherwise the old note moves with its own state.
        int check, action;
        int sample, note, instrument;   // of the second note
        int oldState;                   // of the first note afterwards (-1 = released)
    } cases[] = {
        {"same note, cut", 1, 0, 0, 48, 1, -1},
        {"same note, fade", 1, kFade, 0, 48, 1, kFade},
        {"other note", 1, 0, 0, 50, 1, kContinue},
        {"same sample, release", 2, kRelease, 0, 50, 1, kRelease},
        {"other sample", 2, 0, 1, 50, 1, kContinue},
        {"same instrument", 3, 0, 1, 60, 1, -1},
        {"other instrument", 3, 0, 0, 48, 2, kContinue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VoiceFixture f;
        ASSERT_EQ(f.note(0, kContinue, 0, 48, 1), 0);
        const int second = f.note(0, kContinue, c.sample, c.note, c.instrument, c.check, c.action);
        if (c.oldState < 0) {
            EXPECT_EQ(second, 0);   // the old note is gone, nothing moved
            EXPECT_EQ(f.options.voicesInUse, 1);
        } else {
            ASSERT_EQ(second, 4);
            EXPECT_EQ(f.layer.voiceState(4), c.oldState);
        }
    }
}

TEST(Voices, ASlotWithItsFullShareStealsItsOldestVoice) {
    // The share counts the channel's current note together with its displaced ones. With a limit
    // of 2, the third note finds a in slot 4 and b in slot 0: a is taken for the new note and b
    // moves to a virtual slot.
    VoiceFixture f(4, true, 2);
    EXPECT_EQ(f.note(0, kContinue), 0);
    const int a = f.voiceOf(0);
    EXPECT_EQ(f.note(0, kContinue), 4);
    const int b = f.voiceOf(0);
    EXPECT_EQ(f.voiceOf(4), a);
    // Two voices rooted at slot 0: the oldest (a) is taken back.
    const int third = f.note(0, kContinue);
    EXPECT_EQ(f.voiceOf(0), a);
    EXPECT_EQ(f.voiceOf(third), b);
    EXPECT_EQ(f.options.voicesInUse, 2);
}

TEST(Voices, WhenNoVoiceIsFreeOnlyTheSecondAttemptGoesOn) {
    // A share of 64 keeps the per-channel limit out of play: one voice on channel 1 and 63 on
    // channel 0 use up the pool, while channel 0 is still below its share.
    VoiceFixture f(4, true, 64);
    ASSERT_EQ(f.note(1, kContinue), 1);
    for (int i = 0; i < 63; ++i) ASSERT_GE(f.note(0, kContinue), 0) << i;
    EXPECT_EQ(f.options.voicesInUse, 64);
    const int current = f.voiceOf(0);
    EXPECT_EQ(f.note(0, kContinue, 0, 48, 1, 0, 0, true), -1);
    // The second attempt gives up the channel's current note and reuses its voice, so nothing
    // moves and the result is the channel itself.
    EXPECT_EQ(f.note(0, kContinue, 0, 48, 1, 0, 0, false), 0);
    EXPECT_EQ(f.voiceOf(0), current);
}

TEST(Voices, ANoteWithoutAPatchFreesTheChannel) {
    VoiceFixture f;
    ASSERT_EQ(f.note(2, kCut), 2);
    // The refused note still ends the one that was playing. The two calls after it find the
    // channel empty already and check just the result for a missing instrument and for sample 255.
    EXPECT_EQ(f.note(2, kCut, 9), -1);
    EXPECT_EQ(f.layer.voiceState(2), -1);
    EXPECT_EQ(f.note(2, kCut, 0, 48, -1), -1);
    EXPECT_EQ(f.note(2, kCut, 255), -1);
    EXPECT_EQ(f.options.voicesInUse, 0);
}

TEST(Voices, NoteAndPitchSetTheMixerPeriod) {
    VoiceFixture f;
    f.note(1, kCut, 0, 48);
    Voice& v = f.voice(1);
    EXPECT_EQ(v.period, mixerPeriod(48, 0));
    // Both values are truncated in turn: 8363 x 130812 / 44100 gives 24806, and 24806 x 6864 /
    // 130812 gives 1301. The second must start from the truncated first, or rounding may differ.
    EXPECT_EQ(v.baseRateFactor, 8363LL * 130812 / 44100);
    EXPECT_EQ(v.frequencyNumerator, static_cast<std::uint32_t>(v.baseRateFactor * 6864LL / 130812));
    f.layer.setChannelPitch(1, 100);
    EXPECT_EQ(v.period, mixerPeriod(48, 100));
}

TEST(Voices, PositionsBeyondTheEndReleaseTheVoice) {
    VoiceFixture f;
    f.note(0, kCut, 0);   // 1000 samples, no loop
    f.layer.setChannelPosition(0, 500);
    EXPECT_EQ(f.voice(0).position, 500);
    f.layer.setChannelPosition(0, 5000);   // beyond the length: ignored
    EXPECT_EQ(f.voice(0).position, 500);
    // Position 1000 is one past the last source sample, 999. Unlike 5000 it is not ignored but
    // ends the note and frees the voice.
    f.layer.setChannelPosition(0, 1000);
    EXPECT_EQ(f.layer.voiceState(0), -1);
    f.note(1, kCut, 1);   // looped: ends at the loop end
    f.layer.setChannelPosition(1, 3999);
    EXPECT_EQ(f.voice(1).position, 3999);
    f.layer.restartVoice(1);
    EXPECT_EQ(f.voice(1).position, 0);
}

// A released loop: the voice plays on through the loop's end to the
// sample's end and stops there; a new note loops again. A ping-pong voice
// on its way back turns forward for the rest.
TEST(Voices, AReleasedLoopPlaysOnToTheSampleEnd) {
    VoiceFixture f;
    f.layer.storePatch(makePatch(2, std::vector<int>(2000, 40), patchmode::Loop, 100, 500));
    f.layer.storePatch(makePatch(3, std::vector<int>(2000, 40), patchmode::Loop | patchmode::Bidi, 100, 500));
    f.layer.uploadPatches();
    f.note(0, kCut, 2);
    // The end is kept in the mixer's own terms and compared later, so the test depends neither on
    // guard samples nor on where exactly the mixer places it.
    const int loopEnd = f.voice(0).end;
    EXPECT_LT(loopEnd, 600);
    f.layer.setChannelPosition(0, 300);
    f.layer.releaseSampleLoop(0);
    EXPECT_GT(f.voice(0).end, 1990);
    EXPECT_EQ(f.voice(0).position, 300);
    EXPECT_EQ(f.voice(0).flipMask, f.voice(0).flags);  // the end stops it
    f.layer.setChannelPosition(0, 1500);               // past the loop: still in the sample
    EXPECT_EQ(f.voice(0).position, 1500);
    f.note(0, kCut, 2);
    EXPECT_EQ(f.voice(0).end, loopEnd);

    f.note(1, kCut, 3);
    // No audio is rendered here, so the flag is set by hand to put the voice on its way back
    // through the loop.
    f.voice(1).flags |= mixflag::Backwards;
    f.layer.releaseSampleLoop(1);
    EXPECT_EQ(f.voice(1).flags & mixflag::Backwards, 0);
    EXPECT_GT(f.voice(1).end, 1990);

    f.note(2, kCut, 0);  // a one-shot has no loop to leave
    // This must be a copy: a reference would follow the voice, and the comparison below could not
    // fail.
    const Voice oneShot = f.voice(2);
    f.layer.releaseSampleLoop(2);
    EXPECT_EQ(f.voice(2).end, oneShot.end);
    f.layer.releaseSampleLoop(3);  // no voice: nothing happens
}

TEST(Voices, MutedChannelsGetVolumeZeroAndTheirVirtualNotesEnd) {
    VoiceFixture f;
    f.note(0, kContinue);
    ASSERT_EQ(f.note(0, kContinue), 4);
    f.layer.setChannelMute(0, 1);
    f.layer.setChannelVolume(0, 50);
    EXPECT_EQ(f.voice(0).volume, 0);
    // A muted channel keeps its own voice at volume 0, but a displaced note ends at its next
    // volume request. That is why one voice is left at the end and the channel can sound again
    // after unmuting.
    f.layer.setChannelVolume(4, 50);   // rooted at the muted channel
    EXPECT_EQ(f.layer.voiceState(4), -1);
    f.layer.setChannelMute(0, 0);
    f.layer.setChannelVolume(0, 50);
    EXPECT_EQ(f.voice(0).volume, 50);
    EXPECT_EQ(f.options.voicesInUse, 1);
}

TEST(Voices, PastNoteActionsReachOnlyVirtualNotesOfTheChannel) {
    VoiceFixture f;
    f.note(0, kContinue);
    f.note(0, kContinue);   // slot 4
    f.note(0, kContinue);   // slot 5
    f.note(1, kContinue);
    f.note(1, kContinue);   // slot 6
    // Virtual slots are handed out across channels in order, so slots 4 and 5 stem from channel 0
    // and slot 6 from channel 1. The action goes by that origin, and the note still on channel 0
    // is spared.
    f.layer.pastNoteAction(0, kFade);
    EXPECT_EQ(f.layer.voiceState(4), kFade);
    EXPECT_EQ(f.layer.voiceState(5), kFade);
    EXPECT_EQ(f.layer.voiceState(6), kContinue);
    EXPECT_EQ(f.layer.voiceState(0), kModuleChannelState);
    f.layer.pastNoteAction(0, kCut);
    EXPECT_EQ(f.layer.voiceState(4), -1);
    EXPECT_EQ(f.layer.voiceState(5), -1);
    EXPECT_EQ(f.layer.voiceState(0), kModuleChannelState);
    // A virtual slot reports its action as its state, so the change can be read back directly; a
    // module channel reports kModuleChannelState whatever its action.
    f.layer.setNewNoteAction(6, kRelease);
    EXPECT_EQ(f.layer.voiceState(6), kRelease);
}

TEST(Voices, ResetFreesEverythingAndRequestsWithoutAVoiceAreIgnored) {
    VoiceFixture f;
    f.note(0);
    f.note(3);
    f.layer.resetVoices();
    EXPECT_EQ(f.options.voicesInUse, 0);
    EXPECT_EQ(f.layer.voiceState(0), -1);
    f.layer.setChannelVolume(0, 10);
    f.layer.setChannelPan(0, 10);
    f.layer.setChannelPitch(0, 10);
    f.layer.setChannelPosition(0, 10);
    f.layer.setChannelPatch(0, 1);
    f.layer.restartVoice(0);
    // Four channels plus 64 virtual slots make 68, so 99 and -5 both lie outside the table and
    // read as having no voice.
    EXPECT_EQ(f.layer.voiceState(99), -1);
    EXPECT_EQ(f.layer.voiceState(-5), -1);
    EXPECT_EQ(f.note(0), 0);
}

TEST(Voices, ChangingThePatchKeepsThePosition) {
    VoiceFixture f;
    f.note(0, kCut, 1);
    // Both positions, 700 and 900, lie inside the shorter patch of 1000 samples, so the switch has
    // no reason to cut them.
    f.layer.setChannelPosition(0, 700);
    f.layer.setChannelPatch(0, 0);
    EXPECT_EQ(f.voice(0).sample, 0);
    EXPECT_EQ(f.voice(0).position, 700);
    f.layer.setChannelPosition(0, 900);
    f.layer.setChannelPatch(0, 1);
    f.layer.setChannelPatch(0, 0);
    EXPECT_EQ(f.voice(0).position, 900);
}

TEST(Voices, ResampledPatchesScaleTheOffset) {
    test::OutputFixture f(0, 16, 0);
    auto p = makePatch(0, std::vector<int>(128, 1));
    // Crunching must come before storePatch, which takes the patch away. Offsets stay in source
    // samples: the step is 8191, so offset 100 lands at 6553600 / 8191 = 800, inside the 1024
    // resampled samples.
    f.layer.crunchPatch(p, 0x80000);
    f.layer.storePatch(std::move(p));
    f.layer.uploadPatches();
    f.layer.openVoices(1);
    f.layer.startNote({.channel = 0, .instrument = 1, .sample = 0, .note = 48});
    f.layer.setChannelPosition(0, 100);
    // 100 x 65536 / (16351 x 65536 / 130812)
    EXPECT_EQ(f.voice(0).position, 100 * 65536 / (16351LL * 65536 / 130812));
}

}  // namespace
}  // namespace trv
