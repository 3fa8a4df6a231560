#include "depack/depack.h"

#include <gtest/gtest.h>

#include <string>

#include "depack/encoders.h"
#include "depack/packers.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace trv {
namespace {

using depack::Packer;
using test::Bytes;
namespace fs = std::filesystem;
using namespace std::string_literals;

Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

Bytes corpus(const std::string& name) { return test::readFile(fs::path(TRV_CORPUS_DIR) / name); }

// ---- recognition ------------------------------------------------------------

struct Detection {
    const char* name;
    Bytes head;
    Packer packer;
};

class DetectPacker : public testing::TestWithParam<Detection> {};

TEST_P(DetectPacker, ByTheFirstBytes) { EXPECT_EQ(depack::detectPacker(GetParam().head), GetParam().packer); }

INSTANTIATE_TEST_SUITE_P(
    Signatures, DetectPacker,
    testing::Values(Detection{"Zip", text("PK\3\4rest"), Packer::Zip},
                    Detection{"ZipBeforeLha", text("PK-lh5-"), Packer::Zip},
                    Detection{"Lha", text("\x20\x10-lh5-"), Packer::LHa},
                    Detection{"Gzip", {0x1F, 0x8B}, Packer::Gzip},
                    Detection{"Bzip2", text("BZh9"), Packer::Bzip2},
                    Detection{"Bzip2Short", text("BZ"), Packer::None},
                    Detection{"Compress", {0x1F, 0x9D, 0x90}, Packer::Compress},
                    Detection{"PowerPacker", text("PP20"), Packer::PowerPack},
                    Detection{"Sqsh", text("XPKF\0\0\0\0SQSH"s), Packer::Sqsh},
                    Detection{"XpkOtherPacker", text("XPKF\0\0\0\0NUKE"s), Packer::None},
                    Detection{"Mmcmp", text("ziRCONia"), Packer::Mmcmp},
                    Detection{"MmcmpShort", text("ziRCONi"), Packer::None},
                    Detection{"Rar", text("Rar!"), Packer::Rar},
                    Detection{"Module", text("Extended Module: "), Packer::None},
                    Detection{"Empty", {}, Packer::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnpackerCommand, KeepsThePathOneArgumentAndNeverAnOption) {
    using V = std::vector<std::string>;
    EXPECT_EQ(depack::unpackerCommand(Packer::Zip, "a b.zip"),
              (V{"unzip", "-pqqC", "a b.zip", "-x", "readme", "*.diz", "*.nfo", "*.txt", "*.exe", "*.com"}));
    EXPECT_EQ(depack::unpackerCommand(Packer::LHa, "-x.lha"), (V{"lha", "-pq", "./-x.lha"}));
    EXPECT_EQ(depack::unpackerCommand(Packer::Gzip, "/abs/-x.gz"), (V{"gzip", "-dc", "/abs/-x.gz"}));
    EXPECT_EQ(depack::unpackerCommand(Packer::Bzip2, "-"), (V{"bzip2", "-dc", "./-"}));
    EXPECT_EQ(depack::unpackerCommand(Packer::Compress, "m.Z"), (V{"uncompress", "-c", "m.Z"}));
    EXPECT_EQ(depack::unpackerCommand(Packer::Rar, "-m.rar"),
              (V{"bsdtar", "-x", "-O", "--exclude", "readme", "--exclude", "*.diz", "--exclude", "*.nfo", "--exclude",
                 "*.txt", "--exclude", "*.exe", "--exclude", "*.com", "-f", "./-m.rar"}));
    EXPECT_TRUE(depack::unpackerCommand(Packer::PowerPack, "x").empty());
}

// ---- unpacking --------------------------------------------------------------

// Runs in a scratch directory with a private temporary directory, which
// must be empty again after every test.
class Decrunch : public testing::Test {
protected:
    Decrunch() : oldCwd_(fs::current_path()), tmpDir_("TMPDIR", (dir_ / "tmp").string()) {
        fs::create_directory(dir_ / "tmp");
        fs::current_path(dir_.path());
    }
    ~Decrunch() override {
        fs::current_path(oldCwd_);
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "a temporary file was left behind";
    }

    // The standard output of a packing program run on a file of data.
    Bytes packWith(std::vector<std::string> argv, const Bytes& data) {
        test::writeFile(dir_ / "input.mod", data);
        argv.push_back((dir_ / "input.mod").string());
        platform::CaptureOptions o;
        o.outputLimit = 1 << 24;
        o.discardErrors = true;
        auto r = platform::runCapture(argv, o);
        EXPECT_EQ(r.exitCode, 0) << argv[0];
        fs::remove(dir_ / "input.mod");
        return r.output;
    }

    struct Result {
        int code;
        Bytes data;
        std::string messages;
    };
    Result decrunch(const std::string& path, Bytes data, int verbosity = 1, DepackLimits limits = {}) {
        Options options;
        options.verbosity = verbosity;
        testing::internal::CaptureStderr();
        const int code = decrunchFile(path, data, options, limits);
        return {code, std::move(data), testing::internal::GetCapturedStderr()};
    }
    Result decrunchFileNamed(const std::string& name, const Bytes& packed, int verbosity = 1,
                             DepackLimits limits = {}) {
        test::writeFile(dir_ / name, packed);
        return decrunch(name, packed, verbosity, limits);
    }

    test::TempDir dir_;

private:
    fs::path oldCwd_;
    test::ScopedEnv tmpDir_;
};

struct Tool {
    const char* label;
    std::vector<std::string> packer;  // prints the packed input file; empty: LHa by hand
};

const std::vector<Tool> kTools{
    {"gzip", {"gzip", "-c"}},      {"bzip2", {"bzip2", "-c"}},         {"compress", {"compress", "-c"}},
    {"Zip", {"zip", "-q", "-j", "-"}}, {"LHa", {}},
};

// Names a shell would split, expand or run, and one that looks like an option.
const std::vector<std::string> kHostileNames{
    "with blanks.mod", "it's \"quoted\".mod", "semi;colon.mod", "$(touch marker).mod",
    "`touch marker`.mod", "-leading.mod", "star[1]*?.mod",
};

TEST_F(Decrunch, ExternalUnpackersRestoreTheModuleWhateverItsName) {
    const Bytes module = corpus("bugsquish--corpses.mod");
    for (const auto& tool : kTools) {
        SCOPED_TRACE(tool.label);
        const Bytes packed = tool.packer.empty() ? test::lhaArchive("corpses.mod", module) : packWith(tool.packer, module);
        ASSERT_NE(depack::detectPacker(packed), Packer::None);
        for (const auto& name : kHostileNames) {
            SCOPED_TRACE(name);
            auto r = decrunchFileNamed(name, packed);
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.data, module);
            EXPECT_EQ(r.messages, std::string("Decrunching ") + tool.label + " file... done\n");
            fs::remove(dir_ / name);
        }
    }
    EXPECT_FALSE(fs::exists(dir_ / "marker"));
}

TEST_F(Decrunch, ZipLeavesOutTextAndProgramMembers) {
    const Bytes module = corpus("circuslinux--hiscreen.mod");
    for (const char* extra : {"readme", "file_id.diz", "info.nfo", "notes.txt", "setup.exe", "run.com"})
        test::writeFile(dir_ / extra, text("not the module\n"));
    test::writeFile(dir_ / "song.mod", module);
    platform::CaptureOptions o;
    o.outputLimit = 1 << 20;
    auto zip = platform::runCapture({"zip", "-q", "-j", "-", "readme", "file_id.diz", "info.nfo", "notes.txt",
                                     "song.mod", "setup.exe", "run.com"},
                                    o);
    auto r = decrunch("archive.zip", zip.output);  // not written yet: unzip finds no file
    EXPECT_TRUE(r.data.empty());
    r = decrunchFileNamed("archive.zip", zip.output, 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.data, module);
    EXPECT_EQ(r.messages, "");
}

TEST_F(Decrunch, RarGoesThroughBsdtarWithTheMemberExclusions) {
    fs::create_directory(dir_ / "bin");
    test::writeScript(dir_ / "bin" / "bsdtar",
                      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$TRV_ARGS_FILE\"\n"
                      "printf 'unpacked module'\n");
    test::ScopedEnv path("PATH", (dir_ / "bin").string());
    test::ScopedEnv args("TRV_ARGS_FILE", (dir_ / "args").string());
    auto r = decrunchFileNamed("-my song;$(x).rar", text("Rar!\x1a\x07\0 stand-in"s));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.data, text("unpacked module"));
    EXPECT_EQ(r.messages, "Decrunching rar file... done\n");
    const Bytes recorded = test::readFile(dir_ / "args");
    EXPECT_EQ(std::string(recorded.begin(), recorded.end()),
              "-x\n-O\n--exclude\nreadme\n--exclude\n*.diz\n--exclude\n*.nfo\n--exclude\n*.txt\n--exclude\n*.exe\n"
              "--exclude\n*.com\n-f\n./-my song;$(x).rar\n");
}

TEST_F(Decrunch, MissingUnpackerFails) {
    fs::create_directory(dir_ / "empty");
    const Bytes packed = packWith({"gzip", "-c"}, text("module"));
    test::ScopedEnv path("PATH", (dir_ / "empty").string());
    auto r = decrunchFileNamed("song.mod.gz", packed);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.messages, "Decrunching gzip file... failed\n");
    EXPECT_EQ(decrunchFileNamed("song.mod.gz", packed, 0).messages, "");
}

