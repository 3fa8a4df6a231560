#pragma once
// Playlists on the command line: a file named *.m3u or *.m3u8, or "-" for a
// list on standard input, stands for the module files it names.

#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace trv {

// True for a name the module list reads as a playlist.
bool isPlaylistName(const std::string& name);

// The entries of one list: one path a line; blank lines and lines that
// begin with '#' (comments, #EXTM3U and #EXTINF) are skipped, a line's
// trailing CR and blanks dropped, and a relative path taken from `folder`
// (empty: as it stands).
std::vector<std::string> readPlaylist(std::istream& in, const std::string& folder);

// The names with every playlist replaced by its entries, in place; a list
// that cannot be read is reported through `failed` (name, system error
// code) and stands for nothing. Entries are not read as lists again.
std::vector<std::string> expandPlaylists(const std::vector<std::string>& names, std::istream& standardInput,
                                         const std::function<void(const std::string&, int)>& failed);

}  // namespace trv
