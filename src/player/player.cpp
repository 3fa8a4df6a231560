// The sequencer: orders, rows and ticks, song-level commands, the end of
// the song, the time limit, pause and position requests.
#include "player/player.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "mixer/driver_layer.h"
#include "mixer/event_words.h"
#include "model/effects.h"
#include "model/flags.h"
#include "synth/fm.h"
#include "player/song_commands.h"
#include "player/song_walk.h"

namespace trv {
namespace {

constexpr auto kPauseWait = std::chrono::milliseconds(125);
// A tick lasts tickBase / tempo hundredths of a second; OctaMED tempos are
// not BPM and their ticks are scaled.
constexpr double kTickScale = 0.264;
// A driver that never hands back the end word stops being waited for.
constexpr int kMaxDrainBuffers = 256;
// Orders passed without playing a row (all skipped or empty): the song has nothing to play.
constexpr int kMaxEmptyOrders = 2 * kOrderListLength + 2;

constexpr int kStopRequest = -2;
constexpr int kRestartRequest = -1;

}  // namespace

int Player::playModule() {
    const auto start = std::chrono::system_clock::now();
    playLoop();
    const auto end = std::chrono::system_clock::now();
    const int seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(end - start).count());
    // Like the start order, a seek applies to the first module played.
    options_.startOrder = 0;
    options_.seekSeconds = 0.0;
    module_ = Module{};
    return seconds;
}

void Player::loadOrderState(int order) {
    const OrderScanState& s = module_.scan.orders[static_cast<std::size_t>(std::clamp(order, 0, kOrderListLength - 1))];
    // An order the scan never reached (or no scan at all) starts from the header's values.
    song_.speed = s.speed > 0 ? s.speed : std::max(1, module_.header.initialSpeed);
    song_.tempo = s.tempo > 0 ? s.tempo : (module_.header.initialTempo > 0 ? module_.header.initialTempo : 125);
    song_.tempoCode = s.speed > 0 ? s.tempoCode : module_.header.initialTempoCode;
    options_.globalVolume = s.speed > 0 ? s.globalVolume : module_.header.initialGlobalVolume;
    song_.tickTime = tickTimeOf(module_, options_.tickBase, song_.tempo, song_.tempoCode);
    song_.nextRow = s.entryRow;
}

void Player::updateTempo() {
    if (song_.tempo == tempoSent_ && song_.tempoCode == tempoCodeSent_) return;
    tempoSent_ = song_.tempo;
    tempoCodeSent_ = song_.tempoCode;
    const TickLength length = tempoCodeLength(module_, song_.tempoCode);
    if (length.valid()) drivers_.setTickLength(length);
    else drivers_.setTempo(song_.tempo);
}

