/*
 * Tests packer recognition, the command lines of the external unpackers, and whole runs of
 * decrunchFile. These runs share one fixture: it works in a scratch directory, packs data with
 * real tools or in-process encoders, or puts a shell script in place of an unpacker, then compares
 * the result code, the data and the exact text on standard error. The packing tools must be
 * installed, as the packing helper expects exit code 0. Two rules recur: a layer that fails leaves
 * the data as it was before that layer, and one size limit covers the layers together.
 */
#include "depack/depack.h"

#include <gtest/gtest.h>

#include <string>

#include "depack/encoders.h"
#include "depack/packers.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/test_names.h"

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
// GoogleTest finds this overload by argument-dependent lookup and shows the case's name instead of
// dumping its bytes.
void PrintTo(const Detection& c, std::ostream* os) { *os << c.name; }

class DetectPacker : public testing::TestWithParam<Detection> {};

TEST_P(DetectPacker, ByTheFirstBytes) { EXPECT_EQ(depack::detectPacker(GetParam().head), GetParam().packer); }

// "PK-lh5-" carries both the Zip mark at offset 0 and the LHa mark at offset 2, so it fixes which
// test comes first. The s suffix on the XPKF strings keeps their embedded zero bytes; without it
// the text would end after "XPKF".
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
    test::NameField{});

// The unpackers read the data on standard input, never a file name: a name
// is neither split nor read as an option, and a pipe is read only once.
TEST(UnpackerCommand, ReadsTheDataFromStandardInput) {
    using V = std::vector<std::string>;
    EXPECT_EQ(depack::unpackerCommand(Packer::Zip),
              (V{"unzip", "-pqqC", "/dev/stdin", "-x", "readme", "*.diz", "*.nfo", "*.txt", "*.exe", "*.com"}));
    EXPECT_EQ(depack::unpackerCommand(Packer::LHa), (V{"lha", "-pq", "/dev/stdin"}));
    EXPECT_EQ(depack::unpackerCommand(Packer::Gzip), (V{"gzip", "-dc"}));
    EXPECT_EQ(depack::unpackerCommand(Packer::Bzip2), (V{"bzip2", "-dc"}));
    EXPECT_EQ(depack::unpackerCommand(Packer::Compress), (V{"uncompress", "-c"}));
    EXPECT_EQ(depack::unpackerCommand(Packer::Rar),
              (V{"bsdtar", "-x", "-O", "--exclude", "readme", "--exclude", "*.diz", "--exclude", "*.nfo", "--exclude",
                 "*.txt", "--exclude", "*.exe", "--exclude", "*.com", "-f", "/dev/stdin"}));
    // PowerPack data is unpacked in-process, so there is no program to run and the command is
    // empty.
    EXPECT_TRUE(depack::unpackerCommand(Packer::PowerPack).empty());
}

// ---- unpacking --------------------------------------------------------------

constexpr const char* kAbandoned = "Unpacking abandoned: the file is loaded as it is\n";

// Runs in a scratch directory with a private temporary directory, which
// must be empty again after every test.
class Decrunch : public testing::Test {
protected:
    Decrunch() : oldCwd_(fs::current_path()), tmpDir_("TMPDIR", (dir_ / "tmp").string()) {
        fs::create_directory(dir_ / "tmp");
        fs::current_path(dir_.path());
    }
    ~Decrunch() override {
        // Leaves the scratch directory before dir_ is destroyed, which happens after this body has
        // run.
        fs::current_path(oldCwd_);
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "a temporary file was left behind";
    }

    // The standard output of a packing program run on a file of data.
    Bytes packWith(std::vector<std::string> argv, const Bytes& data) {
        test::writeFile(dir_ / "input.mod", data);
        // The input path goes last, so argv must hold the program and its options only. For zip
        // this puts it after the "-" that sends the archive to standard output.
        argv.push_back((dir_ / "input.mod").string());
        platform::CaptureOptions o;
        o.outputLimit = 1 << 24;
        o.discardErrors = true;
        auto r = platform::runCapture(argv, o);
        EXPECT_EQ(r.exitCode, 0) << argv[0];
        fs::remove(dir_ / "input.mod");
        return r.output;
    }

    // A stand-in for an unpacking program, first in PATH.
    void standIn(const std::string& name, const std::string& script) {
        fs::create_directories(dir_ / "bin");
        // The script needs no real program's behaviour: it only has to be found under the
        // unpacker's name.
        test::writeScript(dir_ / "bin" / name, "#!/bin/sh\n" + script);
    }
    // The scratch bin comes first and hides the real unpacker, while the system directories stay
    // reachable for commands such as cat and yes that the scripts call.
    std::string standInPath() const { return (dir_ / "bin").string() + ":/usr/bin:/bin"; }

