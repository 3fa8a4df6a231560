/*
 * Lists the corpus directory and matches files to a fixed table of formats by the end of their
 * names, case-sensitively and without opening them. The table is built on first use and lives
 * until the program ends, so pointers from corpusFormatOf stay valid.
 */
#include "support/corpus.h"

#include <algorithm>

namespace trv::test {
namespace {

// The corpus describes itself in a README and a manifest of its sources.
bool isDocumentation(const std::filesystem::path& file) {
    return file.extension() == ".md" || file.extension() == ".tsv";
}

}  // namespace

const std::vector<CorpusFormat>& corpusFormats() {
    static const std::vector<CorpusFormat> formats{
        {".mod", "M.K. (4 channel MOD)", {"Stored patterns: ", "Stored samples : 31 ", "Channels       : 4 [ 0 f f 0 ]\n"}},
        {".xm", "Extended Module 1.04", {"Stored patterns: ", "Instruments    : "}},
        {".xm.gz", "Extended Module 1.04", {"Decrunching gzip file... done\n", "Instruments    : "}},
        {".s3m", "SCRM (S3M)", {"Stored patterns: ", "Instruments    : "}},
        {".it", "IMPM ", {"Instr/FX mode  : ", "Stored Samples : ", "Stored Patterns: "}},
    };
    return formats;
}

const CorpusFormat* corpusFormatOf(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    // No suffix in the table is the end of another, so its order does not matter: "a.xm.gz" does
    // not end in ".xm".
    for (const auto& f : corpusFormats())
        if (name.ends_with(f.suffix)) return &f;
    return nullptr;
}

std::vector<std::filesystem::path> corpusModules(std::string_view suffix, CorpusOrder order) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    // With ec passed, a directory that cannot be opened yields no entries instead of an exception.
    for (const auto& entry : fs::directory_iterator(TRV_CORPUS_DIR, ec)) {
        if (!entry.is_regular_file()) continue;
        const fs::path& path = entry.path();
        const std::string name = path.filename().string();
        if (suffix.empty() ? !isDocumentation(path) : name.ends_with(suffix)) files.push_back(path);
    }
    if (order == CorpusOrder::ByName) {
        std::sort(files.begin(), files.end());
    } else {
        // Equal sizes fall back to the path, so the result does not depend on the order the
        // directory is read in.
        std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
            const auto sa = fs::file_size(a), sb = fs::file_size(b);
            return sa != sb ? sa < sb : a < b;
        });
    }
    return files;
}

}  // namespace trv::test
