// Walks the song row by row without sound, as the sequencer will play it:
// the state at the entry of every order, the end of the song (the first
// row reached a second time) and the playing time.
#include "player/song_scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/effects.h"
#include "model/flags.h"
#include "player/song_commands.h"
#include "player/song_walk.h"

namespace trv {
namespace {

// Bounds that keep a hostile file's loops (nested pattern loops on many
// channels can multiply) from making the scan run for long.
constexpr int kMaxRowsScanned = 1 << 20;
constexpr int kMaxEmptyOrders = 2 * kOrderListLength + 2;
// The tick base is counted in thousandths.
constexpr std::int64_t kTickBaseUnits = 1000;

// The song commands in the order a row applies them, whatever their column.
constexpr std::array<int, 8> kSongCodes = {fx::SetGlobalVolume, fx::GlobalVolumeSlide, fx::SpeedTempo,
                                           fx::TempoCode,       fx::TempoSlide,        fx::SetSpeedS3m,
                                           fx::PositionJump,    fx::PatternBreak};

class SongScanner {
public:
    // Walks from order 0 into module.scan; or, with a start order, from
    // that order into `out`, counting every row from there.
    SongScanner(Module& module, const Options& options) : module_(module), options_(options), out_(module.scan) {}
    SongScanner(Module& module, const Options& options, int start, SongScan& out)
        : module_(module), options_(options), out_(out), start_(start) {}

    int run();
    // For the songs beside the main one: where to start, and the rows other songs play.
    // `rowsBefore` rows scanned by earlier songs count against this scan's
    // bound as well, so that all songs together stay within it.
    void startAt(int firstOrder, RowsPlayed* played, int rowsBefore) {
        firstOrder_ = firstOrder;
        played_ = played;
        rowsScanned_ = rowsBefore;
    }
    int rowsScanned() const { return rowsScanned_; }
    // Adds the rows this scan played to `played`.
    void markPlayed(RowsPlayed& played) const;

private:
    // A row this song plays a second time, or one that another song plays.
    bool seen(int order, int row) {
        if (visits(order, row) != 0) return true;
        if (!played_) return false;
        const auto& rows = (*played_)[static_cast<std::size_t>(order)];
        return !rows.empty() && rows[static_cast<std::size_t>(std::clamp(row, 0, static_cast<int>(rows.size()) - 1))];
    }
    std::uint8_t& visits(int order, int row) {
        auto& rows = visits_[static_cast<std::size_t>(order)];
        return rows.empty() ? single_[static_cast<std::size_t>(order)]
                            : rows[static_cast<std::size_t>(std::clamp(row, 0, static_cast<int>(rows.size()) - 1))];
    }
    // Ticks in tenths of a millisecond.
    std::int64_t convert(std::int64_t ticks) const {
        if (const TickLength length = tempoCodeLength(module_, tempoCode_); length.valid())
            return ticks * length.num * 10000 / length.den;
        const std::int64_t t = std::int64_t{tempo_} * kTickBaseUnits;
        ticks *= k_;
        return (options_.flags & flags::TickScaling) ? (ticks * 132 / 5) / t : (ticks * 100) / t;
    }
    void flush() {
        tickAcc_ += std::int64_t{rowsCounted_} * speed_;
        rowsCounted_ = 0;
    }
    // Ticks so far count at the tick length they were played with.
    void timeTicksSoFar() {
        flush();
        time_ += convert(tickAcc_);
        tickAcc_ = 0;
    }
    int finish(int order, int row);
    // Times a row whose tempo slides tick by tick, as the player plays it.
    void timeTempoSlideRow(int delay, int slide);
    // Effects of one row; true when the pattern ends after it.
    bool scanRow(int pattern, int order, int row);
    // One song command; true when the pattern ends after the row.
    bool apply(const SongCommand& command, int& rowTempoSlide);
    // The parameter of the first column holding code, or -1.
    static int find(const Event& e, int code) {
        if (e.effect == code) return e.param;
        if (e.effect2 == code) return e.param2;
        return -1;
    }