    struct Result {
        DepackResult code;
        Bytes data;
        std::string messages;
    };
    Result decrunch(Bytes data, int verbosity = 1, DepackLimits limits = {}) {
        Options options;
        options.verbosity = verbosity;
        testing::internal::CaptureStderr();
        // Runs as its own statement because decrunchFile changes data in place: the move into the
        // result must come after it. The capture is ended on the next line, as GoogleTest allows
        // only one standard error capture at a time.
        const DepackResult code = decrunchFile(data, options, limits);
        return {code, std::move(data), testing::internal::GetCapturedStderr()};
    }

    // Must stay declared before tmpDir_: members are initialised in declaration order, and tmpDir_
    // builds its value from this path.
    test::TempDir dir_;

private:
    fs::path oldCwd_;
    test::ScopedEnv tmpDir_;
};

struct Tool {
    // Compared as part of the expected message, so its spelling and case must match what
    // decrunchFile prints.
    const char* label;
    std::vector<std::string> packer;  // prints the packed input file; empty: LHa by hand
};

const std::vector<Tool> kTools{
    {"gzip", {"gzip", "-c"}},      {"bzip2", {"bzip2", "-c"}},         {"compress", {"compress", "-c"}},
    {"Zip", {"zip", "-q", "-j", "-"}}, {"LHa", {}},
};

TEST_F(Decrunch, ExternalUnpackersRestoreTheModule) {
    const Bytes module = corpus("bugsquish--corpses.mod");
    for (const auto& tool : kTools) {
        SCOPED_TRACE(tool.label);
        const Bytes packed = tool.packer.empty() ? test::lhaArchive("corpses.mod", module) : packWith(tool.packer, module);
        // Stops early if the packed data is not recognised; it would otherwise pass through
        // unchanged and fail with a less telling message.
        ASSERT_NE(depack::detectPacker(packed), Packer::None);
        auto r = decrunch(packed);
        EXPECT_EQ(r.code, DepackResult::Ready);
        EXPECT_EQ(r.data, module);
        EXPECT_EQ(r.messages, std::string("Decrunching ") + tool.label + " file... done\n");
    }
}

TEST_F(Decrunch, ZipLeavesOutTextAndProgramMembers) {
    const Bytes module = corpus("circuslinux--hiscreen.mod");
    for (const char* extra : {"readme", "file_id.diz", "info.nfo", "notes.txt", "setup.exe", "run.com"})
        test::writeFile(dir_ / extra, text("not the module\n"));
    test::writeFile(dir_ / "song.mod", module);
    platform::CaptureOptions o;
    // The wanted module sits between the other members, so exclusion is checked for entries both
    // before and after it.
    o.outputLimit = 1 << 20;
    auto zip = platform::runCapture({"zip", "-q", "-j", "-", "readme", "file_id.diz", "info.nfo", "notes.txt",
                                     "song.mod", "setup.exe", "run.com"},
                                    o);
    auto r = decrunch(zip.output, 0);
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(r.data, module);
    EXPECT_EQ(r.messages, "");
}

// The unpacker gets the bytes already read on its standard input.
TEST_F(Decrunch, UnpackerReadsTheBytesOnStandardInput) {
    // Writes each argument on its own line to show how they were split, saves standard input to a
    // file, and prints the result without a final newline so that the expected bytes are exact.
    standIn("bsdtar",
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args\n"
            "cat > input\n"
            "printf 'unpacked module'\n");
    test::ScopedEnv path("PATH", standInPath());
    const Bytes packed = text("Rar!\x1a\x07\0 stand-in"s);
    auto r = decrunch(packed);
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(r.data, text("unpacked module"));
    EXPECT_EQ(r.messages, "Decrunching rar file... done\n");
    const Bytes args = test::readFile(dir_ / "args");
    EXPECT_EQ(std::string(args.begin(), args.end()),
              "-x\n-O\n--exclude\nreadme\n--exclude\n*.diz\n--exclude\n*.nfo\n--exclude\n*.txt\n--exclude\n*.exe\n"
              "--exclude\n*.com\n-f\n/dev/stdin\n");
    EXPECT_EQ(test::readFile(dir_ / "input"), packed);
}

