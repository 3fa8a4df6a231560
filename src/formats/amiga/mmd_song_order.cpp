#include "formats/amiga/mmd_song_order.h"

#include <algorithm>
#include <map>
#include <utility>

namespace trv::mmd {
namespace {

// A walk visits each entry of each section once at most: this bounds it
// where sections and entries are counted in the tens of thousands.
constexpr int kMaxSteps = 1 << 16;
constexpr int kMaxCommands = 256;   // per play sequence

struct SequenceCommand {
    int command = 0;
    int target = 0;   // kSequenceJump: the entry
};

struct PlaySequence {
    PlaySequenceHeader header;
    std::map<int, SequenceCommand> commands;   // by entry
};

// The command table: entries of a 16-bit entry number, a command, and a
// count of extra bytes that follow; an all-zero entry ends it. A table cut
// by the end of the file ends there.
std::map<int, SequenceCommand> readCommands(Reader& file, std::uint64_t at) {
    std::map<int, SequenceCommand> commands;
    for (int i = 0; i < kMaxCommands && fits(file, at, 4); ++i) {
        file.seek(at);
        const int entry = file.u16be();
        const int command = file.u8();
        const int extra = file.u8();
        if (entry == 0 && command == 0 && extra == 0) break;
        SequenceCommand c{command, 0};
        if (command == kSequenceJump) {
            // A jump without its entry number does nothing.
            if (extra >= 2 && fits(file, at + 4, 2)) {
                file.seek(at + 4);
                c.target = file.u16be();
            } else {
                c.command = 0;
            }
        }
        commands.emplace(entry, c);
        at += 4 + static_cast<std::uint64_t>(extra);
    }
    return commands;
}

std::optional<PlaySequence> readPlaySequence(Reader& file, const SongRecord& song, int index) {
    const auto offset = readOffset(file, std::uint64_t{song.playSequenceTableOffset} + 4 * static_cast<std::uint64_t>(index));
    if (!offset) return std::nullopt;
    const auto header = readPlaySequenceHeader(file, *offset);
    if (!header || !fits(file, header->entriesOffset, 2 * static_cast<std::uint64_t>(header->length))) return std::nullopt;
    PlaySequence p{*header, {}};
    if (header->commandTableOffset != 0) p.commands = readCommands(file, header->commandTableOffset);
    return p;
}

}  // namespace

std::optional<SongOrder> readSectionedSong(Reader& file, const SongRecord& song, std::size_t maxOrders) {
    // Without a section table the song is the first play sequence.
    std::vector<int> sections{0};
    if (song.sectionTableOffset != 0 && song.songLength > 0) {
        sections.clear();
        for (int s = 0; s < song.songLength; ++s) {
            const auto p = readWord(file, std::uint64_t{song.sectionTableOffset} + 2 * static_cast<std::uint64_t>(s));
            if (!p) return std::nullopt;
            sections.push_back(*p);
        }
    }
    const int sequenceCount = std::max(1, song.playSequenceCount);
    std::map<int, PlaySequence> sequences;
    std::map<std::pair<int, int>, int> visited;   // section and entry: the order they start at
    SongOrder result;
    int section = 0, entry = 0;
    for (int step = 0; step < kMaxSteps && result.orders.size() < maxOrders; ++step) {
        if (section >= static_cast<int>(sections.size())) break;
        const int index = sections[static_cast<std::size_t>(section)];
        if (index >= sequenceCount) {   // a section naming no play sequence plays nothing
            ++section, entry = 0;
            continue;
        }
        auto found = sequences.find(index);
        if (found == sequences.end()) {
            auto read = readPlaySequence(file, song, index);
            if (!read) return std::nullopt;
            found = sequences.emplace(index, std::move(*read)).first;
        }
        const PlaySequence& sequence = found->second;
        if (entry >= sequence.header.length) {
            ++section, entry = 0;
            continue;
        }
        const auto [at, first] = visited.emplace(std::pair{section, entry}, static_cast<int>(result.orders.size()));
        if (!first) {   // the walk has come round: the song repeats from here
            result.restartPosition = at->second;
            break;
        }
        // An entry that holds a command is no block: OctaMED carries the
        // command out when the song reaches it.
        const auto command = sequence.commands.find(entry);
        if (command == sequence.commands.end()) {
            const int block = *readWord(file, sequence.header.entriesOffset + 2 * static_cast<std::uint64_t>(entry));
            if (block < kFirstNonBlockEntry) result.orders.push_back(static_cast<std::uint8_t>(block & 0xFF));
            ++entry;
        } else if (command->second.command == kSequenceStop) {
            break;
        } else if (command->second.command == kSequenceJump) {
            entry = command->second.target;
        } else {
            ++entry;  // a command this player has nothing for
        }
    }
    // A restart beyond the orders (a loop of entries that are no blocks) plays the song again.
    if (result.restartPosition >= static_cast<int>(result.orders.size())) result.restartPosition = 0;
    return result;
}

}  // namespace trv::mmd