    Module& module_;
    const Options& options_;
    SongScan& out_;
    int start_ = 0;
    std::array<std::vector<std::uint8_t>, kOrderListLength> visits_;
    std::array<std::uint8_t, kOrderListLength> single_{};
    std::vector<int> loopStart_, loopCount_;
    std::vector<int> tempoSlideMemory_;
    double slideFraction_ = 0.0;   // tenths of a millisecond not yet in time_
    int runningLoops_ = 0;
    int loopChannel_ = 0;
    int jumpOrder_ = -1;
    int nextRow_ = 0;
    int speed_ = 6, tempo_ = 125, globalVolume_ = 64;
    int tempoCode_ = -1;
    int globalSlide_ = 0;
    int rowsCounted_ = 0;
    std::int64_t k_ = 250 * kTickBaseUnits;   // the tick base in thousandths
    std::int64_t tickAcc_ = 0, time_ = 0, entryTime_ = 0;
    int rowsScanned_ = 0;
    int firstOrder_ = 0;
    RowsPlayed* played_ = nullptr;
};

void SongScanner::markPlayed(RowsPlayed& played) const {
    for (std::size_t o = 0; o < visits_.size(); ++o) {
        auto& out = played[o];
        const auto& rows = visits_[o];
        const std::size_t n = std::max<std::size_t>(rows.size(), 1);
        if (out.size() < n) out.resize(n, false);
        if (rows.empty()) {
            if (single_[o]) out[0] = true;
            continue;
        }
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r]) out[r] = true;
    }
}

int SongScanner::finish(int order, int row) {
    SongScan& scan = out_;
    scan.endOrder = order;
    scan.endRow = row;
    // Walked from the start order itself, every visit counted is one the
    // player makes too.
    scan.endPassCount = start_ == 0 && order < options_.startOrder ? 0 : visits(order, row);
    flush();
    const std::int64_t ms = (convert(tickAcc_) + time_ - entryTime_) / 10;
    scan.durationMs = static_cast<int>(std::clamp<std::int64_t>(ms, 0, INT32_MAX));
    return scan.durationMs;
}

void SongScanner::timeTempoSlideRow(int delay, int slide) {
    timeTicksSoFar();
    tempoCode_ = -1;
    // Each tick lasts as long as the tempo in force when it starts; the
    // tempo moves on every tick but the first of each repetition of the row.
    const double k = static_cast<double>(k_) / kTickBaseUnits;
    const double unit = (options_.flags & flags::TickScaling) ? k * 132.0 / 5.0 : k * 100.0;
    const int ticks = (delay + 1) * std::max(1, speed_);
    double t = slideFraction_;
    for (int i = 0; i < ticks; ++i) {
        t += unit / tempo_;
        if (i % std::max(1, speed_) != 0) tempo_ = std::clamp(tempo_ + slide, kSlideTempoMin, kSlideTempoMax);
    }
    const auto whole = static_cast<std::int64_t>(t);
    time_ += whole;
    slideFraction_ = t - static_cast<double>(whole);
    // The caller counts every row it scans once; this one is timed already.
    rowsCounted_ = -1;
}

