#include "drivers/file_driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "drivers/output_batch.h"
#include "drivers/wav_file.h"
#include "mixer/driver_layer.h"
#include "mixer/software_ops.h"

namespace trv {
namespace {

struct FileDriver;
void closeOutput(FileDriver& d);

struct FileDriver final : DriverDescriptor {
    int fd = -1;
    bool ownsFd = false;
    std::string outputName;                // as messages name it
    std::unique_ptr<wav::WavOutput> wav;   // while a *.wav file is written
    std::unique_ptr<OutputBatch> batch;    // while the output is open
    // A layer dropped without closing its driver still gives the file back
    // (a WAV file with its sizes in).
    ~FileDriver() override { closeOutput(*this); }
};

FileDriver& self(DriverDescriptor& d) { return static_cast<FileDriver&>(d); }

// Records why the output stopped, once: the first failure is the cause.
// A reader that went away (a closed pipe) wanted no more sound; that is
// no error to report.
void noteWriteFailure(FileDriver& d, int error, const std::string& outputName) {
    if (!d.writeFailure.empty()) return;
    d.writeFailure = outputName + ": " + std::strerror(error);
    d.writeFailureQuiet = error == EPIPE;
}

void closeOutput(FileDriver& d) {
    // Its last bytes go out before the WAV sizes are put in.
    if (d.batch && !d.batch->flush()) noteWriteFailure(d, d.batch->error(), d.outputName);
    d.batch.reset();
    d.wav.reset();   // puts the sizes in while the file is still open
    // A file system may report a failed write only at close (NFS, quotas).
    if (d.ownsFd && d.fd >= 0 && ::close(d.fd) != 0 && errno != EINTR) noteWriteFailure(d, errno, d.outputName);
    d.fd = -1;
    d.ownsFd = false;
}

// An output file named *.wav gets the sample format WAV can hold (-v tells
// what had to change) and a header before the first tick. Standard output
// and every other name stay raw.
bool startWav(FileDriver& d, Options& options) {
    for (const std::string& note : wav::fitOutputFormat(options))
        if (options.verbosity > 0) std::fprintf(stderr, "%s\n", note.c_str());
    d.wav = std::make_unique<wav::WavOutput>(d.fd, wav::layoutFor(options));
    return d.wav->start();
}

int open(DriverDescriptor& desc, DriverLayer& layer, Options& options) {
    FileDriver& d = self(desc);
    d.failure.clear();
    d.writeFailure.clear();
    d.writeFailureQuiet = false;
    if (options.outputFile.empty()) options.outputFile = "trv.out";
    d.outputName = options.outputFile == "-" ? "standard output" : options.outputFile;
    if (options.outputFile == "-") {
        d.fd = STDOUT_FILENO;
        d.ownsFd = false;
        d.description = "Output to stdout";
    } else {
        d.fd = ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A file that cannot be created fails the open rather than
        // dropping every tick of audio without a word.
        if (d.fd < 0) {
            d.failure = options.outputFile + ": " + std::strerror(errno);
            return drv::DeviceFailure;
        }
        d.ownsFd = true;
        d.description = d.description + ": " + options.outputFile;
        if (wav::isWavName(options.outputFile) && !startWav(d, options)) {
            closeOutput(d);
            return drv::DeviceFailure;
        }
    }
    d.batch = std::make_unique<OutputBatch>(d.fd);
    const int result = layer.openMixer(options);
    if (result != 0) closeOutput(d);
    return result;
}

void close(DriverDescriptor& desc, DriverLayer& layer) {
    layer.closeMixer();
    closeOutput(self(desc));
}

void writeBuffer(DriverDescriptor& desc, DriverLayer& layer, int bytes) {
    FileDriver& d = self(desc);
    const std::uint8_t* data = layer.takeOutput();
    if (!data || !d.batch || bytes <= 0) return;
    if (!d.batch->write(data, static_cast<std::size_t>(bytes))) noteWriteFailure(d, d.batch->error(), d.outputName);
}

}  // namespace

std::unique_ptr<DriverDescriptor> makeFileDriver() {
    auto d = std::make_unique<FileDriver>();
    d->name = "file";
    d->description = "file";
    d->ops = softwareMixerOps();
    d->ops.Open = open;
    d->ops.Close = close;
    d->ops.WriteBuffer = writeBuffer;
    return d;
}

}  // namespace trv
