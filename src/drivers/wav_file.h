#pragma once
// The RIFF/WAVE container the file driver puts around its PCM when the
// output file's name ends in ".wav": a canonical header written before the
// first tick with sizes that read "length unknown", and the real sizes put
// in when the output closes, or by the fatal-signal handler when a signal
// ends the run, so that an interrupted file stays readable.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/options.h"
#include "platform/signals.h"

namespace trv::wav {

// True for names ending in ".wav", in any case.
bool isWavName(std::string_view fileName);

// WAV holds 8-bit samples unsigned and 16-bit samples signed little-endian.
// Brings the output format into that form before the mixer starts; returns
// one line for each setting it had to change.
std::vector<std::string> fitOutputFormat(Options& options);

inline constexpr std::uint16_t kFormatPcm = 1;
inline constexpr std::uint16_t kFormatMuLaw = 7;
// The size fields of a header whose length is not known yet.
inline constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

// One header: what it says about the samples and where it keeps its sizes.
struct Layout {
    std::uint16_t formatTag = kFormatPcm;
    std::uint16_t channels = 1;
    std::uint32_t rate = 44100;
    std::uint16_t bitsPerSample = 16;
    std::uint16_t blockAlign = 2;        // bytes of one frame
    std::uint32_t headerBytes = 44;      // the sample data starts here
    std::uint32_t riffSizeAt = 4;
    std::uint32_t factFramesAt = 0;      // mu-law only: frame count of the fact chunk
    std::uint32_t dataSizeAt = 40;
};

// The layout for the (already fitted) output format of the options.
Layout layoutFor(const Options& options);

// The header bytes for `dataBytes` bytes of samples.
std::vector<std::uint8_t> header(const Layout& layout, std::uint32_t dataBytes);

// Writes into the header of the file open on `fd` the sizes of the data
// that follows it: whole frames only, a partial last frame cut off, an odd
// data chunk padded as RIFF asks, at most what 32-bit sizes can hold. Uses
// only async-signal-safe calls and no allocation, because the fatal-signal
// handler runs it. False when the file cannot be sized (a pipe) or written.
bool finishFile(int fd, const Layout& layout) noexcept;

// The WAV side of one output file: writes the header at start and puts the
// sizes in at finish (or from the fatal-signal handler until then). The
// file descriptor stays its owner's; finish before closing it.
class WavOutput final : public platform::FatalCleanup {
public:
    WavOutput(int fd, const Layout& layout) : fd_(fd), layout_(layout) {}
    ~WavOutput();
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;

    // Writes the header; false when it cannot be written.
    bool start();
    // Puts the sizes in once; later calls do nothing.
    void finish();
    const Layout& layout() const { return layout_; }

    void runBeforeFatalExit() noexcept override;

private:
    int fd_;
    Layout layout_;
    bool open_ = false;
};

}  // namespace trv::wav