int Player::playLoop() {
    if (!drivers_.options()) return drv::DeviceFailure;
    if (!drivers_.eventCallback()) drivers_.setEventCallback([](int) {});

    song_ = SongState{};
    song_.maxVolume = std::max(1, options_.maxVolume);
    song_.order = std::clamp(options_.startOrder, 0, kOrderListLength - 1);
    songStart_ = song_.order;
    silentUntil_ = options_.seekSeconds > 0.0 ? options_.seekSeconds : -1.0;
    seekRequest_ = -1.0;
    repeatsLeft_ = options_.repeatCount;
    loadOrderState(song_.order);
    song_.globalSlide = 0;

    // The mixer sizes the first tick when the voices open: it needs the
    // song's tempo by then.
    tempoSent_ = 0;
    tempoCodeSent_ = -1;
    updateTempo();
    const int channels = std::clamp(module_.header.channelCount, 0, kMaxChannels);
    if (const int r = drivers_.openVoices(channels); r < 0) return r;
    song_.jumpOrder = -1;
    const int slots = std::max(options_.channelSlots, channels);
    retry_.assign(static_cast<std::size_t>(channels), 0);
    song_.loopStart.assign(static_cast<std::size_t>(slots), 0);
    song_.loopCount.assign(static_cast<std::size_t>(slots), 0);
    engine_.allocate(slots, channels);
    if (FmSynth* fm = drivers_.fm()) fm->reset();
    engine_.initialChannelState();

    drivers_.resumeOutput();
    song_.endPassCount = module_.scan.endPassCount;
    played_.clear();

    const int length = songLength(module_);
    int emptyOrders = 0;
    bool ended = length == 0;
    while (!ended) {
        int& order = song_.order;
        if (order >= length) {
            order = restartOrder(module_);
            const OrderScanState& entry = module_.scan.orders[static_cast<std::size_t>(order)];
            if (entry.speed > 0) options_.globalVolume = entry.globalVolume;
            if (module_.orders[static_cast<std::size_t>(order)] == 255) break;
        }
        const int pattern = orderPattern(module_, order);
        const int rows = patternRows(module_, pattern);
        if (pattern < 0 || rows == 0) {
            // Skip markers (and 255 inside the song) are passed over.
            if (pattern < 0 && module_.orders[static_cast<std::size_t>(order)] == 255) order = length;
            ++order;
            if (++emptyOrders > kMaxEmptyOrders) break;
            continue;
        }
        emptyOrders = 0;
        if (song_.nextRow >= rows) song_.nextRow = 0;
        song_.row = song_.nextRow;
        song_.nextRow = 0;
        options_.position = order;

        if (playRows(pattern, rows) == RowsResult::End) break;

        if (song_.jumpOrder != -1) {
            order = song_.jumpOrder;
            song_.jumpOrder = -1;
        } else {
            ++order;
        }
    }

    const int endWord = eventWord(EventKind::End, 0);
    drivers_.sendEvent(endWord);
    for (int i = 0; i < kMaxDrainBuffers && !drivers_.outputFailed() && drivers_.pollEvent() != endWord; ++i)
        drivers_.mixAndWrite();
    drivers_.stopOutput();
    retry_.clear();
    song_.loopStart.clear();
    song_.loopCount.clear();
    drivers_.closeVoices();
    return 0;
}

Player::RowsResult Player::playRows(int pattern, int rows) {
    while (song_.row < rows) {
        if (atEndOfSong()) return RowsResult::End;
        if (!(options_.flags & flags::LoopModule) && played_.playAgain(song_.order, song_.row, loopRunning()))
            return RowsResult::End;
        pause();
        for (int t = 0; t < (song_.patternDelay + 1) * song_.speed; ++t) {
            const TickResult r = tick(t, pattern, rows);
            if (r == TickResult::End) return RowsResult::End;
            if (r == TickResult::LeavePattern) break;
        }
        song_.patternDelay = 0;
        if (song_.row == -1) return RowsResult::NextOrder;
        if (song_.loopChannel != 0) {
            // A loop going back wins over a break or jump on the same row:
            // they act on the pass that ends the loop.
            song_.row = song_.loopStart[static_cast<std::size_t>(song_.loopChannel - 1)] - 1;
            song_.loopChannel = 0;
            song_.breakFlag = 0;
            song_.jumpOrder = -1;
            song_.nextRow = 0;
        } else if (song_.breakFlag) {
            song_.breakFlag = 0;
            return RowsResult::NextOrder;
        }
        ++song_.row;
    }
    return RowsResult::NextOrder;
}

bool Player::loopRunning() const {
    return std::any_of(song_.loopCount.begin(), song_.loopCount.end(), [](int count) { return count != 0; });
}

// The end row of the scan: the song ends there once it has been passed as
// often as the scan saw it played, unless a repeat count asks for another pass.
bool Player::atEndOfSong() {
    if ((options_.flags & flags::LoopModule) || song_.order != module_.scan.endOrder ||
        song_.row != module_.scan.endRow)
        return false;
    if (song_.endPassCount == 0) {
        if (repeatsLeft_ == 0) return true;
        if (repeatsLeft_ > 0) --repeatsLeft_;
        song_.endPassCount = std::max(1, module_.scan.endPassCount);
        // Another pass plays every row again by request.
        played_.clear();
    }
    --song_.endPassCount;
    return false;
}

void Player::seekTo(double seconds) { seekRequest_ = std::max(0.0, seconds); }

