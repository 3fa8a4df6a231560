// A packed or archived module plays exactly like the file inside it: trv
// renders the same PCM from both, and leaves nothing in the temporary
// directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "depack/encoders.h"
#include "platform/process.h"
#include "support/mutations.h"
#include "support/run_program.h"

namespace trv::test {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory, with an empty tmp inside that trv gets as TMPDIR, so a file
// that a run fails to delete shows up there when the test ends.
class PackedRender : public testing::Test {
protected:
    PackedRender() { fs::create_directory(dir_.path() / "tmp"); }
    // Runs before dir_ is destroyed, so tmp still exists to be looked at.
    ~PackedRender() override {
        EXPECT_TRUE(fs::is_empty(dir_.path() / "tmp")) << "a temporary file was left behind";
    }

    // What trv renders from a file (8000 Hz, the first 20 seconds).
    Bytes render(const std::string& file) {
        const std::string raw = (dir_.path() / "out.raw").string();
        RunSetup setup;
        setup.workDir = dir_.path().string();
        setup.env["HOME"] = dir_.path().string();
        setup.env["TMPDIR"] = (dir_.path() / "tmp").string();
        const RunResult r = runTrv({"--norc", "-f", "8000", "-t", "20", "-o", raw, file}, setup);
        // EXPECT, since ASSERT returns without a value and does not compile in a function
        // returning Bytes.
        EXPECT_EQ(r.status, 0) << file << "\n" << r.err;
        EXPECT_EQ(r.err, "") << file;
        Bytes pcm = readFile(raw);
        // Left in place, this PCM could be read again after a later run that wrote nothing, and
        // the comparison would pass.
        fs::remove(raw);
        return pcm;
    }

    // The input's path goes last on the command line, so argv must name a command that writes its
    // result to standard output.
    Bytes packWith(std::vector<std::string> argv, const Bytes& data) {
        argv.push_back(dir_.write("plain.bin", data));
        platform::CaptureOptions o;
        o.outputLimit = 1 << 24;
        o.discardErrors = true;
        const auto r = platform::runCapture(argv, o);
        EXPECT_EQ(r.exitCode, 0) << argv[0];
        fs::remove(dir_.path() / "plain.bin");
        return r.output;
    }

    TempDir dir_;
};

TEST_F(PackedRender, EveryPackingPlaysLikeTheModuleInside) {
    const Bytes module = readFile(fs::path(TRV_CORPUS_DIR) / "circuslinux--hiscreen.mod");
    ASSERT_FALSE(module.empty()) << "no corpus at " << TRV_CORPUS_DIR;
    const Bytes plain = render(dir_.write("song.mod", module));
    // 80,000 bytes, five seconds of 16-bit mono: two empty renders would be equal too and prove
    // nothing.
    ASSERT_GT(plain.size(), 8000u * 2 * 5);

    // Set before the cases, because the block's single range, from 0 over the whole length, reads
    // the size too.
    MmcmpHeader mmcmp;
    mmcmp.unpacked = static_cast<std::uint32_t>(module.size());
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"song.mod.gz", packWith({"gzip", "-c"}, module)},
        {"song.mod.bz2", packWith({"bzip2", "-c"}, module)},
        {"song.mod.Z", packWith({"compress", "-c"}, module)},
        {"song.zip", packWith({"zip", "-q", "-j", "-"}, module)},
        {"song.lha", lhaArchive("song.mod", module)},
        {"song.mmcmp", mmcmpFile({mmcmpPackedBlock(module, mmcmp::Delta, {{0, mmcmp.unpacked}})}, mmcmp)},
        {"song.pp", ppPack(module)},
        {"song.gz.pp", packWith({"gzip", "-c"}, ppPack(module))},
    };
    // The last case has two layers, gzip around the ppPack output, so trv has to unpack twice to
    // reach the module.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        EXPECT_TRUE(render(dir_.write(c.name, c.file)) == plain);
    }
}

TEST_F(PackedRender, TheGzippedCorpusModulePlaysLikeItsContents) {
    const fs::path packed = fs::path(TRV_CORPUS_DIR) / "sludge--music.xm.gz";
    if (!fs::exists(packed)) GTEST_SKIP() << "no corpus at " << TRV_CORPUS_DIR;
    // packWith serves for unpacking here: gzip itself provides the reference that trv's own
    // reading of the packed file is held against.
    const Bytes contents = packWith({"gzip", "-dc"}, readFile(packed));
    ASSERT_GT(contents.size(), 1000u);
    const Bytes plain = render(dir_.write("music.xm", contents));
    ASSERT_GT(plain.size(), 8000u * 2 * 10);
    EXPECT_TRUE(render(packed.string()) == plain);
}

}  // namespace
}  // namespace trv::test
