// A packed module loads exactly like the unpacked one: same result, same
// checksum and size for the per-module configuration, same load report
// (after the unpacking line).
#include <gtest/gtest.h>

#include "depack/encoders.h"
#include "depack/packers.h"
#include "formats/formats.h"
#include "platform/process.h"
#include "support/load_sequence_harness.h"
#include "support/mod_fixture.h"
#include "support/temp_dir.h"

namespace trv {
namespace {

using test::Bytes;

// What one load leaves behind, gathered so that a load of the plain file and a load of its packed
// form can be compared field by field.
struct Loaded {
    int result = 0;
    std::uint32_t checksum = 0;
    std::uint64_t size = 0;
    std::string report;
};

// Each call builds its own harness, so no state passes from one load to the next. The file name is
// the same for every call, which keeps it from causing a difference between two reports.
Loaded load(const Bytes& file) {
    test::LoadSequenceHarness h(loadMod);
    h.options.verbosity = 2;
    testing::internal::CaptureStderr();
    Loaded l;
    l.result = h.load(file, "song.mod");
    l.report = testing::internal::GetCapturedStderr();
    l.checksum = h.configChecksum;
    l.size = h.configSize;
    return l;
}

// Takes argv by value because the path of the input file is appended as the last argument. The
// packed bytes are the program's captured output, and the temporary directory lives until the
// function returns, so the input exists while the packer runs.
Bytes packWith(std::vector<std::string> argv, const Bytes& data) {
    test::TempDir dir;
    argv.push_back(dir.write("song.mod", data));
    platform::CaptureOptions o;
    o.outputLimit = 1 << 24;
    return platform::runCapture(argv, o).output;
}

TEST(PackedModule, LoadsLikeTheUnpackedFile) {
    const Bytes module = test::readFile(std::string(TRV_CORPUS_DIR) + "/bugsquish--corpses.mod");
    const Loaded plain = load(module);
    // Without this check, a module that fails to load both ways would satisfy the comparisons
    // below.
    ASSERT_GE(plain.result, 0);
    // Pins the recorded size to the unpacked length, so the size comparison in the loop shows that
    // a packed file is measured after unpacking.
    ASSERT_EQ(plain.size, module.size());

    test::MmcmpHeader h;
    // Must be set before the table is built: the MMCMP cases also use it as the length of their
    // single sub-block, which starts at 0 and covers the whole module.
    h.unpacked = static_cast<std::uint32_t>(module.size());
    // The SQSH case cuts the module at byte 6000 into a packed and a stored chunk, so the module
    // must be at least that long. The last case nests two formats, and its lines name the outer
    // one first.
    const struct {
        const char* lines;  // the unpacking lines that come first
        Bytes file;
    } cases[] = {
        {"Decrunching gzip file... done\n", packWith({"gzip", "-c"}, module)},
        {"Decrunching bzip2 file... done\n", packWith({"bzip2", "-c"}, module)},
        {"Decrunching compress file... done\n", packWith({"compress", "-c"}, module)},
        {"Decrunching Zip file... done\n", packWith({"zip", "-q", "-j", "-"}, module)},
        {"Decrunching LHa file... done\n", test::lhaArchive("corpses.mod", module)},
        {"Decrunching MMCMP file... done\n",
         test::mmcmpFile({test::mmcmpPackedBlock(module, test::mmcmp::Delta, {{0, h.unpacked}})}, h)},
        {"Decrunching SQSH file... done\n",
         test::sqshFile({test::sqshPacked(Bytes(module.begin(), module.begin() + 6000)),
                         test::sqshStored(Bytes(module.begin() + 6000, module.end()))},
                        h.unpacked)},
        {"Decrunching gzip file... done\nDecrunching MMCMP file... done\n",
         packWith({"gzip", "-c"},
                  test::mmcmpFile({test::mmcmpPackedBlock(module, test::mmcmp::Delta, {{0, h.unpacked}})}, h))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const Loaded packed = load(c.file);
        EXPECT_EQ(packed.result, plain.result);
        EXPECT_EQ(packed.checksum, plain.checksum);
        EXPECT_EQ(packed.size, plain.size);
        // Full equality: nothing may stand before the unpacking lines, between them and the plain
        // report, or after it.
        EXPECT_EQ(packed.report, c.lines + plain.report);
    }
}

// A MOD whose title starts like a packed file is tried by the unpacker
// first; when that fails, the module loads from the bytes as they are.
TEST(PackedModule, TitleThatLooksPackedStillLoads) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        // A std::string because the SQSH title holds four zero bytes, at which a plain C string
        // would end; the s suffix on that literal keeps them.
        std::string title;
        const char* lines;  // the unpacking line before the report (an unpacker may complain in it)
    } cases[] = {
        {"Zip", "PK tune", "Decrunching Zip file... failed\n"},
        {"LHa", "ab-lh5- tune", "Decrunching LHa file... failed\n"},
        {"bzip2", "BZh91AY&SY tune", "Decrunching bzip2 file... failed\n"},
        {"rar", "Rar! tune", "Decrunching rar file... failed\n"},
        {"PowerPacker", "PP20 tune", "Decrunching PowerPack file... invalid efficiency(?)...failed\n"},
        {"SQSH", "XPKF\0\0\0\0SQSH tune"s, "Decrunching SQSH file... failed\n"},
        {"MMCMP", "ziRCONia tune", "Decrunching MMCMP file... failed\n"},
    };
    test::ModFixture plainFixture;
    plainFixture.sample(1, Bytes(200, 0x40));
    const Loaded plain = load(plainFixture.build());
    ASSERT_GE(plain.result, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the title differs from the plain module, so the result must match, while the file's
        // bytes do not.
        test::ModFixture fixture = plainFixture;
        fixture.title = c.title;
        const Bytes file = fixture.build();
        // Makes sure the title really is taken for a packed file; otherwise the case would not
        // reach an unpacker.
        ASSERT_NE(depack::detectPacker(file), depack::Packer::None);
        const Loaded loaded = load(file);
        EXPECT_EQ(loaded.result, plain.result);
        EXPECT_EQ(loaded.size, file.size());
        const std::string line(c.lines);
        // Cuts after the first "... ": for Zip it is found at 20, so the start is the 24
        // characters "Decrunching Zip file... " and "failed\n" remains. The PowerPacker line's
        // second "..." has no space after it and stays in the remainder.
        const std::string start = line.substr(0, line.find("... ") + 4);
        EXPECT_EQ(loaded.report.substr(0, start.size()), start);
        const std::string end = line.substr(start.size()) + "Unpacking abandoned: the file is loaded as it is\n";
        // Searched for anywhere in the report, as an unpacker's own complaint may come between the
        // start and this ending.
        EXPECT_NE(loaded.report.find(end), std::string::npos) << loaded.report;
    }
}

}  // namespace
}  // namespace trv