bool Player::handleSeekRequest(TickResult& result) {
    if (seekRequest_ < 0.0) return false;
    const double target = std::exchange(seekRequest_, -1.0);
    silentUntil_ = target;
    drivers_.discardOutput();
    if (target >= song_.elapsed) return false;
    // Backwards: from the start of the song again, as it started.
    song_.order = songStart_;
    options_.position = songStart_;
    loadOrderState(songStart_);
    song_.jumpOrder = songStart_;
    song_.row = -1;
    song_.elapsed = 0.0;
    song_.patternDelay = 0;
    song_.loopChannel = 0;
    song_.breakFlag = 0;
    song_.globalSlide = 0;
    std::fill(song_.loopStart.begin(), song_.loopStart.end(), 0);
    std::fill(song_.loopCount.begin(), song_.loopCount.end(), 0);
    song_.endPassCount = module_.scan.endPassCount;
    repeatsLeft_ = options_.repeatCount;
    played_.clear();
    drivers_.advanceTime(0);
    drivers_.resetVoices();
    if (FmSynth* fm = drivers_.fm()) fm->reset();
    engine_.initialChannelState();
    updateTempo();
    result = TickResult::LeavePattern;
    return true;
}

void Player::pause() {
    if (!options_.paused) return;
    drivers_.stopOutput();
    while (options_.paused) {
        std::this_thread::sleep_for(kPauseWait);
        if (const auto& cb = drivers_.eventCallback()) cb(eventWord(EventKind::Idle, 0));
    }
    drivers_.resumeOutput();
}

bool Player::handlePositionRequest(TickResult& result) {
    if (options_.position == song_.order) return false;
    int requested = options_.position;
    if (requested == kRestartRequest) requested = 0;
    if (requested == kStopRequest) {
        drivers_.discardOutput();
        result = TickResult::End;
        return true;
    }
    if (requested < 0 || requested >= kOrderListLength) requested = 0;
    if (requested == 0) song_.endPassCount = module_.scan.endPassCount;
    // A jump asked for is a new start: the rows before it may play again.
    played_.clear();
    song_.order = requested;
    loadOrderState(requested);
    song_.jumpOrder = requested;
    song_.row = -1;
    drivers_.discardOutput();
    drivers_.advanceTime(0);
    drivers_.resetVoices();
    if (FmSynth* fm = drivers_.fm()) fm->reset();
    engine_.initialChannelState();
    updateTempo();
    result = TickResult::LeavePattern;
    return true;
}

// The ticks a row will last: its own speed and pattern delay commands
// count, whichever channel gives them.
int Player::ticksOfRow(int pattern) const {
    int speed = song_.speed;
    int delay = song_.patternDelay;
    const bool s3m = (options_.flags & flags::S3mParameters) != 0;
    for (int c = 0; c < engine_.moduleChannels(); ++c) {
        const Event& e = eventAt(module_, pattern, c, song_.row);
        for (const auto& [code, param] : {std::pair{e.effect2, e.param2}, std::pair{e.effect, e.param}}) {
            int globalSlide = 0, tempoSlide = 0;   // the row's slides do not matter here
            const SongCommand command = decodeSongCommand(code, param, s3m, {globalSlide, tempoSlide});
            if (command.action == SongAction::SetSpeed) speed = command.value;
            if (code == fx::Extended && (param >> 4) == fx::ext::PatternDelay) delay = param & 0x0F;
        }
    }
    return std::max(1, speed) * (delay + 1);
}

void Player::processRow(int pattern) {
    const int channels = engine_.moduleChannels();
    song_.rowTicks = ticksOfRow(pattern);
    std::fill(retry_.begin(), retry_.end(), 0);
    for (int c = 0; c < channels; ++c) {
        if (engine_.processEvent(eventAt(module_, pattern, c, song_.row), c, true) != 0)
            retry_[static_cast<std::size_t>(c)] = 1;
    }
    // A note that found no free voice gets its turn after all other channels.
    for (int c = 0; c < channels; ++c) {
        if (!retry_[static_cast<std::size_t>(c)]) continue;
        retry_[static_cast<std::size_t>(c)] = 0;
        engine_.processEvent(eventAt(module_, pattern, c, song_.row), c, false);
    }
}

