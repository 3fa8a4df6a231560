// What `cmake --install` puts in place, used as a new user would: the
// program, a manual page that man renders cleanly and that names every
// option of the help text, and a bash completion that completes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "support/run_program.h"
#include "support/test_names.h"

namespace trv::test {
namespace {

namespace fs = std::filesystem;

// Installs the build tree once into a temporary prefix, then runs the installed program and puts
// the installed page through man and groff. The option check builds its word list from the
// program's own help output and looks each entry up in the rendered page, so a new option without
// manual text fails. The completion table does not use the prefix: it sources the script from the
// source tree in a fresh bash. External tools start through env, which finds them on PATH and
// receives its own name as first argument.
RunResult tool(const std::vector<std::string>& args, const RunSetup& setup = {}) {
    std::vector<std::string> full{"env"};
    full.insert(full.end(), args.begin(), args.end());
    return runProgram("/usr/bin/env", full, setup);
}

// Text as a terminal shows it: overstrikes ("X\bX", "_\bX") become X.
std::string plain(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\b') {
            // pop_back on an empty string is undefined, so a leading backspace is dropped. For
            // "_\bX" the underscore is added, removed again, and X takes its place.
            if (!out.empty()) out.pop_back();
        } else {
            out += c;
        }
    }
    return out;
}

class Installed : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the tests share one install and must leave it
    // unchanged. A failed install is only recorded here; ProgramManualPageAndCompletion asserts on
    // its status.
    static void SetUpTestSuite() {
        prefix_ = new TempDir;
        install_ = new RunResult(runProgram(TRV_CMAKE_COMMAND, {"cmake", "--install", TRV_BUILD_DIR, "--prefix",
                                                                  prefix_->path().string()}));
    }
    static void TearDownTestSuite() {
        delete install_;
        delete prefix_;
    }
    static fs::path path(const std::string& relative) { return prefix_->path() / relative; }

    static TempDir* prefix_;
    static RunResult* install_;
};

TempDir* Installed::prefix_ = nullptr;
RunResult* Installed::install_ = nullptr;

const char* const kManPage = "share/man/man1/trv.1";
const char* const kCompletion = "share/bash-completion/completions/trv";

TEST_F(Installed, ProgramManualPageAndCompletion) {
    ASSERT_EQ(install_->status, 0) << install_->out << install_->err;
    EXPECT_TRUE(fs::is_regular_file(path(kManPage)));
    EXPECT_TRUE(fs::is_regular_file(path(kCompletion)));
    const fs::path program = path("bin/trv");
    ASSERT_TRUE(fs::is_regular_file(program));
    EXPECT_EQ(runProgram(program.string(), {"trv", "-V"}).out, std::string("Tarvelo ") + TRV_VERSION_TEXT + "\n");
}

