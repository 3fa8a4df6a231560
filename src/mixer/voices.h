#pragma once
// Channel-to-voice mapping (placeholder until the voice layer lands).
namespace trv {
class VoiceLayer {};
}  // namespace trv