void Player::sendRowWords(int pattern, int rows) {
    drivers_.sendEvent(eventWord(EventKind::Speed, song_.speed, song_.tempo & 0xFF));
    drivers_.sendEvent(eventWord(EventKind::GlobalVolume, options_.globalVolume));
    drivers_.sendEvent(eventWord(EventKind::Order, pattern, song_.order));
    drivers_.sendEvent(eventWord(EventKind::Voices, options_.voicesInUse));
    drivers_.sendEvent(eventWord(EventKind::Row, rows - 1, song_.row));
}

Player::TickResult Player::tick(int t, int pattern, int rows) {
    TickResult result = TickResult::Continue;
    if (handlePositionRequest(result)) return result;
    if (handleSeekRequest(result)) return result;
    // Up to a seek's target the song plays unheard and unshown.
    constexpr double kTimeSlack = 1e-9;
    const bool unheard = silentUntil_ >= 0.0 && song_.elapsed + kTimeSlack < silentUntil_;

    if (t == 0) {
        song_.globalSlideActive = 0;
        song_.tempoSlide = 0;
        processRow(pattern);
        updateTempo();
        if (!unheard) sendRowWords(pattern, rows);
    }
    // The global volume slide runs once per tick for the whole module,
    // whether or not any channel sounds, and the tick plays its step.
    const bool rowStart = t % std::max(1, song_.speed) == 0;
    if (song_.globalSlideActive && (!rowStart || (options_.flags & flags::SlidesOnFirstTick)))
        options_.globalVolume =
            std::clamp(options_.globalVolume + song_.globalSlide, 0, std::max(1, module_.header.maxGlobalVolume));
    for (int slot = engine_.slotCount() - 1; slot >= 0; --slot) engine_.updateChannel(slot, t);

    // A tempo slide changes the tempo on every tick but the first; the
    // mixer takes the new tempo from the next tick on.
    if (song_.tempoSlide != 0 && !rowStart) {
        song_.tempo = std::clamp(song_.tempo + song_.tempoSlide, kSlideTempoMin, kSlideTempoMax);
        song_.tempoCode = -1;
        song_.tickTime = options_.tickBase / song_.tempo;
        updateTempo();
    }

    if (options_.timeLimit != 0 && song_.elapsed > options_.timeLimit) return TickResult::End;
    song_.elapsed += tempoCodeLength(module_, song_.tempoCode).valid() ? song_.tickTime / 100.0
                                                                       : options_.tickBase / (100.0 * song_.tempo);
    drivers_.advanceTime(song_.tickTime * ((options_.flags & flags::TickScaling) ? kTickScale : 1.0));
    if (unheard) drivers_.mixAndDiscard();
    else drivers_.mixAndWrite();
    // Sound that cannot be written is lost: playing on would only pretend.
    if (drivers_.outputFailed()) return TickResult::End;
    return TickResult::Continue;
}

int Player::playerControl(int operation, int value) {
    const int length = songLength(module_);
    switch (operation) {
    case control::NextOrder:
        if (options_.position < length) ++options_.position;
        return options_.position;
    case control::PreviousOrder:
        if (options_.position > 0) --options_.position;
        return options_.position;
    case control::GoToOrder:
        if (value >= 0 && value < length) options_.position = value;
        return options_.position;
    case control::Stop:
        options_.position = kStopRequest;
        return 0;
    case control::Restart:
        options_.position = kRestartRequest;
        return 0;
    case control::TogglePause:
        options_.paused = options_.paused ? 0 : 1;
        return options_.paused;
    case control::VolumeUp:
        if (options_.globalVolume < module_.header.maxGlobalVolume) ++options_.globalVolume;
        return options_.globalVolume;
    case control::VolumeDown:
        if (options_.globalVolume > 0) --options_.globalVolume;
        return options_.globalVolume;
    case control::StopOutput:
        drivers_.stopOutput();
        return 0;
    case control::ResumeOutput:
        drivers_.resumeOutput();
        return 0;
    default:
        return 0;
    }
}

}  // namespace trv