bool SongScanner::apply(const SongCommand& command, int& rowTempoSlide) {
    const int maxGlobal = std::max(1, module_.header.maxGlobalVolume);
    switch (command.action) {
    case SongAction::SetGlobalVolume: globalVolume_ = std::clamp(command.value, 0, maxGlobal); break;
    case SongAction::GlobalVolumeSlide: {
        const int ticks = (options_.flags & flags::SlidesOnFirstTick) ? speed_ : speed_ - 1;
        globalVolume_ = std::clamp(globalVolume_ + command.value * ticks, 0, maxGlobal);
        break;
    }
    // Rows so far count at the speed and tempo they were played with.
    case SongAction::SetSpeed:
        flush();
        speed_ = command.value;
        break;
    case SongAction::SetTempo:
        timeTicksSoFar();
        tempo_ = command.value;
        tempoCode_ = -1;
        break;
    case SongAction::SetTempoCode:
        if (const TickLength length = tempoCodeLength(module_, command.value); length.valid()) {
            timeTicksSoFar();
            tempoCode_ = command.value;
            tempo_ = tempoOfLength(length);
        }
        break;
    case SongAction::TempoSlide: rowTempoSlide = command.value; break;
    case SongAction::PositionJump: jumpOrder_ = command.value; return true;
    case SongAction::PatternBreak: nextRow_ = command.value; return true;
    case SongAction::NotSong:
    case SongAction::NoChange: break;
    }
    return false;
}

bool SongScanner::scanRow(int pattern, int order, int row) {
    bool ends = false;
    int delay = 0;
    int tempoSlide = 0;
    const int channels = std::clamp(module_.header.channelCount, 0, kMaxChannels);
    for (int c = 0; c < channels; ++c) {
        const Event& e = eventAt(module_, pattern, c, row);
        if (e.effect == 0 && e.effect2 == 0) continue;
        // Each code counts once, from the first column holding it.
        for (const int code : kSongCodes) {
            const int p = find(e, code);
            if (p < 0) continue;
            const SongCommand command = decodeSongCommand(
                code, p, (options_.flags & flags::S3mParameters) != 0,
                {globalSlide_, tempoSlideMemory_[static_cast<std::size_t>(c)]});
            if (apply(command, tempoSlide)) ends = true;
        }
        if (const int p = find(e, fx::Extended); p >= 0) {
            const int x = p >> 4, y = p & 0xF;
            if (x == fx::ext::PatternDelay) {
                delay = y;
            } else if (x == fx::ext::PatternLoop) {
                const LoopStep step = patternLoopStep(loopStart_[static_cast<std::size_t>(c)],
                                                      loopCount_[static_cast<std::size_t>(c)], row, y,
                                                      (options_.flags & flags::LoopStartAfterLoop) != 0);
                if (step.started) ++runningLoops_;
                if (step.ended) runningLoops_ = std::max(0, runningLoops_ - 1);
                if (step.jumpBack) loopChannel_ = c + 1;
            }
        }
    }
    if (tempoSlide != 0) {
        timeTempoSlideRow(delay, tempoSlide);
        return ends;
    }
    // The row's repetitions last as long as the player makes them: the last
    // delay given in the row, at the speed the whole row ends with.
    tickAcc_ += std::int64_t{delay} * speed_;
    (void)order;
    return ends;
}