TEST_F(Installed, ManRendersThePageWithoutWarnings) {
    RunSetup setup;
    setup.env["MANWIDTH"] = "100";
    // -l reads the given file instead of searching the manual path, and ascii output keeps option
    // dashes as plain "-".
    const RunResult man = tool({"man", "--warnings", "-E", "ascii", "-l", path(kManPage).string()}, setup);
    ASSERT_EQ(man.status, 0) << man.err << " (man is installed by scripts/deps)";
    EXPECT_EQ(man.err, "");
    const std::string text = plain(man.out);
    for (const char* section : {"NAME", "SYNOPSIS", "OPTIONS", "DRIVERS", "OUTPUT FILES", "KEYS",
                                "CONFIGURATION FILES", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(text.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    // groff itself, with every warning on.
    const RunResult groff = tool({"groff", "-man", "-ww", "-z", path(kManPage).string()});
    EXPECT_EQ(groff.status, 0);
    // groff can warn and still exit with 0, so the empty error stream is the real check; -z
    // suppresses the formatted page.
    EXPECT_EQ(groff.err, "");
}

TEST_F(Installed, EveryOptionAndDriverParameterOfTheHelpTextIsInTheManualPage) {
    RunSetup setup;
    // A name broken at a line end would not be found below; wide lines make such breaks rarer.
    setup.env["MANWIDTH"] = "200";
    const std::string page = plain(tool({"man", "-E", "ascii", "-l", path(kManPage).string()}, setup).out);
    ASSERT_FALSE(page.empty());
    const RunResult help = runTrv({"--norc", "-h"});
    const std::size_t summary = help.out.find("Player control options:");
    ASSERT_NE(summary, std::string::npos) << help.out;
    // Every "-x" and "--long" that starts a word of an option line, and
    // every "-Dname" of a driver's parameter list.
    std::set<std::string> options;
    static const std::regex option(R"((?:^|\s)(--?[A-Za-z0-9][-A-Za-z0-9]*))");
    static const std::regex parameter(R"(^   -D([a-z]+)=)");
    std::istringstream lines(help.out);
    std::string line;
    std::size_t at = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        // The kept "=" marks a parameter for the lookup below: "   -Dbuffer=..." is stored as
        // "buffer=".
        if (std::regex_search(line, m, parameter)) options.insert(m[1].str() + "=");
        if (at >= summary && line.rfind("   -", 0) == 0) {
            // Dashed words further right, in the description, are not collected.
            const std::string tag = line.substr(0, std::min<std::size_t>(line.size(), 26));
            for (auto it = std::sregex_iterator(tag.begin(), tag.end(), option); it != std::sregex_iterator(); ++it)
                options.insert((*it)[1].str());
        }
        // getline drops the newline; adding it back keeps this the offset of the next line in
        // help.out, comparable with summary.
        at += line.size() + 1;
    }
    // Guards against a changed help layout that matches few lines and lets the loop pass on almost
    // nothing.
    EXPECT_GE(options.size(), 40u);
    for (const std::string& o : options) {
        // Options hold no character that a regular expression treats
        // specially; a parameter ("buffer=") is followed by its value.
        const std::string end = o.back() == '=' ? "" : "([^-A-Za-z0-9]|$)";
        // The leading class holds "-", so "-o" is not found inside "--output-file". It also holds
        // letters, so a parameter must appear without its -D prefix.
        const std::regex word("(^|[^-A-Za-z0-9])" + o + end);
        EXPECT_TRUE(std::regex_search(page, word)) << o << " is not in the manual page";
    }
}

struct Completion {
    std::vector<std::string> words;   // the command line, the last word being completed
    std::string expected;             // COMPREPLY joined by blanks
};
// Must stay in the namespace of Completion, where googletest finds it by argument-dependent
// lookup.
void PrintTo(const Completion& c, std::ostream* os) { *os << test::quotedWords(c.words); }

class Completes : public ::testing::TestWithParam<Completion> {};

TEST_P(Completes, WhatBashOffers) {
    const Completion& c = GetParam();
    TempDir work;
    writeFile(work / "song.mod", {1});
    writeFile(work / "tune.xm", {1});
    std::string words;
    // Quoting keeps an empty last word as an element of the array; a word must not contain a
    // single quote itself.
    for (const std::string& w : c.words) words += " '" + w + "'";
    const std::string script = "source '" TRV_SOURCE_DIR "/completion/trv.bash' || exit 3\n"
                               "complete -p trv || exit 4\n"
                               "COMP_WORDS=(" + words + ")\n"
                               "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
                               "_trv\n"
                               "echo \"${COMPREPLY[*]}\"\n";
    RunSetup setup;
    setup.workDir = work.path().string();
    const RunResult r = tool({"bash", "--norc", "--noprofile", "-c", script}, setup);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The first line comes from complete -p, the second from the echo, which is blank when nothing
    // is offered.
    EXPECT_EQ(r.out, "complete -F _trv trv\n" + c.expected + "\n");
}

// Bash splits words at "=", so "--driver=" arrives as three words, the last one empty.
INSTANTIATE_TEST_SUITE_P(
    Table, Completes,
    ::testing::Values(Completion{{"trv", "--ste"}, "--stereo"}, Completion{{"trv", "--out"}, "--output-file"},
                      Completion{{"trv", "--re"}, "--reverb --reverse --repeat"}, Completion{{"trv", "-d", "d"}, "dart"},
                      Completion{{"trv", "--driver", "=", ""}, "dart file"},
                      Completion{{"trv", "-D", "b"}, "buffer="}, Completion{{"trv", "-Dsh"}, "-Dsharing=Y -Dsharing=N"},
                      Completion{{"trv", "-b", ""}, "8 16"}, Completion{{"trv", "-v", "so"}, "song.mod"},
                      Completion{{"trv", "-o", "t"}, "tune.xm"}, Completion{{"trv", "-t", "1"}, ""}));

}  // namespace
}  // namespace trv::test
