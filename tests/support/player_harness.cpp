/*
 * Registers a driver that keeps the software mixer's operations but replaces opening, closing and
 * buffer output, so each mixed buffer comes back to the harness. While the player runs, event
 * words arrive through word(), which gathers them in current_; the following WriteBuffer appends
 * the PCM and calls endTick(), which adds the voice state and stores the record in ticks. The
 * constructor prepares driver and patches, play() runs the song, and trace() and row() then read
 * the stored ticks.
 */
#include "support/player_harness.h"

#include <memory>

#include "mixer/event_words.h"
#include "mixer/software_ops.h"
#include "mixer/voices.h"
#include "player/player.h"
#include "player/song_scan.h"

namespace trv::test {
namespace {

// Holds the way back to the harness: the WriteBuffer lambda captures nothing and finds it through
// the descriptor it is handed.
struct RecordingDriver : DriverDescriptor {
    PlayerHarness* harness = nullptr;
};

constexpr int kLoopedLength = 20000;

}  // namespace

PlayerHarness::PlayerHarness(Module m, int playerFlags, std::vector<std::uint8_t> wave, int oneShotBytes)
    : module(std::move(m)) {
    // The fill loop below takes an index modulo wave.size(), so the wave must not be empty.
    if (wave.empty()) wave = {0x40};
    auto d = std::make_unique<RecordingDriver>();
    d->name = "record";
    d->description = "records event words";
    d->harness = this;
    d->ops = softwareMixerOps();
    d->ops.Open = [](DriverDescriptor&, DriverLayer& layer, Options& o) { return layer.openMixer(o); };
    d->ops.Close = [](DriverDescriptor&, DriverLayer& layer) { layer.closeMixer(); };
    // One written buffer closes one tick. The PCM may be absent or empty; the tick is still
    // recorded.
    d->ops.WriteBuffer = [](DriverDescriptor& self, DriverLayer& layer, int bytes) {
        const std::uint8_t* pcm = layer.takeOutput();
        PlayerHarness& h = *static_cast<RecordingDriver&>(self).harness;
        if (pcm && bytes > 0) h.output.insert(h.output.end(), pcm, pcm + bytes);
        h.endTick();
    };
    drivers.registerDriver(std::move(d));
    options.driver = "record";
    options.frequency = 8000;
    options.flags = playerFlags;
    drivers.openDriver(&options);
    // Set after openDriver, so words sent while opening would not be recorded.
    drivers.setEventCallback([this](int w) { word(w); });
    for (int s = 0; s < module.header.sampleCount && s < kMaxPatches; ++s) {
        auto p = std::make_unique<Patch>();
        p->number = s;
        const int length = oneShotBytes > 0 ? oneShotBytes : kLoopedLength;
        p->length = length;
        p->mode = oneShotBytes > 0 ? 0 : patchmode::Loop;
        p->loopStart = 0;
        p->loopEnd = oneShotBytes > 0 ? 0 : length;
        p->baseRate = 8363;
        // The 8 bytes beyond length continue the wave pattern instead of leaving a step to zero at
        // the end.
        p->data.resize(static_cast<std::size_t>(length) + 8);
        for (std::size_t i = 0; i < p->data.size(); ++i) p->data[i] = wave[i % wave.size()];
        drivers.storePatch(std::move(p));
    }
    drivers.uploadPatches();
}

PlayerHarness::~PlayerHarness() {
    if (drivers.selected()) drivers.closeDriver();
}

int PlayerHarness::play() {
    scanSong(module, options);
    Player p(module, options, drivers);
    // The player is a local object, so the member pointer is valid during playLoop alone and is
    // cleared before returning.
    player = &p;
    const int r = p.playLoop();
    player = nullptr;
    return r;
}

void PlayerHarness::word(int w) {
    // Recording and the callback come before the ended check: words after the End word still show
    // up in words and reach onWord, but no longer change the tick state.
    words.push_back(w);
    if (onWord && player) onWord(*player, w);
    if (ended) return;
    const EventWord e = decodeEventWord(w);
    // Grows the channel list on demand. Note, Volume and Pitch words carry no channel here, so
    // they apply to the one named by the latest Channel word.
    auto chan = [&](int c) -> ChannelTick& {
        if (static_cast<int>(current_.channels.size()) <= c) current_.channels.resize(static_cast<std::size_t>(c) + 1);
        return current_.channels[static_cast<std::size_t>(c)];
    };
    switch (e.kind) {
    case EventKind::End: ended = true; break;
    case EventKind::Speed:
        current_.speed = e.high();
        current_.tempo = e.low();
        // A Speed word marks the start of a row, so tick counting restarts. Until the first one
        // arrives, endTick() records nothing.
        tickInRow_ = 0;
        rowSeen_ = true;
        break;
    case EventKind::GlobalVolume: current_.globalVolume = e.payload; break;
    case EventKind::Order: current_.pattern = e.high(); current_.order = e.low(); break;
    case EventKind::Row: current_.lastRow = e.high(); current_.row = e.low(); break;
    case EventKind::Channel:
        lastChannel_ = e.low();
        chan(lastChannel_).pan = e.high() & 0xFF;
        break;
    case EventKind::Note:
        chan(lastChannel_).key = e.high() & 0xFF;
        chan(lastChannel_).instrument = e.low();
        break;
    case EventKind::Volume: chan(lastChannel_).volume = e.payload; break;
    case EventKind::Pitch:
        chan(lastChannel_).pitch = e.payload;
        chan(lastChannel_).hasPitch = true;
        break;
    default: break;
    }
}

void PlayerHarness::endTick() {
    if (ended || !rowSeen_) return;
    const int channels = module.header.channelCount;
    // Channels that received no word still need an entry, since the loop below and trace() index
    // by channel.
    if (static_cast<int>(current_.channels.size()) < channels) current_.channels.resize(static_cast<std::size_t>(channels));
    if (VoiceLayer* v = drivers.voices()) {
        for (int c = 0; c < channels; ++c) {
            const int voice = v->voiceOf(c);
            ChannelTick& ct = current_.channels[static_cast<std::size_t>(c)];
            // The other voice fields keep their defaults, because the channels were reset after
            // the previous tick.
            if (voice < 0) {
                ct.voiceVolume = -1;
                continue;
            }
            const Voice& vo = v->voices()[static_cast<std::size_t>(voice)];
            ct.voiceVolume = vo.volume;
            ct.voicePeriod = vo.period;
            ct.voicePosition = vo.position;
            ct.voiceSample = vo.sample;
            ct.voiceCutoff = vo.cutoff;
            ct.voiceC0 = vo.c0;
        }
        current_.virtualVolumes.clear();
        for (const Voice& vo : v->voices())
            if (!vo.isFree() && vo.channel >= v->trackSlots()) current_.virtualVolumes.push_back(vo.volume);
    }
    // A Speed word followed by three buffers yields ticks 0, 1 and 2.
    current_.tick = tickInRow_++;
    ticks.push_back(current_);
    // Channel data is cleared so that a missing word reads as not sent in the next tick. Speed,
    // order, row and global volume stay, as they hold until a new word replaces them.
    for (ChannelTick& c : current_.channels) c = ChannelTick{};
}

std::vector<int> PlayerHarness::trace(Probe probe, std::size_t count, int channel) const {
    std::vector<int> got;
    for (const auto& t : ticks) {
        // A song shorter than count gives a shorter result. A channel outside the recorded ones
        // makes at() throw.
        if (got.size() == count) break;
        const auto& ch = t.channels.at(static_cast<std::size_t>(channel));
        switch (probe) {
        case Probe::VoiceVolume: got.push_back(ch.voiceVolume); break;
        case Probe::PanWord: got.push_back(ch.pan); break;
        case Probe::PitchWord: got.push_back(ch.hasPitch ? ch.pitch : kNoPitchWord); break;
        case Probe::VoiceCutoff: got.push_back(ch.voiceCutoff); break;
        }
    }
    return got;
}

// The pointers refer into ticks and become invalid when it grows, so call this after playing. An
// order played twice contributes the ticks of both passes.
std::vector<const TickRecord*> PlayerHarness::row(int order, int r) const {
    std::vector<const TickRecord*> out;
    for (const TickRecord& t : ticks)
        if (t.order == order && t.row == r) out.push_back(&t);
    return out;
}

}  // namespace trv::test