int SongScanner::run() {
    SongScan& scan = out_;
    scan = SongScan{};
    const ModuleHeader& h = module_.header;
    globalVolume_ = h.initialGlobalVolume;
    tempo_ = h.initialTempo > 0 ? h.initialTempo : 125;   // a damaged header must not divide by zero
    tempoCode_ = h.initialTempoCode;
    speed_ = options_.tempo != 0 ? options_.tempo : (h.initialSpeed != 0 ? h.initialSpeed : 6);
    // Kept to a thousandth, as the mixer times its ticks: a tick base that is
    // not a whole number (Scream Tracker 2) must not drift from the playing.
    k_ = std::llround(std::clamp(options_.tickBase, 0.0, 1e5) * kTickBaseUnits);
    const int channels = std::clamp(h.channelCount, 0, kMaxChannels);
    loopStart_.assign(static_cast<std::size_t>(channels), 0);
    loopCount_.assign(static_cast<std::size_t>(channels), 0);
    tempoSlideMemory_.assign(static_cast<std::size_t>(channels), 0);
    const int length = songLength(module_);
    if (length == 0) return finish(0, 0);
    for (int o = 0; o < kOrderListLength; ++o) {
        const int rows = patternRows(module_, orderPattern(module_, o));
        visits_[static_cast<std::size_t>(o)].assign(static_cast<std::size_t>(rows), 0);
    }

    // A start order (a walk from -s) or the first order of a further song.
    int order = std::clamp(start_ > 0 ? start_ : firstOrder_, 0, length - 1) - 1;
    int emptyOrders = 0;
    for (;;) {
        ++order;
        if (order >= length) {
            order = restartOrder(module_);
            if (module_.orders[static_cast<std::size_t>(order)] == 255) return finish(order, 0);
        }
        const int pattern = orderPattern(module_, order);
        if (pattern < 0) {
            if (module_.orders[static_cast<std::size_t>(order)] == 255) order = length;
            if (++emptyOrders > kMaxEmptyOrders) return finish(0, 0);
            continue;
        }
        const int rows = patternRows(module_, pattern);
        int r = nextRow_ < rows ? nextRow_ : 0;
        if (seen(order, r)) return finish(order, r);
        if (rows == 0) {
            // An empty pattern plays no row; mark it so a song of empty patterns ends.
            visits(order, 0) = 1;
            if (++emptyOrders > kMaxEmptyOrders) return finish(0, 0);
        } else {
            emptyOrders = 0;
        }
        OrderScanState& entry = scan.orders[static_cast<std::size_t>(order)];
        entry.tempo = tempo_;
        entry.tempoCode = tempoCode_;
        entry.speed = speed_;
        entry.globalVolume = globalVolume_;
        if (entry.entryRow == 0 && order != 0) {
            if (order == options_.startOrder && !(options_.flags & flags::LoopModule))
                entryTime_ = time_ + convert(tickAcc_);
            entry.entryRow = r;
        }
        nextRow_ = 0;

        while (r < rows) {
            if (runningLoops_ == 0 && seen(order, r)) {
                --rowsCounted_;
                return finish(order, r);
            }
            std::uint8_t& v = visits(order, r);
            if (v == 255 || ++rowsScanned_ > kMaxRowsScanned) return finish(order, r);
            ++v;
            const bool ends = scanRow(pattern, order, r);
            ++rowsCounted_;
            if (loopChannel_ != 0) {
                // As the player: the loop wins over a break or jump on its row.
                r = loopStart_[static_cast<std::size_t>(loopChannel_ - 1)] - 1;
                loopChannel_ = 0;
                jumpOrder_ = -1;
                nextRow_ = 0;
            } else if (ends) {
                break;
            }
            ++r;
        }
        if (jumpOrder_ >= 0) {
            order = jumpOrder_ - 1;
            jumpOrder_ = -1;
        }
        flush();
    }
}

}  // namespace

int scanSong(Module& module, const Options& options) {
    SongScanner scanner(module, options);
    const int whole = scanner.run();
    const int start = options.startOrder;
    SongScan& scan = module.scan;
    if (start <= 0 || start >= songLength(module) || scan.orders[static_cast<std::size_t>(start)].speed > 0)
        return whole;
    // The song's own flow never leads to the start order: the end and the
    // time are those of the walk from there. Orders the song reaches keep
    // the state the song brings into them.
    SongScan fromStart;
    SongScanner part(module, options, start, fromStart);
    part.run();
    for (std::size_t o = 0; o < scan.orders.size(); ++o)
        if (scan.orders[o].speed == 0) scan.orders[o] = fromStart.orders[o];
    scan.endOrder = fromStart.endOrder;
    scan.endRow = fromStart.endRow;
    scan.endPassCount = fromStart.endPassCount;
    scan.durationMs = fromStart.durationMs;
    return scan.durationMs;
}

int scanSongFrom(Module& module, const Options& options, int firstOrder, RowsPlayed& played, int& rowsScanned) {
    SongScanner scanner(module, options);
    scanner.startAt(firstOrder, &played, rowsScanned);
    const int ms = scanner.run();
    scanner.markPlayed(played);
    rowsScanned = scanner.rowsScanned();
    return ms;
}

}  // namespace trv
