#include "formats/common/tracker_commands.h"

#include "model/effects.h"

namespace trv {
namespace {

// Scream Tracker 3's letters, A = 1 .. Z = 26.
constexpr CommandTable<27> kScreamTrackerLetters = [] {
    CommandTable<27> t{};
    t[1] = cmd::asIs(fx::SetSpeedS3m);          // A set speed
    t[2] = cmd::asIs(fx::PositionJump);         // B jump to order
    t[3] = cmd::asIs(fx::PatternBreak);         // C pattern break
    t[4] = cmd::asIs(fx::VolumeSlide);          // D volume slide
    t[5] = cmd::asIs(fx::PortaDown);            // E portamento down
    t[6] = cmd::asIs(fx::PortaUp);              // F portamento up
    t[7] = cmd::asIs(fx::TonePorta);            // G tone portamento
    t[8] = cmd::asIs(fx::Vibrato);              // H vibrato
    t[9] = cmd::asIs(fx::Tremor);               // I tremor
    t[10] = cmd::asIs(fx::Arpeggio);            // J arpeggio
    t[11] = cmd::asIs(fx::VibratoVolSlide);     // K vibrato + volume slide
    t[12] = cmd::asIs(fx::TonePortaVolSlide);   // L tone portamento + volume slide
    t[15] = cmd::asIs(fx::SampleOffset);        // O sample offset
    t[17] = cmd::asIs(fx::MultiRetrigger);      // Q retrigger with volume change
    t[18] = cmd::asIs(fx::Tremolo);             // R tremolo
    t[19] = cmd::asIs(fx::Extended);            // S special, below
    t[20] = cmd::asIs(fx::SpeedTempo);          // T tempo
    t[22] = cmd::asIs(fx::SetGlobalVolume);     // V global volume
    return t;                                   // P, U, X, Y, Z: not played
}();

// Impulse Tracker's letters: Scream Tracker's and a few more.
constexpr CommandTable<27> kImpulseTrackerLetters = [] {
    CommandTable<27> t = kScreamTrackerLetters;
    t[13] = cmd::asIs(fx::SetChannelVolume);     // M channel volume
    t[14] = cmd::asIs(fx::ChannelVolumeSlide);   // N channel volume slide
    t[23] = cmd::asIs(fx::GlobalVolumeSlide);    // W global volume slide
    t[26] = cmd::doubled(fx::FilterCutoff);      // Z filter cutoff; Z80..Z8F resonance
    return t;
}();

// S commands: the sub-command in the high nibble, its value y in the low one.
constexpr CommandTable<16> kScreamTrackerSpecial = [] {
    CommandTable<16> t{};
    t[0x0] = cmd::subCommand(fx::Extended, 0x0);                        // S0y filter
    t[0x1] = cmd::subCommand(fx::Extended, fx::ext::Glissando);         // S1y glissando
    t[0x2] = cmd::subCommand(fx::Extended, fx::ext::SetFinetune);       // S2y finetune
    t[0x3] = cmd::subCommand(fx::Extended, fx::ext::VibratoWaveform);   // S3y vibrato waveform
    t[0x4] = cmd::subCommand(fx::Extended, fx::ext::TremoloWaveform);   // S4y tremolo waveform
    t[0x8] = cmd::nibblesSwapped(fx::SetChannelPan);                    // S8y pans the channel
    t[0xB] = cmd::subCommand(fx::Extended, fx::ext::PatternLoop);       // SBy pattern loop
    t[0xC] = cmd::subCommand(fx::Extended, fx::ext::NoteCut);           // SCy note cut, not at tick 0
    t[0xD] = cmd::subCommand(fx::Extended, fx::ext::NoteDelay);         // SDy note delay
    t[0xE] = cmd::subCommand(fx::Extended, fx::ext::PatternDelay);      // SEy pattern delay
    t[0xF] = cmd::subCommand(fx::Extended, 0xF);                        // SFy
    return t;                                                           // S5y, S6y, S7y, S9y, SAy: not played
}();

constexpr CommandTable<16> kImpulseTrackerSpecial = [] {
    CommandTable<16> t = kScreamTrackerSpecial;
    t[0x6] = cmd::subCommand(fx::Extended, fx::ext::PatternDelay);   // S6y pattern delay
    t[0x7] = cmd::asIs(fx::InstrumentControl);                       // S7y past notes, new-note action
    t[0x8] = cmd::nibblesSwapped(fx::SetNotePan);                    // S8y pans the note
    return t;
}();

constexpr std::uint8_t kSpecial = 19, kArpeggio = 10, kSpeed = 1, kTempo = 20, kFilter = 26;

}  // namespace

std::uint8_t LetterCommands::arpeggio(int channel, std::uint8_t param) {
    if (channel < 0 || static_cast<std::size_t>(channel) >= kChannels) return param;
    auto& memory = arpeggio_[static_cast<std::size_t>(channel)];
    if (param != 0) memory = param;
    return memory;
}

Command LetterCommands::translate(int channel, std::uint8_t letter, std::uint8_t param) {
    const bool it = dialect_ == LetterDialect::ImpulseTracker;
    if (letter == kSpecial) {
        const Command c = translateExtended(it ? kImpulseTrackerSpecial : kScreamTrackerSpecial, param);
        // Scream Tracker ignores a note cut at tick 0.
        return !it && c == Command{fx::Extended, fx::ext::NoteCut << 4} ? Command{} : c;
    }
    const Command c = translateCommand(it ? kImpulseTrackerLetters : kScreamTrackerLetters, letter, param);
    switch (letter) {
    case kArpeggio: return {c.effect, arpeggio(channel, param)};
    // A set speed: 32 or less is a plain speed change; larger ones keep the
    // any-value-is-a-speed code.
    case kSpeed: return {param <= 32 ? fx::SpeedTempo : c.effect, param};
    // T tempo: Impulse Tracker slides the tempo with T0x (down) and T1x
    // (up). Tempos below 33 cannot be set; Scream Tracker keeps T00.
    case kTempo:
        if (it && param < 0x20) return {fx::TempoSlide, param};
        return {c.effect, param <= 32 && (it || param != 0) ? std::uint8_t{33} : param};
    case kFilter:
        if (it && param >= 0x80 && param <= 0x8F) return {fx::FilterResonance, static_cast<std::uint8_t>(param << 4)};
        return c;
    default: return c;
    }
}

}  // namespace trv
