// Damaged corpus modules through the trv binary: every run ends with status
// 0 (1 when no file at all could be loaded) and prints nothing on standard
// error but the one-line load failures.
// A crash caught by the fatal-signal handler ("*** Interrupted", status
// 254) or any other output there is a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/process.h"
#include "support/corpus.h"
#include "support/mutations.h"
#include "support/run_program.h"

namespace trv {
namespace {

struct Damaged {
    std::string path;
    std::string label;   // which mutation of which file
};

// A line the load sequence may print on standard error for a file it cannot
// use: the failure line, perhaps after the PowerPacker decompressor's own
// reason (printed without a line end), or what gzip says about a cut file
// (which it reads on its standard input).
bool isLoadMessage(const std::string& line, const std::vector<Damaged>& files) {
    static const std::regex form(
        R"(^(?:(?:filesize not even|invalid efficiency|invalid efficiency\(\?\)|not a powerpacked file|)"
        R"(error while decrunching data)\.\.\.)?trv: (.*): (unrecognized file format|possibly corrupted file|)"
        // A cut file that still loads says what it lacks.
        R"(samples cut short: [0-9]+ of [0-9]+ bytes missing|)"
        R"(file ends at byte [0-9]+; patterns and samples past it are missing)$)");
    static const std::regex gzip(R"(^gzip: stdin: (unexpected end of file|invalid compressed data--.*|not in gzip format|)"
                                 R"(trailing garbage ignored|decompression OK, trailing garbage ignored)$)");
    std::smatch m;
    if (std::regex_match(line, m, gzip)) return true;
    if (!std::regex_match(line, m, form)) return false;
    return std::any_of(files.begin(), files.end(), [&](const Damaged& d) { return d.path == m[1].str(); });
}

std::vector<std::string> loadArgs(const std::vector<Damaged>& files) {
    std::vector<std::string> args{"--norc", "--load-only"};
    for (const auto& f : files) args.push_back(f.path);
    return args;
}

// Empty when the run ended as it should; else what was wrong with it.
std::string faultOf(const test::RunResult& r, const std::vector<Damaged>& files) {
    const bool failureLine = r.err.find(": unrecognized file format\n") != std::string::npos ||
                             r.err.find(": possibly corrupted file\n") != std::string::npos;
    if (r.status != 0 && !(r.status == 1 && failureLine)) return "status " + std::to_string(r.status);
    std::istringstream err(r.err);
    std::vector<std::string> lines;
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // gzip starts a new line before its complaint about a cut file.
        if (lines[i].empty() && i + 1 < lines.size() && lines[i + 1].rfind("gzip: ", 0) == 0) continue;
        if (!isLoadMessage(lines[i], files)) return "unexpected line \"" + lines[i] + "\"";
    }
    return {};
}

// One run of trv --load-only over many damaged files: far cheaper than one
// run each. When it is not clean, each file is run alone to name the culprits.
void expectCleanLoads(const std::vector<Damaged>& files, const test::TempDir& dir) {
    test::RunSetup setup;
    setup.workDir = dir.path().string();
    const auto all = test::runTrv(loadArgs(files), setup);
    const std::string fault = faultOf(all, files);
    if (fault.empty()) return;
    int reported = 0;
    for (const auto& f : files) {
        const auto one = test::runTrv(loadArgs({f}), setup);
        if (const std::string why = faultOf(one, {f}); !why.empty()) {
            ADD_FAILURE() << f.label << ": " << why << "\n" << one.err.substr(0, 2000);
            if (++reported == 10) break;
        }
    }
    if (reported == 0) ADD_FAILURE() << "the run over all files failed, no single one does: " << fault;
}

// The mutations of one module that a run covers: every cut, and a spread
// of the header mutations (every step-th one; the rest are variations of
// the same fields and are left to the in-process tests and the fuzzers).
void addMutants(const test::Bytes& original, const std::string& name, const std::string& extension, int step,
                const test::TempDir& dir, std::vector<Damaged>& out) {
    int index = 0;
    test::forEachMutation(original, {}, [&](const std::string& label, const test::Bytes& damaged) {
        const bool cut = label.rfind("cut ", 0) == 0;
        if (!cut && index++ % step != 0) return;
        const std::string file = "m" + std::to_string(out.size()) + extension;
        out.push_back({dir.write(file, damaged), name + ", " + label});
    });
}

// The smallest module of the format and one from the middle of the list,
// so that both a plain and a busier header layout are damaged.
std::vector<std::filesystem::path> representatives(const std::string& extension) {
    auto files = test::corpusModules(extension, test::CorpusOrder::SmallestFirst);
    if (files.size() > 2) files = {files.front(), files[files.size() / 2]};
    return files;
}

class DamagedModulesThroughTrv : public ::testing::TestWithParam<const char*> {};

TEST_P(DamagedModulesThroughTrv, LoadOnlyEndsCleanly) {
    const std::string extension = GetParam();
    const auto files = representatives(extension);
    if (files.empty()) GTEST_SKIP() << "no " << extension << " modules in " << TRV_CORPUS_DIR;
    test::TempDir dir;
    std::vector<Damaged> damaged;
    for (const auto& file : files) addMutants(test::readFile(file), file.filename().string(), extension, 11, dir, damaged);
    ASSERT_GT(damaged.size(), 100u);
    expectCleanLoads(damaged, dir);
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedModulesThroughTrv, ::testing::Values(".mod", ".xm", ".s3m", ".it"),
                         [](const auto& info) { return std::string(info.param + 1); });

// The gzip-packed XM: cuts of the packed file (gzip hands over what it
// could unpack), and damaged XMs packed again, so the loader meets the
// damage behind the external unpacker.
TEST(DamagedModulesThroughTrv, GzipXm) {
    const auto packed = test::corpusModules(".gz", test::CorpusOrder::SmallestFirst);
    if (packed.empty()) GTEST_SKIP() << "no gzip module in " << TRV_CORPUS_DIR;
    platform::CaptureOptions capture;
    capture.outputLimit = std::size_t{1} << 26;
    const auto unpacked = platform::runCapture({"gzip", "-dc", packed.front().string()}, capture);
    if (unpacked.status == platform::CaptureResult::Status::NotStarted) GTEST_SKIP() << "gzip is not installed";
    ASSERT_EQ(unpacked.exitCode, 0);
    const test::Bytes& xm = unpacked.output;
    const test::Bytes gz = test::readFile(packed.front());
    const std::string name = packed.front().filename().string();

    test::TempDir dir;
    std::vector<Damaged> damaged;
    for (std::size_t n : test::truncationLengths(gz.size())) {
        if (n % 2 != 0 && n > 96) continue;
        const std::string file = "cut" + std::to_string(n) + ".xm.gz";
        damaged.push_back({dir.write(file, test::Bytes(gz.begin(), gz.begin() + static_cast<std::ptrdiff_t>(n))),
                           name + ", cut " + std::to_string(n)});
    }
    std::vector<Damaged> mutants;
    addMutants(xm, name, ".xm", 29, dir, mutants);
    std::vector<std::string> gzipArgs{"gzip", "-f"};
    for (const auto& m : mutants) gzipArgs.push_back(m.path);
    ASSERT_EQ(platform::runCapture(gzipArgs, {}).exitCode, 0);
    for (auto& m : mutants) damaged.push_back({m.path + ".gz", m.label + " (packed again)"});
    ASSERT_GT(damaged.size(), 100u);
    expectCleanLoads(damaged, dir);
}

}  // namespace
}  // namespace trv