// Data that only starts like a packed file (a module whose title is "PK..."
// or "BZh...") goes to the loaders as it is when the unpacker fails, prints
// nothing, or cannot be run at all.
TEST_F(Decrunch, FailingUnpackerLeavesTheDataAsItWas) {
    struct Case {
        const char* name;
        const char* script;  // the stand-in gzip; empty: none is installed
    };
    // The first script prints some output and then fails, which shows that partial output is
    // dropped. The scripts call cat by its full path because PATH holds only the scratch bin
    // during the loop.
    const Case cases[] = {
        {"fails after printing", "/bin/cat > /dev/null; printf partial; exit 1\n"},
        {"prints nothing", "/bin/cat > /dev/null; exit 0\n"},
        {"killed", "kill -9 $$\n"},
        {"missing", ""},
    };
    const Bytes packed{0x1F, 0x8B, 0x08, 0x00, 0x01, 0x02};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "bin");
        fs::create_directories(dir_ / "bin");
        if (*c.script) standIn("gzip", c.script);
        test::ScopedEnv path("PATH", (dir_ / "bin").string());
        auto r = decrunch(packed);
        EXPECT_EQ(r.code, DepackResult::Ready);
        EXPECT_EQ(r.data, packed);
        EXPECT_EQ(r.messages, std::string("Decrunching gzip file... failed\n") + kAbandoned);
        EXPECT_EQ(decrunch(packed, 0).messages, "");
    }
    // The real gzip on a cut stream.
    auto r = decrunch(packed, 0);
    // The six bytes end inside gzip's ten-byte header, so the real program cannot produce a module
    // from them.
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(r.data, packed);
}

TEST_F(Decrunch, EndlessOutputIsCutOff) {
    // With exec, yes replaces the shell in the same process, so no separate child keeps writing
    // once that process is ended.
    standIn("gzip", "exec yes 0123456789abcdef0123456789abcdef\n");
    test::ScopedEnv path("PATH", standInPath());
    DepackLimits small;
    small.maxUnpackedSize = 1 << 20;
    auto r = decrunch(Bytes{0x1F, 0x8B}, 1, small);
    // Too much output is its own result code, not the Ready of an ordinary failure, and the
    // message about loading the file as it is does not follow.
    EXPECT_EQ(r.code, DepackResult::TooLarge);
    EXPECT_EQ(r.data, (Bytes{0x1F, 0x8B}));
    EXPECT_EQ(r.messages, "Decrunching gzip file... failed\n");

    // The same bound holds for the built-in decompressors.
    small.maxUnpackedSize = 1000;
    // The limit is inclusive: 1001 bytes against a limit of 1000 fail, and exactly 1000 pass.
    r = decrunch(test::ppPack(Bytes(1001, 7)), 0, small);
    EXPECT_EQ(r.code, DepackResult::TooLarge);
    r = decrunch(test::ppPack(Bytes(1000, 7)), 0, small);
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(r.data, Bytes(1000, 7));
}

// Nested layers share one bound: each below it, but both together above.
TEST_F(Decrunch, NestedLayersShareTheLimit) {
    Bytes noise(600000);
    std::uint32_t x = 12345;
    for (auto& b : noise) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte, since the low bits of a generator with a power-of-two modulus repeat
        // after short cycles and would let gzip shrink the data.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    const Bytes inner = packWith({"gzip", "-c", "-n"}, noise);  // hardly smaller than the noise
    const Bytes twice = packWith({"gzip", "-c", "-n"}, inner);
    DepackLimits limits;
    // Undoing the outer layer yields about 600000 bytes and the inner one 600000 more. Together
    // that is some 1.2 million, above 1048576 but below the 2097152 of the second run, though
    // either layer alone would fit in both.
    limits.maxUnpackedSize = 1 << 20;
    auto r = decrunch(twice, 0, limits);
    EXPECT_EQ(r.code, DepackResult::TooLarge);
    limits.maxUnpackedSize = 2 << 20;
    r = decrunch(twice, 0, limits);
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(r.data, noise);
}

TEST_F(Decrunch, NestedPackingsAreUndoneInTurn) {
    const Bytes module = corpus("circuslinux--hiscreen.mod");
    const Bytes pp = test::ppPack(module);
    auto r = decrunch(packWith({"gzip", "-c"}, pp));
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(r.data, module);
    // The lines follow the order of unpacking, so the outermost packer is named first.
    EXPECT_EQ(r.messages, "Decrunching gzip file... done\nDecrunching PowerPack file... done\n");

    r = decrunch(packWith({"bzip2", "-c"}, packWith({"gzip", "-c"}, module)));
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(r.data, module);
    EXPECT_EQ(r.messages, "Decrunching bzip2 file... done\nDecrunching gzip file... done\n");
}

