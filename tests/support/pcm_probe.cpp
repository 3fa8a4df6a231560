/*
 * Writes a module and its companion files into a temporary directory, runs trv there and reads the
 * raw output back as signed samples with the exit status and error text. The measuring functions
 * are independent of that run and take any sample vector with a frame range, whose end they clamp
 * to the data, so a range past the end is shortened.
 */
#include "support/pcm_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trv::test {

Rendering renderModule(const std::vector<std::uint8_t>& module, const std::string& name, int rate,
                       const std::vector<std::string>& extra, const CompanionFiles& companions) {
    TempDir dir;
    const std::string file = dir.write(name, module);
    for (const auto& [companion, bytes] : companions) dir.write(companion, bytes);
    const std::string raw = (dir.path() / "out.raw").string();
    RunSetup setup;
    setup.workDir = dir.path().string();
    setup.env["HOME"] = dir.path().string();
    std::vector<std::string> args{"--norc", "-v", "-m", "-b", "16", "--little-endian", "-f", std::to_string(rate),
                                  "-t", "60", "-o", raw};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file);
    const RunResult r = runTrv(args, setup);
    Rendering out;
    out.status = r.status;
    out.err = r.err;
    const auto bytes = readFile(raw);
    // Low byte first: 0x34 then 0x12 becomes 0x1234. The i + 1 bound drops an odd trailing byte,
    // and an empty file gives no samples.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.pcm.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return out;
}

double crossingFrequency(const std::vector<std::int16_t>& pcm, int rate, std::size_t from, std::size_t to) {
    to = std::min(to, pcm.size());
    double first = -1, last = -1;
    int count = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        // Zero counts as the upper side, so -1, 0, 0, 5 is one crossing, not several.
        if (pcm[i - 1] < 0 && pcm[i] >= 0) {
            // Where the line between the two frames crosses zero.
            const double at = static_cast<double>(i - 1) + static_cast<double>(-pcm[i - 1]) / (pcm[i] - pcm[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++count;
        }
    }
    if (count < 2) return 0;
    // Crossings bound count - 1 periods: 11 of them spread over 80 frames at 8000 Hz give 10 *
    // 8000 / 80 = 1000 Hz.
    return (count - 1) * rate / (last - first);
}

int peakLevel(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t i = from; i < std::min(to, pcm.size()); ++i) peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
    return peak;
}

double rmsLevel(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t to) {
    to = std::min(to, pcm.size());
    if (from >= to) return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

}  // namespace trv::test
