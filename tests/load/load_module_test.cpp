/*
 * Checks how a module file is loaded from path to printed report: its checksum, the probe through
 * the registered loaders, the state each loader starts from, the cleaned title and the report on
 * stderr. LoadSequenceHarness supplies formats, module, options and a temporary directory, and
 * counts the calls to the per-module configuration. The small loaders defined here return fixed
 * codes or inspect and change the context, so the code that comes back shows how far the probe
 * went. Formats are tried in the order they were added, the harness's own loader first.
 */
#include "load/load_module.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "load/report.h"
#include "model/flags.h"
#include "support/load_sequence_harness.h"

namespace trv {
namespace {

using test::LoadSequenceHarness;

// Keeps the bytes as they are, but a view made from a literal ends at its first NUL.
std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// The empty input gives 4294967295, which is all 32 bits set: the CRC starts at 0, no length bytes
// follow it, and the result is complemented.
TEST(Cksum, KnownValues) {
    EXPECT_EQ(cksum(bytesOf("abc")), 1219131554u);
    EXPECT_EQ(cksum({}), 4294967295u);
}

TEST(Cksum, AgreesWithTheCksumUtility) {
    test::TempDir dir;
    std::mt19937 rng(12345);
    // The sum also covers the length, in as few bytes as hold it, so 255 to 256 and 65535 to 65536
    // are the steps where one more length byte joins in.
    for (std::size_t size : {1u, 3u, 255u, 256u, 65535u, 65536u, 65537u, 300001u}) {
        std::vector<std::uint8_t> data(size);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        const auto path = dir.write("f.bin", data);
        // Input by redirection keeps the file name out of the output. The first number printed is
        // the checksum, and the byte count after it is left unread.
        FILE* pipe = popen(("cksum < '" + path + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        unsigned long expected = 0;
        ASSERT_EQ(fscanf(pipe, "%lu", &expected), 1);
        pclose(pipe);
        EXPECT_EQ(cksum(data), expected) << size << " bytes";
    }
}

int rejectAll(LoadContext&) { return ld::NotThisFormat; }
int damaged(LoadContext&) { return ld::Damaged; }
// Accepts without touching the module, so the report tests see the reset header and pans. The hex
// escape ends at the T, which is no hex digit.
int acceptAll(LoadContext& ctx) {
    ctx.options.moduleName = "  Song\x01Title  ";
    return ld::Loaded;
}

TEST(LoadModule, FailuresAndTheirCodes) {
    LoadSequenceHarness h(rejectAll);
    // Cleared first so that ENOENT below can only come from this load.
    errno = 0;
    EXPECT_EQ(h.loadPath((h.dir.path() / "missing.mod").string()), ld::CannotOpen);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(h.loadPath(h.dir.path().string()), ld::NotThisFormat);
    EXPECT_EQ(h.load(bytesOf("just some text\n")), ld::NotThisFormat);
    EXPECT_EQ(h.configCalls, 1);   // the directory never got that far

    // Built without a loader: a readable file that no format claims gets the same code as one that
    // all of them reject.
    LoadSequenceHarness empty;
    EXPECT_EQ(empty.load(bytesOf("x")), ld::NotThisFormat);
}

// The third loader would accept the file, so Damaged can come back only if the probe ends at the
// second one.
TEST(LoadModule, DamagedStopsTheProbe) {
    LoadSequenceHarness h(rejectAll);
    h.formats.addFormat("D", "damaged", damaged);
    h.formats.addFormat("A", "accepts", acceptAll);
    EXPECT_EQ(h.load(bytesOf("abc")), ld::Damaged);
}

// Checks the state a loader must find: fresh header, Amiga pans, reset
// per-module options. Answers 0 when all holds.
int expectFreshState(LoadContext& ctx) {
    const Module& m = ctx.module;
    const Options& o = ctx.options;
    bool ok = m.header.initialSpeed == 6 && m.header.initialTempo == 125 && m.header.channelCount == 4 &&
              m.header.flags == 0 && m.header.instrumentCount == 0 && m.instruments.empty();
    // The pans repeat every four channels, so channel 63, the fourth of its group, must be 0
    // again. The chorus 3 and reverb 4 checked below are the options set by the test that uses
    // this loader.
    const int pans[] = {0, 255, 255, 0, 0, 255, 255, 0};
    for (int i = 0; i < 8; ++i) ok = ok && m.channels[static_cast<std::size_t>(i)].pan == pans[i];
    ok = ok && m.channels[63].pan == 0 && m.channels[5].chorus == 3 && m.channels[5].reverb == 4;
    ok = ok && o.moduleName.empty() && o.moduleType.empty() && o.c4Rate == 8287 && o.globalVolume == 64 &&
         o.maxVolume == 64 && o.tickBase == 250.0 && o.volumeTable == nullptr && o.flags == 0x90 &&
         o.fileSize == 3 && ctx.file.tell() == 0 && ctx.file.size() == 3;
    // Damaged rather than NotThisFormat, because it ends the probe and tells a failed check from a
    // file nobody wanted.
    return ok ? ld::Loaded : ld::Damaged;
}

// Changes everything a loader may change, then rejects the file.
int scribbleAndReject(LoadContext& ctx) {
    ctx.module.header.flags = 7;
    ctx.module.header.instrumentCount = 9;
    ctx.module.instruments.resize(3);
    ctx.module.channels[1].pan = 12;
    ctx.options.moduleName = "left behind";
    ctx.options.flags = 0x12345;
    ctx.file.seek(2);
    return ld::NotThisFormat;
}

// The first loader spoils the state and rejects, so the second passes only if module and options
// are reset between loaders, not just once per file. The options set below differ from the
// defaults for the same reason.
TEST(LoadModule, EveryLoaderStartsFromTheSameState) {
    LoadSequenceHarness h(scribbleAndReject);
    h.formats.addFormat("F", "checks", [](LoadContext& ctx) {
        ctx.file.seek(0);   // loaders seek to where they read themselves
        return expectFreshState(ctx);
    });
    std::vector<int> table{1, 2};
    h.options.volumeTable = &table;
    h.options.c4Rate = 1;
    h.options.globalVolume = 5;
    h.options.maxVolume = 5;
    h.options.tickBase = 1.0;
    h.options.flags = 0xFFFF;
    h.options.defaultFlags = 0x1000090;   // the filter bit never carries over
    h.options.chorus = 3;
    h.options.reverb = 4;
    h.options.moduleName = "previous";
    h.options.moduleType = "previous";
    EXPECT_EQ(h.load(bytesOf("abc"), "song.mod"), 0);
    // Two loaders ran but the configuration was called once: it belongs to the file, not to the
    // loader.
    EXPECT_EQ(h.configCalls, 1);
    EXPECT_EQ(h.configChecksum, 1219131554u);
    EXPECT_EQ(h.configSize, 3u);
    EXPECT_EQ(h.options.moduleFile, (h.dir.path() / "song.mod").string());
}

// The order is reset, configuration, loader. The rate goes from 1 to 8287, the callback makes it
// 9000, and the loader must still see that. Were the callback called before the reset, it would
// find 1, change nothing, and the loader would answer Damaged.
TEST(LoadModule, PerModuleConfigurationSeesTheResetOptions) {
    LoadSequenceHarness h([](LoadContext& ctx) { return ctx.options.c4Rate == 9000 ? ld::Loaded : ld::Damaged; });
    h.options.c4Rate = 1;
    LoadEnv env{h.formats, h.module, h.options, h.drivers, [](std::uint32_t, std::uint64_t, Options& o) {
                    if (o.c4Rate == 8287) o.c4Rate = 9000;
                }};
    EXPECT_EQ(loadModule(env, h.dir.write("m", bytesOf("abc"))), 0);
}

TEST(LoadModule, TitleIsCleanedOrUntitled) {
    // Blanks at the front stay and those at the end go. The last case shows that cutting to 63
    // characters comes before trimming: 62 letters and one blank remain, then the blank is
    // dropped. Trimming first would stop at the y and leave that blank at the end.
    const std::pair<std::string, std::string> cases[] = {
        {"  Song\x01Title  ", "  Song Title"},
        {" \t\r\n ", "(untitled)"},
        {"", "(untitled)"},
        {std::string(80, 'x'), std::string(63, 'x')},
        {std::string(62, 'x') + "  y", std::string(62, 'x')},
    };
    for (const auto& [stored, shown] : cases) {
        // The loader takes the whole file as the title.
        LoadSequenceHarness h([](LoadContext& ctx) {
            const auto bytes = ctx.file.bytes(static_cast<std::size_t>(ctx.file.size()));
            ctx.options.moduleName.assign(bytes.begin(), bytes.end());
            return ld::Loaded;
        });
        ASSERT_EQ(h.load(bytesOf(stored)), 0);
        EXPECT_EQ(h.options.moduleName, shown);
    }
}

TEST(LoadReport, CommonLinesByVerbosity) {
    struct Case {
        int verbosity;
        int optionFlags;
        std::string expected;
    };
    // These are the reset pans 0, 255, 255, 0, with 255 shown as f.
    const std::string channels = "Channels       : 4 [ 0 f f 0 ]\n";
    const std::string duration = "Estimated time : 0min00s\n";
    const Case cases[] = {
        {0, 0, ""},
        {1, 0, channels + duration},
        {2, flags::LoopModule, "Module looping : yes\nPeriod mode    : Amiga\n" + channels + "One loop time  : 0min00s\n"},
        {3, flags::ReverseStereo | flags::DynamicPan,
         "Module looping : no\nPeriod mode    : Amiga\nAmiga range    : no\nRestart pos    : 0\n"
         "Base volume    : 64\nC4 replay rate : 8287\nChannel mixing : -80% (dynamic pan enabled)\n" +
             channels + duration},
    };
    for (const auto& c : cases) {
        LoadSequenceHarness h(acceptAll);
        h.options.verbosity = c.verbosity;
        // Set through the defaults because loading replaces options.flags with them; flags set
        // directly would be lost before the report.
        h.options.defaultFlags = c.optionFlags;
        testing::internal::CaptureStderr();
        ASSERT_EQ(h.load(bytesOf("abc")), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << "verbosity " << c.verbosity;
    }
}

// The escape character turns into a blank and the rest of the sequence stays as plain text. A
// pattern count of 0, an empty tracker and an empty author each drop their line, so the two calls
// print different sets.
TEST(LoadReport, HeaderLinesLeaveOutEmptyValues) {
    Options o;
    o.verbosity = 1;
    o.moduleName = "tune\x1b[2J";
    o.moduleType = "M.K. (4 channel MOD)";
    LoadReport r;
    r.header(o, 12, "Protracker", "");
    r.header(o, 0, "", "someone");
    EXPECT_EQ(renderLoadReport(r, 1),
              "Module title   : tune [2J\nModule type    : M.K. (4 channel MOD)\nTracker name   : Protracker\n"
              "Module length  : 12 patterns\n"
              "Module title   : tune [2J\nModule type    : M.K. (4 channel MOD)\nAuthor name    : someone\n");
    EXPECT_EQ(renderLoadReport(r, 0), "");
}

TEST(LoadReport, DurationRoundsToTheNearestSecond) {
    // Rounding happens before the split into minutes: 59500 becomes 60 seconds and so 1min00s,
    // never 0min60s. Minutes do not roll over into hours.
    const std::pair<int, std::string> cases[] = {
        {59499, "0min59s"}, {59500, "1min00s"}, {0, "0min00s"}, {7680, "0min08s"}, {3600000, "60min00s"},
    };
    Options o;
    o.verbosity = 1;
    for (const auto& [ms, text] : cases) {
        testing::internal::CaptureStderr();
        reportDuration(o, ms);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Estimated time : " + text + "\n") << ms;
    }
}

}  // namespace
}  // namespace trv