// A nested layer that fails leaves the data of the layer before it.
TEST_F(Decrunch, FailedInnerLayerKeepsTheOuterResult) {
    Bytes badPp = test::ppPack(text("some module data"));
    // The signature at the front is untouched, so the data is still recognised as PowerPack and
    // fails only inside the decompressor.
    badPp.push_back(0);  // odd size
    auto r = decrunch(packWith({"gzip", "-c"}, badPp));
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(r.data, badPp);
    // The line about abandoning the unpacking is absent, unlike when the first layer fails,
    // because the gzip layer has already been undone.
    EXPECT_EQ(r.messages, "Decrunching gzip file... done\nDecrunching PowerPack file... filesize not even...failed\n");
}

// Without a temporary directory the private copy for the unpacker is kept
// in memory.
TEST_F(Decrunch, WorksWithoutATemporaryDirectory) {
    test::ScopedEnv noTmp("TMPDIR", (dir_ / "missing").string());
    // Two layers make the output of the first unpacker the input of the second, so data produced
    // in memory is handed on as well.
    auto r = decrunch(packWith({"gzip", "-c"}, packWith({"gzip", "-c"}, text("inner"))), 0);
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(r.data, text("inner"));
    EXPECT_EQ(r.messages, "");
}

TEST_F(Decrunch, NestingIsBounded) {
    Bytes data = text("core");
    // Ten layers against a default bound of eight leave two, so the result is still gzip data.
    // Raising the bound to ten below reaches the core text.
    for (int i = 0; i < 10; ++i) data = packWith({"gzip", "-c", "-n"}, data);
    auto r = decrunch(data, 0);
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(depack::detectPacker(r.data), Packer::Gzip);  // layers past the eighth are left to the loaders
    DepackLimits deeper;
    deeper.maxNesting = 10;
    EXPECT_EQ(decrunch(data, 0, deeper).data, text("core"));
}

TEST_F(Decrunch, BuiltInDecompressorsAndTheirFailures) {
    const Bytes module = corpus("circuslinux--hiscreen.mod");
    test::MmcmpHeader h;
    h.unpacked = static_cast<std::uint32_t>(module.size());
    // One block with a single sub-block, starting at 0 and as long as the module, covers the whole
    // output, and the header states the same length.
    auto r = decrunch(test::mmcmpFile({test::mmcmpPackedBlock(module, test::mmcmp::Delta, {{0, h.unpacked}})}, h));
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(r.data, module);
    EXPECT_EQ(r.messages, "Decrunching MMCMP file... done\n");

    r = decrunch(test::sqshFile({test::sqshPacked(module)}, static_cast<std::uint32_t>(module.size())));
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(r.data, module);
    EXPECT_EQ(r.messages, "Decrunching SQSH file... done\n");

    // The eight signature bytes are enough for recognition, but the 18 bytes in all are too few to
    // decode, so the failure comes after the message has started.
    r = decrunch(text("ziRCONia too short"));
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(r.data, text("ziRCONia too short"));
    EXPECT_EQ(r.messages, std::string("Decrunching MMCMP file... failed\n") + kAbandoned);
    EXPECT_EQ(decrunch(text("XPKF\0\0\0\0SQSH"s), 0).messages, "");
    // The PowerPack decompressor's reason appears even at verbosity 0, while the SQSH failure
    // above prints nothing.
    EXPECT_EQ(decrunch(text("PP20"), 0).messages, "invalid efficiency...");
}

TEST_F(Decrunch, UnpackedFilesPassThrough) {
    const Bytes module = corpus("circuslinux--hiscreen.mod");
    auto r = decrunch(module);
    EXPECT_EQ(r.code, DepackResult::Ready);
    EXPECT_EQ(r.data, module);
    // Nothing is printed even at the default verbosity of 1, because messages start only once a
    // packer is recognised.
    EXPECT_EQ(r.messages, "");
}

TEST_F(Decrunch, GzippedCorpusModuleIsAnXm) {
    const std::string path = std::string(TRV_CORPUS_DIR) + "/sludge--music.xm.gz";
    auto r = decrunch(test::readFile(path), 0);
    ASSERT_EQ(r.code, DepackResult::Ready);
    // The XM signature is 17 characters long, counting the space after the colon.
    EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 17), "Extended Module: ");
    EXPECT_EQ(r.messages, "");
}

}  // namespace
}  // namespace trv
