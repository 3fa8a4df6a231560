/*
 * Wraps raw samples in a RIFF/WAVE header whose sizes are filled in last. The options must be
 * fitted before the layout is computed from them, since the layout fixes every header offset.
 * WavOutput writes the header with unknown sizes, the samples follow through the same descriptor
 * from elsewhere, and finishFile then works out the real sizes from the file's length. That last
 * step runs either on a normal finish or from the fatal-signal handler.
 */
#include "drivers/wav_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "mixer/convert.h"

namespace trv::wav {
namespace {

constexpr std::uint32_t kPcmFmtBytes = 16;
constexpr std::uint32_t kMuLawFmtBytes = 18;   // the PCM fields and an empty extension size

void putLe(std::uint8_t* at, std::uint32_t value, int bytes) noexcept {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// write() until everything is out; async-signal-safe.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t count) noexcept {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as failure; retrying it could loop forever.
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Moves the descriptor's own offset, so no samples may be written after the sizes: they would land
// on top of earlier ones.
bool writeAt(int fd, off_t offset, const std::uint8_t* bytes, std::size_t count) noexcept {
    return ::lseek(fd, offset, SEEK_SET) == offset && writeAll(fd, bytes, count);
}

bool writeSizeAt(int fd, std::uint32_t offset, std::uint32_t value) noexcept {
    std::uint8_t bytes[4];
    putLe(bytes, value, 4);
    return writeAt(fd, offset, bytes, sizeof bytes);
}

}  // namespace

bool isWavName(std::string_view fileName) {
    constexpr std::string_view kSuffix = ".wav";
    if (fileName.size() < kSuffix.size()) return false;
    const std::string_view tail = fileName.substr(fileName.size() - kSuffix.size());
    // Folds only ASCII capitals, whatever the locale: "A.WAV" and the bare name ".wav" both match.
    return std::equal(tail.begin(), tail.end(), kSuffix.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

std::vector<std::string> fitOutputFormat(Options& options) {
    std::vector<std::string> notes;
    if (options.resolution == 0) return notes;   // mu-law bytes have no sign or byte order
    if (bytesPerSample(options.resolution) == 1) {
        if (!(options.outputFormat & outfmt::Unsigned)) {
            options.outputFormat |= outfmt::Unsigned;
            notes.push_back("WAV output: 8-bit samples are written unsigned (WAV has no signed 8-bit)");
        }
        // A single byte has no byte order, so a big-endian flag may stay set here.
        return notes;
    }
    if (options.outputFormat & outfmt::Unsigned) {
        options.outputFormat &= ~outfmt::Unsigned;
        notes.push_back("WAV output: 16-bit samples are written signed (WAV has no unsigned 16-bit)");
    }
    if (options.outputFormat & outfmt::BigEndian) {
        options.outputFormat &= ~outfmt::BigEndian;
        notes.push_back("WAV output: 16-bit samples are written little-endian (WAV has no big-endian)");
    }
    return notes;
}

Layout layoutFor(const Options& options) {
    Layout l;
    l.channels = (options.outputFormat & outfmt::Mono) ? 1 : 2;
    // At least 1, so that a zero or negative frequency does not turn into a huge unsigned rate.
    l.rate = static_cast<std::uint32_t>(std::max(options.frequency, 1));
    const int sampleBytes = bytesPerSample(options.resolution);
    l.bitsPerSample = static_cast<std::uint16_t>(8 * sampleBytes);
    l.blockAlign = static_cast<std::uint16_t>(sampleBytes * l.channels);
    if (options.resolution == 0) {
        // Any format other than plain PCM carries the extension size and a
        // fact chunk with the frame count.
        l.formatTag = kFormatMuLaw;
        // The terms are the RIFF header, the fmt chunk's header and body, and the fact chunk's
        // header: 46. The data size then sits at 54 and the samples start at 58, against 40 and 44
        // for PCM.
        l.factFramesAt = 12 + 8 + kMuLawFmtBytes + 8;
        l.dataSizeAt = l.factFramesAt + 4 + 4;
    } else {
        l.formatTag = kFormatPcm;
        l.factFramesAt = 0;
        l.dataSizeAt = 12 + 8 + kPcmFmtBytes + 4;
    }
    l.headerBytes = l.dataSizeAt + 4;
    return l;
}

std::vector<std::uint8_t> header(const Layout& l, std::uint32_t dataBytes) {
    std::vector<std::uint8_t> h(l.headerBytes, 0);
    auto text = [&h](std::size_t at, const char* four) { std::copy(four, four + 4, h.begin() + static_cast<std::ptrdiff_t>(at)); };
    const bool known = dataBytes != kUnknownSize;
    const std::uint32_t pad = known ? (dataBytes & 1) : 0;
    text(0, "RIFF");
    // Leaves out the 8 bytes of the RIFF tag and this field. Five data bytes after a 44-byte
    // header give 36 + 5 + 1 pad = 42.
    putLe(&h[4], known ? l.headerBytes - 8 + dataBytes + pad : kUnknownSize, 4);
    text(8, "WAVE");
    text(12, "fmt ");
    const std::uint32_t fmtBytes = l.formatTag == kFormatPcm ? kPcmFmtBytes : kMuLawFmtBytes;
    putLe(&h[16], fmtBytes, 4);
    putLe(&h[20], l.formatTag, 2);
    putLe(&h[22], l.channels, 2);
    putLe(&h[24], l.rate, 4);
    putLe(&h[28], l.rate * l.blockAlign, 4);
    putLe(&h[32], l.blockAlign, 2);
    putLe(&h[34], l.bitsPerSample, 2);
    // A mu-law fmt chunk ends with an extension size of 0 (bytes 36-37).
    if (l.factFramesAt) {
        text(l.factFramesAt - 8, "fact");
        putLe(&h[l.factFramesAt - 4], 4, 4);
        putLe(&h[l.factFramesAt], known ? dataBytes / l.blockAlign : kUnknownSize, 4);
    }
    text(l.dataSizeAt - 4, "data");
    putLe(&h[l.dataSizeAt], dataBytes, 4);
    return h;
}

bool finishFile(int fd, const Layout& l) noexcept {
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A file shorter than its header has no samples to measure, and a zero frame size would divide
    // by zero below.
    if (st.st_size < static_cast<off_t>(l.headerBytes) || l.blockAlign == 0) return false;
    const std::uint64_t written = static_cast<std::uint64_t>(st.st_size) - l.headerBytes;
    // With 4-byte frames, 7 bytes written leave 4: the remainder of 3 is cut off.
    const std::uint64_t whole = written - written % l.blockAlign;
    // A frame cut short by an interrupted write is dropped.
    if (whole < written && ::ftruncate(fd, static_cast<off_t>(l.headerBytes + whole)) != 0) return false;
    // The RIFF size counts everything after its own field, a pad byte
    // included; beyond what it can count the samples stay unlisted.
    const std::uint64_t largest = kUnknownSize - (l.headerBytes - 8) - 1;
    // The cap is rounded down to whole frames too. For a 44-byte header and 4-byte frames,
    // 4294967258 becomes 4294967256; the 1 taken off above leaves room for a pad byte.
    const std::uint64_t data = std::min(whole, largest - largest % l.blockAlign);
    const std::uint32_t pad = static_cast<std::uint32_t>(data & 1);
    // When the cap cut the data short, a sample byte already lies at the pad's place and must not
    // be overwritten.
    if (pad && data == whole) {
        static constexpr std::uint8_t kZero = 0;
        if (!writeAt(fd, static_cast<off_t>(l.headerBytes + data), &kZero, 1)) return false;
    }
    const auto dataSize = static_cast<std::uint32_t>(data);
    bool ok = writeSizeAt(fd, l.riffSizeAt, l.headerBytes - 8 + dataSize + pad);
    // The call stands before "&& ok" so that one failed field does not keep the others from being
    // written.
    if (l.factFramesAt) ok = writeSizeAt(fd, l.factFramesAt, dataSize / l.blockAlign) && ok;
    return writeSizeAt(fd, l.dataSizeAt, dataSize) && ok;
}

WavOutput::~WavOutput() { finish(); }

bool WavOutput::start() {
    const std::vector<std::uint8_t> bytes = header(layout_, kUnknownSize);
    // Written where the file starts, without seeking: a pipe named *.wav
    // gets the header too, and keeps its "length unknown" sizes.
    if (!writeAll(fd_, bytes.data(), bytes.size())) return false;
    // Set only once the header is out, so finish does nothing after a failed start.
    open_ = true;
    platform::setFatalCleanup(this);
    return true;
}

void WavOutput::finish() {
    if (!open_) return;
    // Clears the registration outright instead of restoring an earlier one. An OutputBatch created
    // after start holds this object as its next cleanup and puts it back when it finishes, so the
    // batch must be finished first.
    platform::setFatalCleanup(nullptr);
    open_ = false;
    finishFile(fd_, layout_);
}

// An OutputBatch in front calls this after writing its gathered bytes, so the file length read
// here includes them.
void WavOutput::runBeforeFatalExit() noexcept { finishFile(fd_, layout_); }

}  // namespace trv::wav
