#include "platform/process.h"
#include "platform/private_copy.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace trv::platform {
namespace {

using Status = CaptureResult::Status;

std::string text(const CaptureResult& r) { return {r.output.begin(), r.output.end()}; }

CaptureOptions limit(std::size_t bytes) {
    CaptureOptions o;
    o.outputLimit = bytes;
    return o;
}

TEST(RunCapture, ArgumentsReachTheProgramVerbatim) {
    // Every argument arrives as one element, shell syntax and all.
    const std::vector<std::string> args{"a b", "it's \"q\"", "x;y", "$(touch marker)", "`id`", "-n", "*"};
    std::vector<std::string> argv{"printf", "%s\\n"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = runCapture(argv, limit(1 << 20));
    ASSERT_EQ(r.status, Status::Finished);
    std::string expected;
    for (const auto& a : args) expected += a + "\n";
    EXPECT_EQ(text(r), expected);
    EXPECT_FALSE(std::filesystem::exists("marker"));
}

TEST(RunCapture, ReportsExitStatusAndMissingPrograms) {
    auto failed = runCapture({"sh", "-c", "printf partial; exit 3"}, limit(100));
    EXPECT_EQ(failed.status, Status::Finished);
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(text(failed), "partial");

    auto missing = runCapture({"trv-no-such-program-anywhere"}, limit(100));
    EXPECT_EQ(missing.status, Status::NotStarted);
    EXPECT_TRUE(missing.output.empty());

    EXPECT_EQ(runCapture({}, limit(100)).status, Status::NotStarted);
}

TEST(RunCapture, StopsAProgramThatPrintsTooMuch) {
    auto endless = runCapture({"yes"}, limit(100000));
    EXPECT_EQ(endless.status, Status::TooLarge);
    EXPECT_TRUE(endless.output.empty());

    auto exact = runCapture({"printf", "12345"}, limit(5));
    EXPECT_EQ(exact.status, Status::Finished);
    EXPECT_EQ(text(exact), "12345");
    EXPECT_EQ(runCapture({"printf", "123456"}, limit(5)).status, Status::TooLarge);
}

TEST(RunCapture, InputIsEmptyAndErrorsCanBeDiscarded) {
    // cat would wait for the terminal if standard input were inherited.
    auto cat = runCapture({"cat"}, limit(100));
    EXPECT_EQ(cat.status, Status::Finished);
    EXPECT_TRUE(cat.output.empty());

    CaptureOptions quiet = limit(100);
    quiet.discardErrors = true;
    testing::internal::CaptureStderr();
    runCapture({"sh", "-c", "echo noise >&2"}, quiet);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The copy never has a name in the temporary directory, with or without a
// usable directory, and reaches a program only as its standard input.
TEST(PrivateCopy, FeedsTheProgramAndLeavesNoFile) {
    test::TempDir dir;
    const std::vector<std::uint8_t> data{1, 2, 3, 0, 255};
    for (const auto& tmp : {dir.path(), dir / "missing"}) {
        SCOPED_TRACE(tmp.string());
        test::ScopedEnv env("TMPDIR", tmp.string());
        auto copy = PrivateCopy::create(data);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(dir.entries().empty());
        EXPECT_EQ(fcntl(copy->fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

        CaptureOptions o = limit(100);
        o.inputFd = copy->fd();
        auto r = runCapture({"cat", "/dev/stdin"}, o);  // opened again by name, as the archivers do
        EXPECT_EQ(r.output, data);
        // A program started without it sees nothing of it.
        auto other = runCapture({"sh", "-c", "ls /proc/$$/fd"}, limit(1000));
        EXPECT_EQ(("\n" + text(other)).find("\n" + std::to_string(copy->fd()) + "\n"), std::string::npos) << text(other);
    }
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace trv::platform
