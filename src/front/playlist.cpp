/*
 * Replaces playlist names by the entries they hold. expandPlaylists copies ordinary names through
 * and sends each list, from a file or standard input, to readPlaylist, adding the result at the
 * same place in the order. Entries go straight to the output without another name test, so lists
 * that name each other cannot cause a loop.
 */
#include "front/playlist.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>

namespace trv {
namespace {

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    // Needed because std::equal walks the whole suffix and would run past the start of a shorter
    // text.
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The slash is kept so that an entry can simply be appended: "lists/a.m3u" gives "lists/".
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

}  // namespace

bool isPlaylistName(const std::string& name) {
    return name == "-" || endsWithNoCase(name, ".m3u") || endsWithNoCase(name, ".m3u8");
}

std::vector<std::string> readPlaylist(std::istream& in, const std::string& folder) {
    std::vector<std::string> entries;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        std::size_t start = 0;
        while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start]))) ++start;
        line.erase(0, start);
        // Tested after trimming, so an indented # still marks a comment.
        if (line.empty() || line.front() == '#') continue;
        entries.push_back(line.front() == '/' || folder.empty() ? line : folder + line);
    }
    return entries;
}

std::vector<std::string> expandPlaylists(const std::vector<std::string>& names, std::istream& standardInput,
                                         const std::function<void(const std::string&, int)>& failed) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
        if (!isPlaylistName(name)) {
            out.push_back(name);
            continue;
        }
        std::vector<std::string> entries;
        if (name == "-") {
            entries = readPlaylist(standardInput, "");
        } else {
            // Cleared so that the code passed to failed is not left over from an earlier call.
            errno = 0;
            std::ifstream file(name);
            if (!file) {
                failed(name, errno);
                continue;
            }
            entries = readPlaylist(file, folderOf(name));
        }
        out.insert(out.end(), entries.begin(), entries.end());
    }
    return out;
}

}  // namespace trv
