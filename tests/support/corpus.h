#pragma once
// The shared corpus of real modules (TRV_CORPUS_DIR): which formats it
// holds, what the load sequence must call each, and its files.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trv::test {

// One kind of corpus file, by the end of its name.
struct CorpusFormat {
    std::string suffix;       // ".mod", ".xm.gz"
    std::string moduleType;   // the module type every file of it loads as (for IT the start: the version varies)
    // Lines the load report shows at verbosity 1 for every file of it,
    // besides the ones every format prints.
    std::vector<std::string> reportLines;
};

// Every format in the corpus, with what its files load as.
const std::vector<CorpusFormat>& corpusFormats();

// The format a corpus file belongs to; null when the table lacks it.
const CorpusFormat* corpusFormatOf(const std::filesystem::path& file);

enum class CorpusOrder { ByName, SmallestFirst };

// The files of the corpus whose names end in suffix; with no suffix every
// file but the corpus's own README and manifest. Empty when there is no
// corpus.
std::vector<std::filesystem::path> corpusModules(std::string_view suffix = {}, CorpusOrder order = CorpusOrder::ByName);

}  // namespace trv::test
