#pragma once
// Private scratch directories, file helpers and environment changes that
// undo themselves, for tests that work with real files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trv::test {

// A directory made with a unique name, removed with everything in it when
// the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes a file (name relative to the directory) and returns its path.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    // The names of the entries in the directory.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& data);
// Writes a text file that its owner may run.
void writeScript(const std::filesystem::path& path, const std::string& text);

}  // namespace trv::test
