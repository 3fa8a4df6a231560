#pragma once
// The one shape in which every loader turns a tracker's stored command into
// an internal effect code: a constexpr table indexed by the stored number,
// one row per command, each row an effect code and the rule that makes the
// internal parameter from the stored one. What a table cannot say (a value
// that depends on another field, or on an earlier command) goes in the one
// fix-up function of the format that needs it.

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/effects.h"

namespace trv {

// An internal effect code and its parameter.
struct Command {
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
    bool operator==(const Command&) const = default;
};

enum class ParamRule : std::uint8_t {
    Dropped,          // the player has nothing for it: no effect
    AsIs,             // the stored parameter
    Doubled,          // twice the stored parameter (finer units in the player)
    NibblesSwapped,   // the stored parameter with its nibbles exchanged
    SubCommand,       // the row's sub-command in the high nibble, the stored low nibble under it
    Fixed,            // the row's value, whatever was stored
};

struct CommandRow {
    std::uint8_t effect = 0;
    ParamRule rule = ParamRule::Dropped;
    std::uint8_t value = 0;   // the sub-command of SubCommand, the parameter of Fixed
};

template <std::size_t N>
using CommandTable = std::array<CommandRow, N>;

// Rows, so that a table reads as the tracker's manual does.
namespace cmd {
constexpr CommandRow dropped() { return {}; }
constexpr CommandRow asIs(std::uint8_t effect) { return {effect, ParamRule::AsIs, 0}; }
constexpr CommandRow doubled(std::uint8_t effect) { return {effect, ParamRule::Doubled, 0}; }
constexpr CommandRow nibblesSwapped(std::uint8_t effect) { return {effect, ParamRule::NibblesSwapped, 0}; }
constexpr CommandRow subCommand(std::uint8_t effect, int sub) {
    return {effect, ParamRule::SubCommand, static_cast<std::uint8_t>(sub & 0x0F)};
}
constexpr CommandRow fixed(std::uint8_t effect, std::uint8_t param) { return {effect, ParamRule::Fixed, param}; }
}  // namespace cmd

constexpr Command applyRow(const CommandRow& row, std::uint8_t param) {
    switch (row.rule) {
    case ParamRule::Dropped: return {};
    case ParamRule::AsIs: return {row.effect, param};
    case ParamRule::Doubled: return {row.effect, static_cast<std::uint8_t>(param * 2)};
    case ParamRule::NibblesSwapped: return {row.effect, static_cast<std::uint8_t>((param << 4) | (param >> 4))};
    case ParamRule::SubCommand: return {row.effect, static_cast<std::uint8_t>((row.value << 4) | (param & 0x0F))};
    case ParamRule::Fixed: return {row.effect, row.value};
    }
    return {};
}

// A stored number past the table is a command the tracker never wrote:
// no effect.
template <std::size_t N>
constexpr Command translateCommand(const CommandTable<N>& table, unsigned stored, std::uint8_t param) {
    return stored < N ? applyRow(table[stored], param) : Command{};
}

// The Protracker extended command Exy through a table of its sixteen
// sub-commands x, each row given y.
constexpr Command translateExtended(const CommandTable<16>& table, std::uint8_t param) {
    return applyRow(table[param >> 4], static_cast<std::uint8_t>(param & 0x0F));
}

// A command whose extended form Exy reads its sub-command through `table`.
constexpr Command withExtended(Command command, const CommandTable<16>& table) {
    return command.effect == fx::Extended ? translateExtended(table, command.param) : command;
}

}  // namespace trv
