// Effect codes and player flags are numbered by hand in one header each, and
// codes added side by side by different changes have met on one number
// before. These tests read the headers themselves, so a new code is checked
// without being listed here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

// Name → value of every `inline constexpr TYPE NAME = 0x...;` in a header.
// Aliases (`= OtherName`) are not matched, as they share a value on purpose.
std::map<std::string, long> hexConstants(const std::string& relative, const std::string& type) {
    std::ifstream in(std::string(TRV_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const std::regex line("inline constexpr " + type + R"( (\w+) = (0x[0-9A-Fa-f]+);)");
    std::map<std::string, long> found;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), line); it != std::sregex_iterator(); ++it)
        found[(*it)[1].str()] = std::stol((*it)[2].str(), nullptr, 16);
    return found;
}

void expectDistinct(const std::map<std::string, long>& constants) {
    std::map<long, std::string> owner;
    for (const auto& [name, value] : constants) {
        const auto [it, fresh] = owner.emplace(value, name);
        EXPECT_TRUE(fresh) << name << " and " << it->second << " share " << std::hex << value;
    }
}

// The sub-commands of Extended (fx::ext) are numbered in their own space.
TEST(Codes, EveryEffectCodeHasItsOwnNumber) {
    const auto effects = hexConstants("src/model/effects.h", "std::uint8_t");
    ASSERT_GT(effects.size(), 40u);
    expectDistinct(effects);
    for (const auto& [name, value] : effects) EXPECT_LE(value, 0xFF) << name;
}

TEST(Codes, EveryPlayerFlagIsOneBitOfItsOwn) {
    const auto flags = hexConstants("src/model/flags.h", "int");
    ASSERT_GT(flags.size(), 20u);
    expectDistinct(flags);
    for (const auto& [name, value] : flags) {
        EXPECT_EQ(value & (value - 1), 0) << name << " is not a single bit";
        EXPECT_LT(value, 0x80000000L) << name << " leaves the int";
    }
}

}  // namespace
