#pragma once
// What the PC tracker loaders share about their records once read: the
// name fields, the bounds of the tables after a file header, and the
// created-with word that names the tracker.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/reader.h"

namespace trv {

// A name field as an Instrument or Sample holds it: cleaned, at most 24 characters.
std::string instrumentName(std::string stored);

// Whether a four-character signature field reads expected.
bool signatureIs(const std::array<char, 4>& field, std::string_view expected);

// Whether tables of tableBytes that follow a header of headerSize bytes
// lie within the file.
bool tablesFit(const Reader& file, std::size_t headerSize, std::uint64_t tableBytes);

// The tracker name and its version "name major.minor" from a created-with
// word (top nibble: tracker, next nibble: major, low byte: minor). A null
// name stands for a tracker nibble nobody knows.
std::string trackerName(const char* name, int version);

}  // namespace trv