// The unpacker's exit status is not judged: the loaders get what it printed.
TEST_F(Decrunch, FailingUnpackerLeavesWhatItPrinted) {
    auto r = decrunchFileNamed("broken.gz", Bytes{0x1F, 0x8B, 0x08, 0x00, 0x01, 0x02});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.data.empty());
    EXPECT_NE(r.messages.find("Decrunching gzip file... "), std::string::npos);
    EXPECT_EQ(r.messages.substr(r.messages.size() - 5), "done\n");
}

TEST_F(Decrunch, EndlessOutputIsCutOff) {
    fs::create_directory(dir_ / "bin");
    test::writeScript(dir_ / "bin" / "gzip", "#!/bin/sh\nexec yes 0123456789abcdef0123456789abcdef\n");
    test::ScopedEnv path(std::string("PATH"), (dir_ / "bin").string() + ":/usr/bin:/bin");
    DepackLimits small;
    small.maxUnpackedSize = 1 << 20;
    auto r = decrunchFileNamed("bomb.gz", Bytes{0x1F, 0x8B}, 1, small);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.data, (Bytes{0x1F, 0x8B}));
    EXPECT_EQ(r.messages, "Decrunching gzip file... failed\n");

    // The same bound holds for the built-in decompressors.
    small.maxUnpackedSize = 1000;
    r = decrunch("big.pp", test::ppPack(Bytes(1001, 7)), 0, small);
    EXPECT_EQ(r.code, -1);
    r = decrunch("fits.pp", test::ppPack(Bytes(1000, 7)), 0, small);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.data, Bytes(1000, 7));
}

