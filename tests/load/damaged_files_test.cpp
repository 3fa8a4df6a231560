// Damaged corpus modules through the whole load sequence, in process: every
// mutation must end in a result code (loaded, -1 or -2), never a crash, a
// sanitizer report or an exception; the sanitizer build checks the rest.
#include <gtest/gtest.h>

#include "drivers/drivers.h"
#include "front/register_formats.h"
#include "load/load_module.h"
#include "support/corpus.h"
#include "support/mutations.h"

namespace trv {
namespace {

struct AllFormats {
    FormatRegistry formats;
    Module module;
    Options options;
    DriverLayer drivers;
    AllFormats() {
        registerFormats(formats);
        registerDrivers(drivers);
        drivers.allocateMuteTable(kMaxChannels);
        // With a driver open the samples are stored and uploaded too.
        options.driver = "file";
        options.outputFile = "/dev/null";
        opened = drivers.openDriver(&options);
    }
    ~AllFormats() { drivers.closeDriver(); }
    int opened = -1;

    int load(const std::string& name, const test::Bytes& bytes) {
        LoadEnv env{formats, module, options, drivers, {}};
        return loadModuleData(env, name, bytes);
    }
};

bool acceptableResult(int result) {
    return result >= 0 || result == ld::NotThisFormat || result == ld::Damaged || result == ld::OutOfMemory;
}

class DamagedCorpusModules : public ::testing::TestWithParam<const char*> {};

// The two smallest modules of each format keep the run short; the fuzzers
// go deeper.
TEST_P(DamagedCorpusModules, LoadOrFailCleanly) {
    const std::string extension = GetParam();
    auto files = test::corpusModules(extension, test::CorpusOrder::SmallestFirst);
    if (files.empty()) GTEST_SKIP() << "no " << extension << " modules in " << TRV_CORPUS_DIR;
    if (files.size() > 2) files.resize(2);

    AllFormats all;
    ASSERT_EQ(all.opened, 0);
    for (const auto& file : files) {
        const auto original = test::readFile(file);
        const std::string name = "damaged" + extension;
        int mutants = 0;
        test::forEachMutation(original, {}, [&](const std::string& label, const test::Bytes& damaged) {
            ++mutants;
            int result = 0;
            EXPECT_NO_THROW(result = all.load(name, damaged)) << file.filename() << ", " << label;
            EXPECT_TRUE(acceptableResult(result)) << file.filename() << ", " << label << ": " << result;
        });
        EXPECT_GT(mutants, 100) << file.filename();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedCorpusModules, ::testing::Values(".mod", ".xm", ".s3m", ".it"),
                         [](const auto& info) { return std::string(info.param + 1); });

}  // namespace
}  // namespace trv
