#include "formats/pc/mdl_tracks.h"

#include <algorithm>
#include <array>

#include "base/reader.h"
#include "formats/common/protracker_commands.h"
#include "model/effects.h"

namespace trv::mdl {
namespace {

// The two effect columns share the numbers 0..15 but not all meanings.
constexpr CommandTable<16> kFirstColumn{{
    cmd::asIs(fx::Arpeggio),       // 0 arpeggio
    cmd::asIs(fx::PortaUp),        // 1 portamento up
    cmd::asIs(fx::PortaDown),      // 2 portamento down
    cmd::asIs(fx::TonePorta),      // 3 tone portamento
    cmd::asIs(fx::Vibrato),        // 4 vibrato
    cmd::asIs(fx::Arpeggio),       // 5 arpeggio
    cmd::dropped(),                // 6
    cmd::asIs(fx::SpeedTempo),     // 7 tempo
    cmd::asIs(fx::SetNotePan),     // 8 set pan
    cmd::dropped(),                // 9
    cmd::dropped(),                // 10
    cmd::asIs(fx::PositionJump),   // 11 position jump
    cmd::asIs(fx::SetGlobalVolume),   // 12 set global volume 0..255, below
    cmd::asIs(fx::PatternBreak),   // 13 pattern break
    cmd::asIs(fx::Extended),       // 14 extended command, below
    cmd::asIs(fx::SpeedTempo),     // 15 speed; a Scream Tracker speed above 0x1F
}};

constexpr CommandTable<16> kSecondColumn{{
    cmd::asIs(fx::Arpeggio),         // 0 arpeggio
    cmd::asIs(fx::VolumeSlide),      // 1 volume slide up, below
    cmd::asIs(fx::VolumeSlide),      // 2 volume slide down, below
    cmd::asIs(fx::MultiRetrigger),   // 3 retrigger
    cmd::asIs(fx::Tremolo),          // 4 tremolo
    cmd::asIs(fx::Tremor),           // 5 tremor
    cmd::dropped(),                  // 6
    cmd::asIs(fx::SpeedTempo),       // 7 tempo
    cmd::asIs(fx::SetNotePan),       // 8 set pan
    cmd::dropped(),                  // 9
    cmd::asIs(fx::VolumeSlide),      // 10 volume slide
    cmd::asIs(fx::PositionJump),     // 11 position jump
    cmd::asIs(fx::SetGlobalVolume),  // 12 set global volume 0..255, below
    cmd::asIs(fx::PatternBreak),     // 13 pattern break
    cmd::asIs(fx::Extended),         // 14 extended command, below
    cmd::asIs(fx::SpeedTempo),       // 15 speed
}};

constexpr CommandTable<16> kExtended = [] {
    CommandTable<16> t = kProtrackerExtended;
    t[0x0] = cmd::dropped();                      // E0x
    t[0x1] = cmd::nibblesSwapped(fx::PanSlide);   // E1x pan slide left
    t[0x2] = cmd::asIs(fx::PanSlide);             // E2x pan slide right
    t[0x3] = cmd::dropped();                      // E3x
    t[0x8] = cmd::dropped();                      // E8x
    return t;
}();

constexpr unsigned kTempo = 7, kSpeed = 15, kVolumeUp = 1, kVolumeDown = 2, kGlobalVolume = 12;

// Digitrakker's global volume runs to 255, the player's to 64.
std::uint8_t globalVolume(std::uint8_t p) { return static_cast<std::uint8_t>((p + 1) / 4); }

// The second column's volume slides by a whole byte a tick, or once by
// the low nibble from 0xF0 on. The player's slide takes a nibble a tick:
// the larger steps are held to 15, which still fades where the tracker does.
Command volumeSlide(bool up, std::uint8_t p) {
    constexpr std::uint8_t kFine = 0xF0;
    if (p >= kFine) return {fx::Extended, static_cast<std::uint8_t>((up ? fx::ext::FineVolumeUp : fx::ext::FineVolumeDown) << 4 | (p & 0x0F))};
    const auto step = std::min<std::uint8_t>(p, 0x0F);
    return {fx::VolumeSlide, static_cast<std::uint8_t>(up ? step << 4 : step)};
}
// The slowest tempo a set speed/tempo parameter can give (lower ones are speeds).
constexpr std::uint8_t kSlowestTempo = 0x21;

enum class Column { First, Second };

Command translate(Column column, unsigned stored, std::uint8_t p) {
    const auto& table = column == Column::First ? kFirstColumn : kSecondColumn;
    Command c = withExtended(translateCommand(table, stored & 0x0F, p), kExtended);
    // A tempo command never sets the speed: the tempos below 33 the
    // player cannot take become its slowest one.
    if ((stored & 0x0F) == kTempo) c.param = std::max(p, kSlowestTempo);
    if ((stored & 0x0F) == kSpeed && column == Column::First && p > 0x1F) c.effect = fx::SetSpeedS3m;
    if ((stored & 0x0F) == kGlobalVolume) c.param = globalVolume(p);
    if (column == Column::Second && ((stored & 0x0F) == kVolumeUp || (stored & 0x0F) == kVolumeDown))
        c = volumeSlide((stored & 0x0F) == kVolumeUp, p);
    return c;
}

// Operation byte: the low two bits name the operation, the rest is its value.
enum Op { Skip = 0, Repeat = 1, Copy = 2, Data = 3 };

// Data operation bits: which bytes follow, in this order.
constexpr int kNote = 0x04, kInstrument = 0x08, kVolume = 0x10, kEffectTypes = 0x20, kParam1 = 0x40,
              kParam2 = 0x80;

int storedRows(int reached) {
    if (reached <= 64) return 64;
    if (reached <= 128) return 128;
    return kMaxTrackRows;
}

}  // namespace

void translateEffects(Event& e) {
    const Command first = translate(Column::First, e.effect, e.param);
    const Command second = translate(Column::Second, e.effect2, e.param2);
    e.effect = first.effect;
    e.param = first.param;
    e.effect2 = second.effect;
    e.param2 = second.param;
}

Track decodeTrack(std::span<const std::uint8_t> code) {
    Track scratch(kMaxTrackRows);
    auto& rows = scratch.events;
    Reader in(code);
    int r = 0;
    while (!in.eof() && r < kMaxTrackRows) {
        const std::uint8_t b = in.u8();
        const int x = b >> 2;
        switch (b & 3) {
        case Skip:
            r += x + 1;
            break;
        case Repeat: {
            // Row 0 has no row before it: the repeated rows stay empty.
            const Event previous = r > 0 ? rows[static_cast<std::size_t>(r - 1)] : Event{};
            const int end = std::min(r + x + 1, kMaxTrackRows);
            for (; r < end; ++r) rows[static_cast<std::size_t>(r)] = previous;
            break;
        }
        case Copy:
            rows[static_cast<std::size_t>(r)] = rows[static_cast<std::size_t>(x)];
            ++r;
            break;
        case Data: {
            Event& e = rows[static_cast<std::size_t>(r)];
            if (b & kNote) e.note = in.u8();
            if (b & kInstrument) e.instrument = in.u8();
            if (b & kVolume) e.volume = in.u8();
            if (b & kEffectTypes) {
                const std::uint8_t types = in.u8();
                e.effect = types & 0x0F;
                e.effect2 = types >> 4;
            }
            if (b & kParam1) e.param = in.u8();
            if (b & kParam2) e.param2 = in.u8();
            translateEffects(e);
            ++r;
            break;
        }
        }
    }
    Track t(storedRows(r));
    std::copy_n(rows.begin(), t.rows, t.events.begin());
    return t;
}

}  // namespace trv::mdl