TEST_F(Decrunch, NestedPackingsAreUndoneInTurn) {
    const Bytes module = corpus("circuslinux--hiscreen.mod");
    const Bytes pp = test::ppPack(module);
    auto r = decrunchFileNamed("song.pp.gz", packWith({"gzip", "-c"}, pp));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.data, module);
    EXPECT_EQ(r.messages, "Decrunching gzip file... done\nDecrunching PowerPack file... done\n");

    // The inner gzip runs on a private copy, removed again (checked on exit).
    r = decrunchFileNamed("song.gz.bz2", packWith({"bzip2", "-c"}, packWith({"gzip", "-c"}, module)));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.data, module);
    EXPECT_EQ(r.messages, "Decrunching bzip2 file... done\nDecrunching gzip file... done\n");
}

// A nested layer that fails leaves the data of the layer before it.
TEST_F(Decrunch, FailedInnerLayerKeepsTheOuterResult) {
    Bytes badPp = test::ppPack(text("some module data"));
    badPp.push_back(0);  // odd size
    auto r = decrunchFileNamed("bad.pp.gz", packWith({"gzip", "-c"}, badPp));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.data, badPp);
    EXPECT_EQ(r.messages, "Decrunching gzip file... done\nDecrunching PowerPack file... filesize not even...failed\n");

    // Without a temporary directory the inner gzip cannot run; that is
    // reported whatever the verbosity.
    test::ScopedEnv noTmp("TMPDIR", (dir_ / "missing").string());
    r = decrunchFileNamed("twice.gz", packWith({"gzip", "-c"}, packWith({"gzip", "-c"}, text("inner"))), 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(depack::detectPacker(r.data), Packer::Gzip);
    EXPECT_EQ(r.messages, "failed\n");
}

TEST_F(Decrunch, NestingIsBounded) {
    Bytes data = text("core");
    for (int i = 0; i < 10; ++i) data = packWith({"gzip", "-c", "-n"}, data);
    auto r = decrunchFileNamed("deep.gz", data, 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(depack::detectPacker(r.data), Packer::Gzip);  // layers past the eighth are left to the loaders
    DepackLimits deeper;
    deeper.maxNesting = 10;
    EXPECT_EQ(decrunchFileNamed("deep.gz", data, 0, deeper).data, text("core"));
}

TEST_F(Decrunch, BuiltInDecompressorsAndTheirFailures) {
    const Bytes module = corpus("circuslinux--hiscreen.mod");
    test::MmcmpHeader h;
    h.unpacked = static_cast<std::uint32_t>(module.size());
    auto r = decrunch("x", test::mmcmpFile({test::mmcmpPackedBlock(module, test::mmcmp::Delta, {{0, h.unpacked}})}, h));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.data, module);
    EXPECT_EQ(r.messages, "Decrunching MMCMP file... done\n");

    r = decrunch("x", test::sqshFile({test::sqshPacked(module)}, static_cast<std::uint32_t>(module.size())));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.data, module);
    EXPECT_EQ(r.messages, "Decrunching SQSH file... done\n");

    r = decrunch("x", text("ziRCONia too short"));
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.messages, "Decrunching MMCMP file... failed\n");
    EXPECT_EQ(decrunch("x", text("XPKF\0\0\0\0SQSH"s), 0).messages, "");
    EXPECT_EQ(decrunch("x", text("PP20"), 0).messages, "invalid efficiency...");
}

TEST_F(Decrunch, UnpackedFilesPassThrough) {
    const Bytes module = corpus("circuslinux--hiscreen.mod");
    auto r = decrunch("no such file", module);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.data, module);
    EXPECT_EQ(r.messages, "");
}

TEST_F(Decrunch, GzippedCorpusModuleIsAnXm) {
    const std::string path = std::string(TRV_CORPUS_DIR) + "/sludge--music.xm.gz";
    auto r = decrunch(path, test::readFile(path), 0);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 17), "Extended Module: ");
    EXPECT_EQ(r.messages, "");
}

}  // namespace
}  // namespace trv
